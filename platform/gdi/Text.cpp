#include <string>

#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/internal/Fonts.h"
#include "platform/gdi/internal/TextEngine.h"

namespace win {

using namespace gdi;

namespace {

void SetSource(cairo_t* cr, COLORREF color) {
  cairo_set_source_rgb(cr, GetRValue(color) / 255.0, GetGValue(color) / 255.0, GetBValue(color) / 255.0);
}

}  // namespace

int DrawTextW(HDC hdc, const wchar_t* text, int count, RECT* rect, UINT format) {
  DeviceContext* dc = FromHDC(hdc);
  if (!dc || !text || !rect || count < -1) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::shared_ptr<FontObject> font = dc->font ? FindFont(dc->font) : nullptr;
  const bool single = format & DT_SINGLELINE;
  const bool measureOnly = format & DT_CALCRECT;
  const bool rtl = dc->layout & LAYOUT_RTL;
  const int width = rect->right - rect->left;

  TextRequest request;
  request.text = count == -1 ? std::wstring(text) : std::wstring(text, size_t(count));
  request.font = font ? &font->spec : &DefaultFont();
  request.prefixes = !(format & DT_NOPREFIX);
  request.singleLine = single;
  if ((format & DT_WORDBREAK) && !single) request.wrapWidth = std::max(width, 1);
  if ((format & (DT_END_ELLIPSIS | DT_WORD_ELLIPSIS)) && !measureOnly) {
    request.ellipsis = L"...";
    request.fitWidth = std::max(width, 0);
  }
  request.rightToLeft = rtl;
  TextBlock block(request);

  const int lineHeight = block.LineHeight();
  if (measureOnly) {
    rect->right = rect->left + block.Width();
    rect->bottom = rect->top + block.Height();
    return block.Height();
  }

  int top = rect->top;
  if (single && (format & DT_VCENTER)) top = (rect->top + rect->bottom - lineHeight) / 2;
  if (single && (format & DT_BOTTOM)) top = rect->bottom - lineHeight;
  const int result = top - rect->top + block.Height();
  if (!dc->target || cairo_surface_status(dc->target) != CAIRO_STATUS_SUCCESS) return result;

  // A mirrored DC counts x from the surface's right edge.
  int left = rect->left, right = rect->right;
  if (rtl) {
    int surfaceWidth = cairo_image_surface_get_width(dc->target);
    left = surfaceWidth - rect->right;
    right = surfaceWidth - rect->left;
  }
  UINT align = format & (DT_CENTER | DT_RIGHT);
  if (rtl && !(align & DT_CENTER)) align = align & DT_RIGHT ? DT_LEFT : DT_RIGHT;

  cairo_t* cr = cairo_create(dc->target);
  if (!(format & DT_NOCLIP)) {
    cairo_rectangle(cr, left, rect->top, right - left, rect->bottom - rect->top);
    cairo_clip(cr);
  }
  const auto& lines = block.Lines();
  for (size_t i = 0; i < lines.size(); ++i) {
    int w = lines[i].width;
    int x = align & DT_CENTER ? left + (right - left - w) / 2 : align & DT_RIGHT ? right - w : left;
    int y = top + int(i) * lineHeight;
    if (dc->bkMode == OPAQUE) {
      SetSource(cr, dc->bk);
      cairo_rectangle(cr, x, y, w, lineHeight);
      cairo_fill(cr);
    }
    SetSource(cr, dc->text);
    block.DrawLine(cr, i, x, y);
  }
  cairo_destroy(cr);
  return result;
}

}  // namespace win
