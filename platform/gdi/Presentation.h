// Pictures in memory (DIB sections), the DCs of windows, and how windows are put on the screen.
//
// An opaque window draws on its backing image, one per top-level window at its client size
// (a child window's DC draws on its part of it): GetDC and BeginPaint hand out a DC on it,
// ReleaseDC and EndPaint show it. A layered window shows what UpdateLayeredWindow gives it: the
// premultiplied bytes of an ARGB32 DC, unchanged, or with a constant alpha below 255 all four
// channels of a copy scaled by it. Nothing is clipped to the update region: the toolkit
// repaints whole windows.
#pragma once

#include "platform/gdi/WinGdi.h"
#include "platform/base/Export.h"

PLATFORM_API_BEGIN

namespace win {

constexpr DWORD BI_RGB = 0;
constexpr UINT DIB_RGB_COLORS = 0;
constexpr DWORD SRCCOPY = 0x00CC0020;

struct BITMAPINFOHEADER {
  DWORD biSize;
  LONG biWidth;
  LONG biHeight;  // negative: rows top-down
  WORD biPlanes;
  WORD biBitCount;
  DWORD biCompression;
  DWORD biSizeImage;
  LONG biXPelsPerMeter;
  LONG biYPelsPerMeter;
  DWORD biClrUsed;
  DWORD biClrImportant;
};
static_assert(sizeof(BITMAPINFOHEADER) == 40, "the header of every DIB");

struct RGBQUAD {
  BYTE rgbBlue;
  BYTE rgbGreen;
  BYTE rgbRed;
  BYTE rgbReserved;
};

struct BITMAPINFO {
  BITMAPINFOHEADER bmiHeader;
  RGBQUAD bmiColors[1];
};

// A 32-bit top-down BI_RGB section: *bits gets its pixels, which are the bytes of a cairo
// ARGB32 image (premultiplied BGRA in memory) that a DC with the bitmap selected draws on.
// Other depths, bottom-up rows and compressions fail with ERROR_INVALID_PARAMETER; the section
// handle and offset must be 0. Free it with DeleteObject.
HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section,
                         DWORD offset);

constexpr int BLACKONWHITE = 1;
constexpr int COLORONCOLOR = 3;
constexpr int HALFTONE = 4;
// Answers the previous mode; 0 for an invalid DC or mode.
int SetStretchBltMode(HDC dc, int mode);
int GetStretchBltMode(HDC dc);

// Copies a rectangle of a 24- or 32-bit BI_RGB picture (either row order) onto the DC's
// rectangle, scaled to it (negative destination sizes mirror), with SRCCOPY only. HALFTONE
// smooths; the other modes take the nearest pixel. The DC may be used from any thread that
// holds it. Answers the number of source rows, 0 on failure.
int StretchDIBits(HDC dc, int xDest, int yDest, int destWidth, int destHeight, int xSrc, int ySrc,
                  int srcWidth, int srcHeight, const void* bits, const BITMAPINFO* info, UINT usage,
                  DWORD rop);

struct PAINTSTRUCT {
  HDC hdc;
  BOOL fErase;
  RECT rcPaint;
  BOOL fRestore;
  BOOL fIncUpdate;
  BYTE rgbReserved[32];
};

// The window's update rectangle in rcPaint; WM_ERASEBKGND with the DC first when erasing was
// asked for (fErase tells whether the window left it undone); the window is valid afterwards.
HDC BeginPaint(HWND hwnd, PAINTSTRUCT* paint);
BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* paint);

constexpr BYTE AC_SRC_OVER = 0;
constexpr BYTE AC_SRC_ALPHA = 1;
struct BLENDFUNCTION {
  BYTE BlendOp;
  BYTE BlendFlags;
  BYTE SourceConstantAlpha;
  BYTE AlphaFormat;
};
constexpr DWORD ULW_COLORKEY = 1;
constexpr DWORD ULW_ALPHA = 2;
constexpr DWORD ULW_OPAQUE = 4;
constexpr DWORD LWA_COLORKEY = 1;
constexpr DWORD LWA_ALPHA = 2;

// The window must have WS_EX_LAYERED. A position or size other than the window's moves it as
// SetWindowPos(SWP_NOZORDER | SWP_NOACTIVATE) does (one WM_WINDOWPOSCHANGED), from any thread.
// With a source DC, which must draw on an ARGB32 picture holding the whole rectangle at
// `sourcePoint`, that rectangle is shown: with ULW_ALPHA at the blend's constant alpha, with
// ULW_OPAQUE fully opaque. Colour keys are not offered (ERROR_NOT_SUPPORTED).
BOOL UpdateLayeredWindow(HWND hwnd, HDC destDC, const POINT* destPoint, const SIZE* size, HDC sourceDC,
                         const POINT* sourcePoint, COLORREF key, const BLENDFUNCTION* blend, DWORD flags);
// LWA_ALPHA sets the whole window's opacity; a colour key alone is kept but changes nothing.
BOOL SetLayeredWindowAttributes(HWND hwnd, COLORREF key, BYTE alpha, DWORD flags);

}  // namespace win

PLATFORM_API_END

using win::BITMAPINFO;
using win::BITMAPINFOHEADER;
using win::BLENDFUNCTION;
using win::PAINTSTRUCT;
