#include "platform/gdi/Presentation.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/internal/Objects.h"
#include "platform/win/Queue.h"
#include "platform/win/Surface.h"
#include "platform/win/Window.h"

namespace win {

using namespace gdi;

namespace {

BOOL Fail(LONG error) {
  SetLastError(error);
  return FALSE;
}

}  // namespace

// ---- window DCs ----

HDC GetDC(HWND window) {
  auto record = std::make_unique<DeviceContext>();
  if (!window) {
    record->kind = DcKind::Screen;
    return AddDC(std::move(record));
  }
  surface::Backing backing;
  if (!surface::WindowBacking(window, backing)) return nullptr;
  Pixels& pixels = *backing.pixels;
  record->kind = DcKind::Window;
  record->window = window;
  record->root = backing.root;
  record->backing = backing.pixels;
  record->image =
      cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(pixels.data.data()),
                                          CAIRO_FORMAT_RGB24, pixels.width, pixels.height, pixels.width * 4);
  if (backing.root != window) {
    // A child draws on its own part of its top-level window's image.
    const RECT& c = backing.client;
    record->view =
        cairo_surface_create_for_rectangle(record->image, c.left, c.top, std::max(0L, long(c.right - c.left)),
                                           std::max(0L, long(c.bottom - c.top)));
  }
  record->target = record->view ? record->view : record->image;
  return AddDC(std::move(record));
}

int ReleaseDC(HWND, HDC dc) {
  DeviceContext* record = FromHDC(dc);
  if (!record || record->kind == DcKind::Memory) return 0;
  HWND root = nullptr;
  if (record->kind == DcKind::Window) {
    cairo_surface_flush(record->target);
    if (record->view) cairo_surface_destroy(record->view);
    cairo_surface_destroy(record->image);
    record->target = record->view = record->image = nullptr;
    root = record->root;
  }
  const bool removed = RemoveDC(dc);
  if (root) surface::PresentBacking(root);
  return removed ? 1 : 0;
}

HDC BeginPaint(HWND hwnd, PAINTSTRUCT* paint) {
  if (!paint) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  *paint = PAINTSTRUCT{};
  bool erase = false;
  if (!surface::TakeUpdate(hwnd, &paint->rcPaint, &erase)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  paint->hdc = GetDC(hwnd);
  if (paint->hdc && erase)
    paint->fErase = SendMessageW(hwnd, WM_ERASEBKGND, WPARAM(paint->hdc), 0) ? FALSE : TRUE;
  return paint->hdc;
}

BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* paint) {
  if (!paint) return Fail(ERROR_INVALID_PARAMETER);
  return ReleaseDC(hwnd, paint->hdc) ? TRUE : FALSE;
}

// ---- DIB sections and stretching ----

HBITMAP CreateDIBSection(HDC, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section, DWORD offset) {
  if (bits) *bits = nullptr;
  if (!info || usage != DIB_RGB_COLORS || section || offset) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const BITMAPINFOHEADER& h = info->bmiHeader;
  if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biBitCount != 32 || h.biCompression != BI_RGB ||
      h.biHeight >= 0 || h.biWidth <= 0 || h.biWidth > 32767 || h.biHeight < -32767) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, h.biWidth, -h.biHeight);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  auto bitmap = std::make_shared<BitmapObject>();
  bitmap->surface = surface;
  bitmap->ownsSurface = true;
  HGDIOBJ handle = AddObject(bitmap);
  if (bits) *bits = cairo_image_surface_get_data(surface);
  return HBITMAP(handle);
}

int SetStretchBltMode(HDC dc, int mode) {
  DeviceContext* record = FromHDC(dc);
  if (!record || mode < 1 || mode > HALFTONE) return 0;
  return std::exchange(record->stretchMode, mode);
}

int GetStretchBltMode(HDC dc) {
  DeviceContext* record = FromHDC(dc);
  return record ? record->stretchMode : 0;
}

