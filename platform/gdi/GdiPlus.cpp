#include "platform/gdi/GdiPlus.h"

#include <cmath>
#include <string>

#include "platform/fs/Fs.h"
#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/internal/Fonts.h"
#include "platform/gdi/internal/Png.h"
#include "platform/gdi/internal/TextEngine.h"
#include "platform/text/Convert.h"

namespace win {

GpImage::~GpImage() {
  if (surface) cairo_surface_destroy(surface);
}

struct GpCachedBitmap {
  cairo_surface_t* surface = nullptr;  // a reference to the picture's pixels
  ~GpCachedBitmap() {
    if (surface) cairo_surface_destroy(surface);
  }
};

struct GpGraphics {
  cairo_t* cr = nullptr;
  cairo_matrix_t device;  // the DC's own mapping (mirrored on an RTL DC)
  int textHint = 0;
  ~GpGraphics() {
    if (cr) cairo_destroy(cr);
  }
};

struct GpMatrix {
  cairo_matrix_t m;
};

struct GpFontFamily {
  std::wstring name;
};

struct GpFont {
  gdi::FontSpec spec;
};

struct GpStringFormat {
  int flags = 0;
  int align = StringAlignmentNear;
  int lineAlign = StringAlignmentNear;
  int trimming = StringTrimmingNone;
};

GpStatus GdipCreateBitmapFromFile(const wchar_t* filename, GpBitmap** bitmap) {
  if (!filename || !bitmap) return InvalidParameter;
  *bitmap = nullptr;
  std::string bytes;
  if (!fs::ReadWholeFile(WideToUtf8(filename), bytes)) return FileNotFound;
  GpStatus status = Ok;
  cairo_surface_t* surface = gdi::DecodePng(bytes, status);
  if (!surface) return status;
  *bitmap = new GpBitmap;
  (*bitmap)->surface = surface;
  return Ok;
}

GpStatus GdipCreateBitmapFromStream(IStream* stream, GpBitmap** bitmap) {
  if (!stream || !bitmap) return InvalidParameter;
  *bitmap = nullptr;
  std::string bytes;
  char chunk[16384];
  for (;;) {
    ULONG read = 0;
    const HRESULT result = stream->Read(chunk, sizeof(chunk), &read);
    if (result < 0) return Win32Error;
    bytes.append(chunk, read);
    if (read < sizeof(chunk)) break;
  }
  GpStatus status = Ok;
  cairo_surface_t* surface = gdi::DecodePng(bytes, status);
  if (!surface) return status;
  *bitmap = new GpBitmap;
  (*bitmap)->surface = surface;
  return Ok;
}

GpStatus GdipGetImageWidth(GpImage* image, UINT* width) {
  if (!image || !width) return InvalidParameter;
  *width = UINT(cairo_image_surface_get_width(image->surface));
  return Ok;
}

GpStatus GdipGetImageHeight(GpImage* image, UINT* height) {
  if (!image || !height) return InvalidParameter;
  *height = UINT(cairo_image_surface_get_height(image->surface));
  return Ok;
}

GpStatus GdipDisposeImage(GpImage* image) {
  if (!image) return InvalidParameter;
  delete static_cast<GpBitmap*>(image);
  return Ok;
}

GpStatus GdipCreateFromHDC(HDC dc, GpGraphics** graphics) {
  if (!graphics) return InvalidParameter;
  *graphics = nullptr;
  gdi::DeviceContext* record = gdi::FromHDC(dc);
  if (!record) return InvalidParameter;
  if (!record->target) return GenericError;
  auto* g = new GpGraphics;
  g->cr = cairo_create(record->target);
  cairo_matrix_init_identity(&g->device);
  if (record->layout & LAYOUT_RTL)
    cairo_matrix_init(&g->device, -1, 0, 0, 1, cairo_image_surface_get_width(record->target), 0);
  cairo_set_matrix(g->cr, &g->device);
  *graphics = g;
  return Ok;
}

GpStatus GdipDeleteGraphics(GpGraphics* graphics) {
  if (!graphics) return InvalidParameter;
  delete graphics;
  return Ok;
}

GpStatus GdipSetTextRenderingHint(GpGraphics* graphics, int hint) {
  if (!graphics || hint < 0 || hint > 5) return InvalidParameter;
  graphics->textHint = hint;
  return Ok;
}

GpStatus GdipCreateMatrix2(REAL m11, REAL m12, REAL m21, REAL m22, REAL dx, REAL dy, GpMatrix** matrix) {
  if (!matrix) return InvalidParameter;
  *matrix = new GpMatrix;
  cairo_matrix_init(&(*matrix)->m, m11, m12, m21, m22, dx, dy);
  return Ok;
}

GpStatus GdipDeleteMatrix(GpMatrix* matrix) {
  if (!matrix) return InvalidParameter;
  delete matrix;
  return Ok;
}

GpStatus GdipSetWorldTransform(GpGraphics* graphics, GpMatrix* matrix) {
  if (!graphics || !matrix) return InvalidParameter;
  // The world transform applies first, then the DC's mapping.
  cairo_matrix_t combined;
  cairo_matrix_multiply(&combined, &matrix->m, &graphics->device);
  cairo_set_matrix(graphics->cr, &combined);
  return Ok;
}

namespace {

void PaintPicture(cairo_t* cr, cairo_surface_t* picture, double x, double y, double width, double height) {
  int pw = cairo_image_surface_get_width(picture), ph = cairo_image_surface_get_height(picture);
  if (pw <= 0 || ph <= 0 || width == 0 || height == 0) return;
  cairo_save(cr);
  cairo_translate(cr, x, y);
  cairo_scale(cr, width / pw, height / ph);
  cairo_set_source_surface(cr, picture, 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
  cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
  cairo_rectangle(cr, 0, 0, pw, ph);
  cairo_fill(cr);
  cairo_restore(cr);
}

}  // namespace

GpStatus GdipDrawImageRectI(GpGraphics* graphics, GpImage* image, int x, int y, int width, int height) {
  if (!graphics || !image) return InvalidParameter;
  PaintPicture(graphics->cr, image->surface, x, y, width, height);
  return Ok;
}

GpStatus GdipCreateCachedBitmap(GpBitmap* bitmap, GpGraphics* graphics, GpCachedBitmap** cached) {
  if (!bitmap || !graphics || !cached) return InvalidParameter;
  *cached = new GpCachedBitmap;
  (*cached)->surface = cairo_surface_reference(bitmap->surface);
  return Ok;
}

GpStatus GdipDeleteCachedBitmap(GpCachedBitmap* cached) {
  if (!cached) return InvalidParameter;
  delete cached;
  return Ok;
}

GpStatus GdipDrawCachedBitmap(GpGraphics* graphics, GpCachedBitmap* cached, int x, int y) {
  if (!graphics || !cached) return InvalidParameter;
  PaintPicture(graphics->cr, cached->surface, x, y, cairo_image_surface_get_width(cached->surface),
               cairo_image_surface_get_height(cached->surface));
  return Ok;
}

GpStatus GdipCreateFontFamilyFromName(const wchar_t* name, GpFontCollection*, GpFontFamily** family) {
  if (!name || !family) return InvalidParameter;
  *family = new GpFontFamily{name};
  return Ok;
}

GpStatus GdipDeleteFontFamily(GpFontFamily* family) {
  if (!family) return InvalidParameter;
  delete family;
  return Ok;
}

GpStatus GdipCreateFont(const GpFontFamily* family, REAL emSize, int style, int unit, GpFont** font) {
  if (!family || !font || !(emSize > 0)) return InvalidParameter;
  if (unit != UnitPixel) return NotImplemented;
  *font = new GpFont;
  gdi::MakeFontSpec(family->name.c_str(), emSize, style & FontStyleBold, style & FontStyleItalic,
                    style & FontStyleUnderline, style & FontStyleStrikeout, (*font)->spec);
  return Ok;
}

GpStatus GdipDeleteFont(GpFont* font) {
  if (!font) return InvalidParameter;
  delete font;
  return Ok;
}

GpStatus GdipCreateSolidFill(ARGB color, GpSolidFill** brush) {
  if (!brush) return InvalidParameter;
  *brush = new GpSolidFill;
  (*brush)->color = color;
  return Ok;
}

GpStatus GdipDeleteBrush(GpBrush* brush) {
  if (!brush) return InvalidParameter;
  delete static_cast<GpSolidFill*>(brush);
  return Ok;
}

GpStatus GdipCreateStringFormat(int flags, WORD, GpStringFormat** format) {
  if (!format) return InvalidParameter;
  *format = new GpStringFormat;
  (*format)->flags = flags;
  return Ok;
}

GpStatus GdipDeleteStringFormat(GpStringFormat* format) {
  if (!format) return InvalidParameter;
  delete format;
  return Ok;
}

GpStatus GdipSetStringFormatFlags(GpStringFormat* format, int flags) {
  if (!format) return InvalidParameter;
  format->flags = flags;
  return Ok;
}

GpStatus GdipSetStringFormatAlign(GpStringFormat* format, int align) {
  if (!format || align < StringAlignmentNear || align > StringAlignmentFar) return InvalidParameter;
  format->align = align;
  return Ok;
}

GpStatus GdipSetStringFormatLineAlign(GpStringFormat* format, int align) {
  if (!format || align < StringAlignmentNear || align > StringAlignmentFar) return InvalidParameter;
  format->lineAlign = align;
  return Ok;
}

GpStatus GdipSetStringFormatTrimming(GpStringFormat* format, int trimming) {
  if (!format || trimming < 0 || trimming > 5) return InvalidParameter;
  format->trimming = trimming;
  return Ok;
}

GpStatus GdipDrawString(GpGraphics* graphics, const wchar_t* text, int length, const GpFont* font,
                        const RectF* layout, const GpStringFormat* format, const GpBrush* brush) {
  if (!graphics || !text || !font || !layout || !brush || length < -1) return InvalidParameter;
  GpStringFormat plain;
  if (!format) format = &plain;
  const bool rtl = format->flags & StringFormatFlagsDirectionRightToLeft;
  const int width = int(std::floor(layout->Width));
  const int height = int(std::floor(layout->Height));

  gdi::TextRequest request;
  request.text = length == -1 ? std::wstring(text) : std::wstring(text, size_t(length));
  request.font = &font->spec;
  request.rightToLeft = rtl;
  if (width > 0) request.wrapWidth = width;
  if (format->trimming == StringTrimmingEllipsisCharacter && width > 0) {
    request.ellipsis = L"\u2026";
    request.fitWidth = width;
    if (height > 0) request.maxLines = std::max(1, height / font->spec.LineHeight());
  }
  gdi::TextBlock block(request);

  // Near is the reading start: the right edge for right-to-left text.
  int align = format->align;
  if (rtl && align != StringAlignmentCenter)
    align = align == StringAlignmentNear ? StringAlignmentFar : StringAlignmentNear;
  double top = layout->Y;
  if (height > 0 && format->lineAlign == StringAlignmentCenter)
    top += (layout->Height - block.Height()) / 2.0;
  if (height > 0 && format->lineAlign == StringAlignmentFar) top += layout->Height - block.Height();

  cairo_t* cr = graphics->cr;
  cairo_save(cr);
  if (width > 0 && height > 0) {
    cairo_rectangle(cr, layout->X, layout->Y, layout->Width, layout->Height);
    cairo_clip(cr);
  }
  ARGB c = brush->color;
  cairo_set_source_rgba(cr, ((c >> 16) & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0, (c & 0xFF) / 255.0,
                        ((c >> 24) & 0xFF) / 255.0);
  for (size_t i = 0; i < block.Lines().size(); ++i) {
    double w = block.Lines()[i].width;
    double x = layout->X;
    if (align == StringAlignmentCenter) x += (layout->Width - w) / 2.0;
    if (align == StringAlignmentFar) x += layout->Width - w;
    block.DrawLine(cr, i, x, top + double(i) * block.LineHeight());
  }
  cairo_restore(cr);
  return Ok;
}

}  // namespace win
