#include "platform/gdi/Icons.h"

#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/Presentation.h"
#include "platform/gdi/WinGdi.h"
#include "platform/gdi/internal/Objects.h"
#include "platform/gdi/internal/Png.h"
#include "platform/win/Tray.h"

namespace win {

using namespace gdi;

namespace {

// Icons have handles of their own range, far from the system cursors' small numbers and the
// drawing objects'.
struct IconTable {
  std::mutex lock;
  std::unordered_map<uintptr_t, std::shared_ptr<const IconImage>> icons;
  uintptr_t next = uintptr_t(0x10) << 32;
};

IconTable& Icons() {
  static IconTable* table = new IconTable;  // lives to the end: icons may go in static teardown
  return *table;
}

HICON Add(IconImage image) {
  IconTable& t = Icons();
  std::lock_guard<std::mutex> lock(t.lock);
  const uintptr_t handle = t.next;
  t.next += 4;
  t.icons.emplace(handle, std::make_shared<const IconImage>(std::move(image)));
  return reinterpret_cast<HICON>(handle);
}

// The pixels of a surface as premultiplied ARGB, an opaque surface made fully opaque.
bool ReadSurface(cairo_surface_t* surface, Pixels& out) {
  if (!surface || cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE) return false;
  const cairo_format_t format = cairo_image_surface_get_format(surface);
  if (format != CAIRO_FORMAT_ARGB32 && format != CAIRO_FORMAT_RGB24) return false;
  cairo_surface_flush(surface);
  out.width = cairo_image_surface_get_width(surface);
  out.height = cairo_image_surface_get_height(surface);
  out.data.resize(size_t(out.width) * size_t(out.height));
  const unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  for (int y = 0; y < out.height; ++y) {
    std::memcpy(out.data.data() + size_t(y) * size_t(out.width), data + size_t(y) * size_t(stride),
                size_t(out.width) * 4);
    if (format == CAIRO_FORMAT_RGB24)
      for (int x = 0; x < out.width; ++x) out.data[size_t(y) * size_t(out.width) + size_t(x)] |= 0xFF000000u;
  }
  return out.width > 0 && out.height > 0;
}

POINT Centre(const Pixels& p) { return POINT{p.width / 2, p.height / 2}; }

bool Inside(const Pixels& p, POINT at) { return at.x >= 0 && at.y >= 0 && at.x < p.width && at.y < p.height; }

}  // namespace

HICON CreateIconIndirect(const ICONINFO* info) {
  std::shared_ptr<BitmapObject> color = info ? FindBitmap(info->hbmColor) : nullptr;
  IconImage image;
  if (!color || !ReadSurface(color->surface, image.pixels)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  image.isIcon = info->fIcon != FALSE;
  const POINT given{LONG(info->xHotspot), LONG(info->yHotspot)};
  image.hotSpot = image.isIcon || !Inside(image.pixels, given) ? Centre(image.pixels) : given;
  return Add(std::move(image));
}

BOOL GetIconInfo(HICON icon, ICONINFO* info) {
  std::optional<IconImage> image = IconPixels(icon);
  if (!image || !info) {
    SetLastError(image ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
    return FALSE;
  }
  BITMAPINFO header{};
  header.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  header.bmiHeader.biWidth = image->pixels.width;
  header.bmiHeader.biHeight = -image->pixels.height;
  header.bmiHeader.biPlanes = 1;
  header.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP color = CreateDIBSection(nullptr, &header, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!color) return FALSE;
  std::memcpy(bits, image->pixels.data.data(), image->pixels.data.size() * 4);
  *info = ICONINFO{image->isIcon ? TRUE : FALSE, DWORD(image->hotSpot.x), DWORD(image->hotSpot.y), nullptr,
                   color};
  return TRUE;
}

BOOL DestroyIcon(HICON icon) {
  IconTable& t = Icons();
  std::shared_ptr<const IconImage> gone;  // freed outside the lock
  std::lock_guard<std::mutex> lock(t.lock);
  auto it = t.icons.find(reinterpret_cast<uintptr_t>(icon));
  if (it == t.icons.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  gone = std::move(it->second);
  t.icons.erase(it);
  return TRUE;
}

BOOL DestroyCursor(HCURSOR cursor) { return DestroyIcon(cursor); }

namespace gdi {

std::optional<IconImage> IconPixels(HICON icon) {
  IconTable& t = Icons();
  std::lock_guard<std::mutex> lock(t.lock);
  auto it = t.icons.find(reinterpret_cast<uintptr_t>(icon));
  if (it == t.icons.end()) return std::nullopt;
  return *it->second;
}

namespace {

// A tip as the desktop draws them: dark text on pale yellow inside a one-pixel frame.
std::optional<Pixels> TipPicture(const std::wstring& text) {
  constexpr int kPadX = 4, kPadY = 2, kFrame = 1;
  constexpr UINT kFormat = DT_LEFT | DT_TOP | DT_NOPREFIX;
  RECT extent{0, 0, 0, 0};
  HDC screen = GetDC(nullptr);
  const int measured = DrawTextW(screen, text.c_str(), int(text.size()), &extent, kFormat | DT_CALCRECT);
  ReleaseDC(nullptr, screen);
  if (measured <= 0 || extent.right <= 0) return std::nullopt;
  const int w = extent.right + 2 * (kPadX + kFrame), h = extent.bottom + 2 * (kPadY + kFrame);
  cairo_surface_t* surface = CreateDibSurface(CAIRO_FORMAT_RGB24, w, h);
  HDC dc = DCFromSurface(surface);
  std::optional<Pixels> picture;
  if (dc) {
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 0.46, 0.46, 0.46);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 1.0, 1.0, 225.0 / 255);
    cairo_rectangle(cr, kFrame, kFrame, w - 2 * kFrame, h - 2 * kFrame);
    cairo_fill(cr);
    cairo_destroy(cr);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(0, 0, 0));
    RECT place{kFrame + kPadX, kFrame + kPadY, w - kFrame - kPadX, h - kFrame - kPadY};
    DrawTextW(dc, text.c_str(), int(text.size()), &place, kFormat | DT_NOCLIP);
    Pixels read;
    if (ReadSurface(surface, read)) picture = std::move(read);
  }
  cairo_surface_destroy(surface);
  return picture;
}

// The notification area draws our icons and their tips from here, from when this library is
// loaded.
const bool kTrayDrawsIcons = [] {
  tray::SetIconPixelSource([](HICON icon) -> std::optional<Pixels> {
    std::optional<IconImage> image = IconPixels(icon);
    if (!image) return std::nullopt;
    return std::move(image->pixels);
  });
  tray::SetTipPixelSource(&TipPicture);
  return true;
}();

}  // namespace

HICON IconFromPng(const std::string& bytes, bool isIcon, POINT hotSpot, int width, int height) {
  GpStatus status = Ok;
  cairo_surface_t* decoded = DecodePng(bytes, status);
  if (!decoded) return nullptr;
  cairo_surface_t* picture = decoded;
  const int w = cairo_image_surface_get_width(decoded), h = cairo_image_surface_get_height(decoded);
  double kx = 1, ky = 1;
  if (width > 0 && height > 0 && (width != w || height != h)) {
    picture = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(picture);
    kx = double(width) / w;
    ky = double(height) / h;
    cairo_scale(cr, kx, ky);
    cairo_set_source_surface(cr, decoded, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
  }
  IconImage image;
  const bool read = ReadSurface(picture, image.pixels);
  if (picture != decoded) cairo_surface_destroy(picture);
  cairo_surface_destroy(decoded);
  if (!read) return nullptr;
  image.isIcon = isIcon;
  const POINT scaled{LONG(hotSpot.x * kx), LONG(hotSpot.y * ky)};
  image.hotSpot = isIcon || !Inside(image.pixels, scaled) ? Centre(image.pixels) : scaled;
  return Add(std::move(image));
}

}  // namespace gdi
}  // namespace win