int StretchDIBits(HDC dc, int xDest, int yDest, int destWidth, int destHeight, int xSrc, int ySrc,
                  int srcWidth, int srcHeight, const void* bits, const BITMAPINFO* info, UINT usage,
                  DWORD rop) {
  DeviceContext* record = FromHDC(dc);
  if (!record || !record->target || !bits || !info || usage != DIB_RGB_COLORS || rop != SRCCOPY) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const BITMAPINFOHEADER& h = info->bmiHeader;
  const int width = h.biWidth;
  const int height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
  const bool topDown = h.biHeight < 0;
  if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biCompression != BI_RGB ||
      (h.biBitCount != 24 && h.biBitCount != 32) || width <= 0 || height <= 0 || width > 32767 ||
      height > 32767 || srcWidth <= 0 || srcHeight <= 0 || xSrc < 0 || ySrc < 0 || xSrc > width - srcWidth ||
      ySrc > height - srcHeight || destWidth == 0 || destHeight == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // The source rectangle as a cairo picture of its own: 32-bit rows keep their four bytes,
  // 24-bit rows are opaque.
  const int bytesPerPixel = h.biBitCount / 8;
  const size_t rowBytes = (size_t(width) * size_t(bytesPerPixel) + 3) & ~size_t(3);
  cairo_surface_t* source = cairo_image_surface_create(
      h.biBitCount == 32 ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24, srcWidth, srcHeight);
  if (cairo_surface_status(source) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(source);
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
  unsigned char* out = cairo_image_surface_get_data(source);
  const int outStride = cairo_image_surface_get_stride(source);
  const auto* in = static_cast<const unsigned char*>(bits);
  for (int y = 0; y < srcHeight; ++y) {
    // Bottom-up pictures keep their first row at the bottom.
    const int row = topDown ? ySrc + y : height - 1 - (ySrc + y);
    const unsigned char* from = in + size_t(row) * rowBytes + size_t(xSrc) * size_t(bytesPerPixel);
    auto* to = reinterpret_cast<uint32_t*>(out + size_t(y) * size_t(outStride));
    for (int x = 0; x < srcWidth; ++x, from += bytesPerPixel) {
      const uint32_t alpha = bytesPerPixel == 4 ? from[3] : 0xFF;
      to[x] = (alpha << 24) | (uint32_t(from[2]) << 16) | (uint32_t(from[1]) << 8) | from[0];
    }
  }
  cairo_surface_mark_dirty(source);
  cairo_t* cr = cairo_create(record->target);
  cairo_rectangle(cr, std::min(xDest, xDest + destWidth), std::min(yDest, yDest + destHeight),
                  std::abs(destWidth), std::abs(destHeight));
  cairo_clip(cr);
  cairo_translate(cr, xDest, yDest);
  cairo_scale(cr, double(destWidth) / srcWidth, double(destHeight) / srcHeight);
  cairo_set_source_surface(cr, source, 0, 0);
  cairo_pattern_t* pattern = cairo_get_source(cr);
  cairo_pattern_set_filter(pattern,
                           record->stretchMode == HALFTONE ? CAIRO_FILTER_GOOD : CAIRO_FILTER_NEAREST);
  cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_destroy(source);
  cairo_surface_flush(record->target);
  return srcHeight;
}

// ---- layered windows ----

BOOL UpdateLayeredWindow(HWND hwnd, HDC, const POINT* destPoint, const SIZE* size, HDC sourceDC,
                         const POINT* sourcePoint, COLORREF, const BLENDFUNCTION* blend, DWORD flags) {
  RECT rect{};
  if (!GetWindowRect(hwnd, &rect)) return Fail(ERROR_INVALID_WINDOW_HANDLE);
  if (!(GetWindowLongW(hwnd, GWL_EXSTYLE) & WS_EX_LAYERED)) return Fail(ERROR_INVALID_PARAMETER);
  if (flags & ULW_COLORKEY) return Fail(ERROR_NOT_SUPPORTED);
  if (flags & ~(ULW_ALPHA | ULW_OPAQUE)) return Fail(ERROR_INVALID_PARAMETER);
  if (size && (size->cx < 0 || size->cy < 0)) return Fail(ERROR_INVALID_PARAMETER);
  const POINT at = destPoint ? *destPoint : POINT{rect.left, rect.top};
  const SIZE extent = size ? *size : SIZE{rect.right - rect.left, rect.bottom - rect.top};
  // The picture first, so that a bad source changes nothing.
  std::shared_ptr<Pixels> image;
  if (sourceDC) {
    cairo_surface_t* source = SurfaceFromDC(sourceDC);
    const POINT from = sourcePoint ? *sourcePoint : POINT{0, 0};
    const bool usable = source && cairo_surface_get_type(source) == CAIRO_SURFACE_TYPE_IMAGE &&
                        cairo_image_surface_get_format(source) == CAIRO_FORMAT_ARGB32 && from.x >= 0 &&
                        from.y >= 0 && from.x + extent.cx <= cairo_image_surface_get_width(source) &&
                        from.y + extent.cy <= cairo_image_surface_get_height(source);
    if (!usable) {
      if (source) cairo_surface_destroy(source);
      return Fail(ERROR_INVALID_PARAMETER);
    }
    cairo_surface_flush(source);
    image = surface::LayeredImage(hwnd, extent.cx, extent.cy);
    const unsigned char* data = cairo_image_surface_get_data(source);
    const int stride = cairo_image_surface_get_stride(source);
    for (int y = 0; y < extent.cy; ++y)
      std::memcpy(image->data.data() + size_t(y) * size_t(extent.cx),
                  data + size_t(from.y + y) * size_t(stride) + size_t(from.x) * 4, size_t(extent.cx) * 4);
    cairo_surface_destroy(source);
    const BYTE alpha = (flags & ULW_ALPHA) && blend ? blend->SourceConstantAlpha : 255;
    if (flags & ULW_OPAQUE) {
      for (uint32_t& p : image->data) p |= 0xFF000000u;
    } else if (alpha < 255) {
      // Premultiplied: every channel takes the constant alpha, colour as well as alpha.
      for (uint32_t& p : image->data) {
        uint32_t scaled = 0;
        for (int shift = 0; shift < 32; shift += 8)
          scaled |= ((((p >> shift) & 0xFF) * alpha + 127) / 255) << shift;
        p = scaled;
      }
    }
  }
  UINT swp = SWP_NOZORDER | SWP_NOACTIVATE;
  if (at.x == rect.left && at.y == rect.top) swp |= SWP_NOMOVE;
  if (extent.cx == rect.right - rect.left && extent.cy == rect.bottom - rect.top) swp |= SWP_NOSIZE;
  if ((swp & (SWP_NOMOVE | SWP_NOSIZE)) != (SWP_NOMOVE | SWP_NOSIZE) &&
      !SetWindowPos(hwnd, nullptr, at.x, at.y, extent.cx, extent.cy, swp))
    return FALSE;
  if (image && !surface::PresentLayered(hwnd, std::move(image))) return FALSE;
  return TRUE;
}

BOOL SetLayeredWindowAttributes(HWND hwnd, COLORREF, BYTE alpha, DWORD flags) {
  if (flags & ~(LWA_ALPHA | LWA_COLORKEY)) return Fail(ERROR_INVALID_PARAMETER);
  return surface::SetConstantAlpha(hwnd, (flags & LWA_ALPHA) ? alpha : 255);
}

}  // namespace win
