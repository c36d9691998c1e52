#include <cstdlib>
#include <cstring>

#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/internal/Fonts.h"
#include "platform/gdi/internal/Objects.h"

#include <pango/pangocairo.h>

namespace win {

using namespace gdi;

namespace {

// What a DC holds before anything is selected, so that selecting back what SelectObject
// answered restores the DC.
HGDIOBJ StockFont() {
  static HGDIOBJ handle = [] {
    auto font = std::make_shared<FontObject>();
    font->logFont.lfHeight = 16;
    font->logFont.lfWeight = FW_NORMAL;
    MakeFontSpec(font->logFont, font->spec);
    return AddObject(font);
  }();
  return handle;
}

HGDIOBJ StockBitmap() {
  static HGDIOBJ handle = AddObject(std::make_shared<BitmapObject>());
  return handle;
}

int ScreenDpi() {
  const char* value = getenv("KELDA_DPI");
  if (value && *value) {
    char* end = nullptr;
    long dpi = strtol(value, &end, 10);
    if (*end == '\0' && dpi >= 48 && dpi <= 960) return int(dpi);
  }
  return 96;
}

cairo_user_data_key_t dibKey;

struct DibParts {
  HDC dc;
  HGDIOBJ bitmap;
};

void ReleaseDibParts(void* data) {
  auto* parts = static_cast<DibParts*>(data);
  RemoveDC(parts->dc);
  ForgetBitmap(parts->bitmap);
  delete parts;
}

}  // namespace

HDC GetDC(HWND window) {
  if (window) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  auto record = std::make_unique<DeviceContext>();
  record->kind = DcKind::Screen;
  return AddDC(std::move(record));
}

int ReleaseDC(HWND, HDC dc) {
  DeviceContext* record = FromHDC(dc);
  if (!record || record->kind == DcKind::Memory) return 0;
  return RemoveDC(dc) ? 1 : 0;
}

HDC CreateCompatibleDC(HDC) {
  auto record = std::make_unique<DeviceContext>();
  record->kind = DcKind::Memory;
  return AddDC(std::move(record));
}

BOOL DeleteDC(HDC dc) {
  DeviceContext* record = FromHDC(dc);
  if (!record || record->kind != DcKind::Memory) return FALSE;
  if (auto bitmap = FindBitmap(record->selected)) bitmap->selectedInto = nullptr;
  return RemoveDC(dc) ? TRUE : FALSE;
}

HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
  DeviceContext* record = FromHDC(dc);
  if (!record) return nullptr;
  if (FindFont(object)) {
    HGDIOBJ old = record->font ? HGDIOBJ(record->font) : StockFont();
    record->font = HFONT(object);
    return old;
  }
  auto bitmap = FindBitmap(object);
  if (!bitmap || record->kind != DcKind::Memory) return nullptr;
  bool stock = object == StockBitmap();
  if (!stock && bitmap->selectedInto && bitmap->selectedInto != dc) return nullptr;
  HGDIOBJ old = record->selected ? HGDIOBJ(record->selected) : StockBitmap();
  if (auto previous = FindBitmap(old); previous && old != StockBitmap()) previous->selectedInto = nullptr;
  if (!stock) bitmap->selectedInto = dc;
  record->selected = HBITMAP(object);
  record->target = bitmap->surface;
  return old;
}

BOOL DeleteObject(HGDIOBJ object) {
  if (!object || object == StockFont() || object == StockBitmap()) return FALSE;
  return RemoveObject(object) ? TRUE : FALSE;
}

int GetDeviceCaps(HDC dc, int index) {
  if (!FromHDC(dc)) return 0;
  switch (index) {
    case LOGPIXELSX:
    case LOGPIXELSY:
      return ScreenDpi();
    default:
      return 0;
  }
}

HFONT CreateFontIndirectW(const LOGFONTW* logFont) {
  if (!logFont) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto font = std::make_shared<FontObject>();
  font->logFont = *logFont;
  font->logFont.lfFaceName[LF_FACESIZE - 1] = L'\0';
  MakeFontSpec(font->logFont, font->spec);
  return HFONT(AddObject(font));
}

int GetObjectW(HGDIOBJ object, int size, void* buffer) {
  auto font = FindFont(object);
  if (!font) return 0;
  if (!buffer) return int(sizeof(LOGFONTW));
  if (size <= 0) return 0;
  size_t n = std::min(size_t(size), sizeof(LOGFONTW));
  memcpy(buffer, &font->logFont, n);
  return int(n);
}

namespace {

// Sets one field of a DC's state and answers what it held, or failure for a dead DC.
template <typename T>
T Exchange(HDC dc, T DeviceContext::*field, T value, T failure) {
  DeviceContext* record = FromHDC(dc);
  if (!record) return failure;
  T old = record->*field;
  record->*field = value;
  return old;
}

}  // namespace

int SetBkMode(HDC dc, int mode) {
  if (mode != TRANSPARENT && mode != OPAQUE) return 0;
  return Exchange(dc, &DeviceContext::bkMode, mode, 0);
}

COLORREF SetBkColor(HDC dc, COLORREF color) {
  return Exchange(dc, &DeviceContext::bk, color & 0xFFFFFF, CLR_INVALID);
}

COLORREF SetTextColor(HDC dc, COLORREF color) {
  return Exchange(dc, &DeviceContext::text, color & 0xFFFFFF, CLR_INVALID);
}

DWORD SetLayout(HDC dc, DWORD layout) {
  return Exchange(dc, &DeviceContext::layout, layout & LAYOUT_RTL, GDI_ERROR);
}

namespace gdi {

cairo_surface_t* CreateDibSurface(cairo_format_t format, int width, int height) {
  if (width < 1 || height < 1 || width > 32767 || height > 32767)
    return cairo_image_surface_create(CAIRO_FORMAT_INVALID, 0, 0);  // a surface in error
  cairo_surface_t* surface = cairo_image_surface_create(format, width, height);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) return surface;
  auto bitmap = std::make_shared<BitmapObject>();
  bitmap->surface = surface;
  HGDIOBJ bitmapHandle = AddObject(bitmap);
  HDC dc = CreateCompatibleDC(nullptr);
  SelectObject(dc, bitmapHandle);
  cairo_surface_set_user_data(surface, &dibKey, new DibParts{dc, bitmapHandle}, ReleaseDibParts);
  return surface;
}

cairo_surface_t* SurfaceFromDC(HDC dc) {
  DeviceContext* record = FromHDC(dc);
  if (!record || !record->target) return nullptr;
  return cairo_surface_reference(record->target);
}

HDC DCFromSurface(cairo_surface_t* surface) {
  if (!surface) return nullptr;
  auto* parts = static_cast<DibParts*>(cairo_surface_get_user_data(surface, &dibKey));
  if (!parts || !FromHDC(parts->dc)) return nullptr;
  return parts->dc;
}

cairo_font_face_t* FontFaceFromHFONT(HFONT font) {
  auto object = FindFont(font);
  if (!object) return nullptr;
  auto hold = LockText();
  PangoFont* loaded = pango_font_map_load_font(SharedFontMap(), SharedContext(), object->spec.description);
  if (!loaded) return nullptr;
  cairo_font_face_t* face = nullptr;
  if (cairo_scaled_font_t* scaled = pango_cairo_font_get_scaled_font(PANGO_CAIRO_FONT(loaded)))
    face = cairo_font_face_reference(cairo_scaled_font_get_font_face(scaled));
  g_object_unref(loaded);
  return face;
}

}  // namespace gdi
}  // namespace win
