// The GDI calls that the toolkit draws and measures text with, on cairo and Pango.
//
// A device context (HDC) is a record over a cairo surface (DeviceContext.h). Memory DCs get
// their surface from the bitmap selected into them; the screen DC of GetDC(NULL) has no
// pixels and serves measuring and GetDeviceCaps. Text goes through Pango with fonts that
// fontconfig finds from the LOGFONTW's face name: the program folder's
// resources/fonts/fonts.conf maps the faces the system asks for onto installed fonts.
//
// Handles are checked against the live objects, so a stale or foreign handle answers the
// failure result and is never dereferenced. A DC is used by one thread at a time; the calls
// themselves may come from any thread.
#pragma once

#include "platform/win/WinDef.h"
#include "platform/base/Export.h"

PLATFORM_API_BEGIN

namespace win {

using HGDIOBJ = void*;
struct HFONT__;
using HFONT = HFONT__*;
struct HBITMAP__;
using HBITMAP = HBITMAP__*;

constexpr COLORREF RGB(BYTE r, BYTE g, BYTE b) {
  return COLORREF(r) | (COLORREF(g) << 8) | (COLORREF(b) << 16);
}
constexpr BYTE GetRValue(COLORREF c) { return BYTE(c & 0xFF); }
constexpr BYTE GetGValue(COLORREF c) { return BYTE((c >> 8) & 0xFF); }
constexpr BYTE GetBValue(COLORREF c) { return BYTE((c >> 16) & 0xFF); }

constexpr COLORREF CLR_INVALID = 0xFFFFFFFF;
constexpr DWORD GDI_ERROR = 0xFFFFFFFF;

// Background modes.
constexpr int TRANSPARENT = 1;
constexpr int OPAQUE = 2;

// SetLayout.
constexpr DWORD LAYOUT_RTL = 0x00000001;

// GetDeviceCaps.
constexpr int LOGPIXELSX = 88;
constexpr int LOGPIXELSY = 90;

// DrawTextW formats.
constexpr UINT DT_LEFT = 0x0;
constexpr UINT DT_TOP = 0x0;
constexpr UINT DT_CENTER = 0x1;
constexpr UINT DT_RIGHT = 0x2;
constexpr UINT DT_VCENTER = 0x4;
constexpr UINT DT_BOTTOM = 0x8;
constexpr UINT DT_WORDBREAK = 0x10;
constexpr UINT DT_SINGLELINE = 0x20;
constexpr UINT DT_NOCLIP = 0x100;
constexpr UINT DT_CALCRECT = 0x400;
constexpr UINT DT_NOPREFIX = 0x800;
constexpr UINT DT_END_ELLIPSIS = 0x8000;
constexpr UINT DT_WORD_ELLIPSIS = 0x40000;

constexpr LONG FW_NORMAL = 400;
constexpr LONG FW_BOLD = 700;

constexpr int LF_FACESIZE = 32;

struct LOGFONTW {
  LONG lfHeight;  // < 0: character (em) height in pixels; > 0: cell height (ascent + descent)
  LONG lfWidth;
  LONG lfEscapement;
  LONG lfOrientation;
  LONG lfWeight;
  BYTE lfItalic;
  BYTE lfUnderline;
  BYTE lfStrikeOut;
  BYTE lfCharSet;
  BYTE lfOutPrecision;
  BYTE lfClipPrecision;
  BYTE lfQuality;
  BYTE lfPitchAndFamily;
  WCHAR lfFaceName[LF_FACESIZE];
};

constexpr LONG ERROR_INVALID_WINDOW_HANDLE = 1400;

// NULL gives the screen DC (no pixels; measuring and device caps). The DCs of windows are
// the window layer's; until it serves them, any other window answers NULL with
// ERROR_INVALID_WINDOW_HANDLE.
HDC GetDC(HWND window);
// 1 when the DC was released, 0 for a DC that GetDC did not hand out.
int ReleaseDC(HWND window, HDC dc);

// A memory DC without pixels until a bitmap is selected into it. The reference DC plays
// no part: every surface here has the same pixel formats.
HDC CreateCompatibleDC(HDC reference);
// Deletes a memory DC; the bitmap selected into it stays with its owner.
BOOL DeleteDC(HDC dc);
// Selects a font or a bitmap and answers the one it replaced (NULL when there was none);
// NULL for an invalid DC or object, or a bitmap into a DC that is not a memory DC.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
// FALSE for a handle that is not a live font or bitmap. A font still selected into a DC
// is deleted and that DC falls back to its default font.
BOOL DeleteObject(HGDIOBJ object);
// LOGPIXELSX/Y: KELDA_DPI when it holds a whole number from 48 to 960, else 96. Other
// indexes answer 0.
int GetDeviceCaps(HDC dc, int index);

HFONT CreateFontIndirectW(const LOGFONTW* logFont);
// A font answers its LOGFONTW: the bytes copied (at most size) or, with a null buffer, the
// size it needs. 0 for an invalid handle.
int GetObjectW(HGDIOBJ object, int size, void* buffer);

// Each answers the previous value; 0 (SetBkMode), CLR_INVALID or GDI_ERROR for an invalid
// DC or value.
int SetBkMode(HDC dc, int mode);
COLORREF SetBkColor(HDC dc, COLORREF color);
COLORREF SetTextColor(HDC dc, COLORREF color);
// With LAYOUT_RTL the DC's x axis runs from the surface's right edge: rectangles are
// mirrored, left alignment lands on the right and text reads right to left.
DWORD SetLayout(HDC dc, DWORD layout);

// Draws (or with DT_CALCRECT only measures) text in the DC's font and colours. '&' marks
// the next character as a prefix (underlined; "&&" is one '&') unless DT_NOPREFIX. Lines
// break at CR, LF and CR LF unless DT_SINGLELINE, and at words with DT_WORDBREAK (a word
// wider than the rectangle stays whole). DT_END_ELLIPSIS and DT_WORD_ELLIPSIS cut a line
// that does not fit and end it with "...". DT_VCENTER and DT_BOTTOM place a single line.
// Drawing is clipped to the rectangle unless DT_NOCLIP. DT_CALCRECT keeps left and top and
// sets right and bottom to the text's extent (the widest line, all lines' height).
// Answers the height of the text (from the rectangle's top with DT_VCENTER or DT_BOTTOM),
// 0 on failure.
int DrawTextW(HDC dc, const wchar_t* text, int count, RECT* rect, UINT format);

}  // namespace win

using win::HBITMAP;
using win::HFONT;
using win::HGDIOBJ;
using win::LOGFONTW;

PLATFORM_API_END
