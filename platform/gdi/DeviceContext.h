// The record behind an HDC, and the cairo surfaces that stand where the system's drawing
// library used Windows DIB sections and window DCs.
//
// A surface from CreateDibSurface is an image surface whose pixels are the DIB's bytes:
// ARGB32 is premultiplied BGRA in memory (byte 0 blue, byte 3 alpha), RGB24 the same with the
// alpha byte unused. The surface owns its memory DC, which lives until the surface's last
// reference goes.
#pragma once

#include <cairo.h>

#include "platform/gdi/WinGdi.h"
#include "platform/base/Export.h"

PLATFORM_API_BEGIN

namespace win::gdi {

enum class DcKind { Screen, Memory, Window };

struct DeviceContext {
  cairo_surface_t* target = nullptr;  // not owned; null on the screen DC and an empty memory DC
  HWND window = nullptr;
  HFONT font = nullptr;  // null: the default font
  COLORREF text = RGB(0, 0, 0);
  COLORREF bk = RGB(255, 255, 255);
  int bkMode = OPAQUE;
  DWORD layout = 0;
  HBITMAP selected = nullptr;
  DcKind kind = DcKind::Memory;
};

// The record of a live DC, or null. The caller is the one thread using that DC.
DeviceContext* FromHDC(HDC dc);
// Registers a record made by the window layer (kind Window) and answers its handle; the
// record is freed by DeleteDC or ReleaseDC.
HDC RegisterDC(DeviceContext record);

// An image surface of the format and its memory DC (in place of creating a DIB-backed
// surface). Sizes below 1 or above 32767 give a surface in error, which has no DC.
cairo_surface_t* CreateDibSurface(cairo_format_t format, int width, int height);
// A new reference to the surface a DC draws on (release it with cairo_surface_destroy);
// null for an invalid DC or one without pixels.
cairo_surface_t* SurfaceFromDC(HDC dc);
// The DC of a surface made by CreateDibSurface, or NULL (a view on part of a surface has
// none).
HDC DCFromSurface(cairo_surface_t* surface);
// The cairo font face of a font (a new reference), for drawing with cairo's own text calls;
// null for an invalid handle.
cairo_font_face_t* FontFaceFromHFONT(HFONT font);

}  // namespace win::gdi

PLATFORM_API_END
