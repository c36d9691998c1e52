// The GDI+ flat calls that the toolkit loads pictures and draws them and strings with, on
// cairo and Pango.
//
// Pictures are PNG files, decoded with libpng into premultiplied ARGB; a picture wider or
// higher than 16384 pixels is refused from its header, before any pixel is decoded. A
// graphics object draws on the surface of the DC it was made for; on a mirrored DC
// (LAYOUT_RTL) its x axis runs from the right edge, as GDI's does. Objects are used by one
// thread at a time.
#pragma once

#include <cstdint>

#include "platform/gdi/Stream.h"
#include "platform/gdi/WinGdi.h"
#include "platform/base/Export.h"

PLATFORM_API_BEGIN

struct _cairo_surface;

namespace win {

// The results keep GDI+'s numbers.
enum GpStatus : int {
  Ok = 0,
  GenericError = 1,
  InvalidParameter = 2,
  OutOfMemory = 3,
  NotImplemented = 6,
  Win32Error = 7,
  FileNotFound = 10,
  ValueOverflow = 11,
  UnknownImageFormat = 13,
  FontFamilyNotFound = 14,
};

using ARGB = uint32_t;
using REAL = float;

// A picture: its premultiplied ARGB32 pixels.
struct GpImage {
  GpImage() = default;
  GpImage(const GpImage&) = delete;
  GpImage& operator=(const GpImage&) = delete;
  ~GpImage();
  _cairo_surface* surface = nullptr;  // owned
};
struct GpBitmap : GpImage {};
struct GpCachedBitmap;
struct GpGraphics;
struct GpFontFamily;
struct GpFontCollection;
struct GpFont;
struct GpBrush {
  ARGB color = 0xFF000000;
};
struct GpSolidFill : GpBrush {};
struct GpStringFormat;
struct GpMatrix;

struct RectF {
  REAL X, Y, Width, Height;
};

// Font styles and units.
constexpr int FontStyleRegular = 0;
constexpr int FontStyleBold = 1;
constexpr int FontStyleItalic = 2;
constexpr int FontStyleUnderline = 4;
constexpr int FontStyleStrikeout = 8;
constexpr int UnitPixel = 2;

// String formats.
constexpr int StringAlignmentNear = 0;
constexpr int StringAlignmentCenter = 1;
constexpr int StringAlignmentFar = 2;
constexpr int StringTrimmingNone = 0;
constexpr int StringTrimmingEllipsisCharacter = 3;
constexpr int StringFormatFlagsDirectionRightToLeft = 0x1;

constexpr int TextRenderingHintAntiAlias = 4;

// Pictures wider or higher than this are refused before decoding.
constexpr uint32_t kMaxPicturePixels = 16384;

GpStatus GdipCreateBitmapFromFile(const wchar_t* filename, GpBitmap** bitmap);
// The picture in what the stream holds from its position to its end. The pixels are decoded
// at once, so the bitmap needs nothing more of the stream; callers keep it alive all the same,
// as GDI+ may read from it while the bitmap lives. InvalidParameter for a null stream or out
// pointer, Win32Error when the stream cannot be read.
GpStatus GdipCreateBitmapFromStream(IStream* stream, GpBitmap** bitmap);
GpStatus GdipGetImageWidth(GpImage* image, UINT* width);
GpStatus GdipGetImageHeight(GpImage* image, UINT* height);
GpStatus GdipDisposeImage(GpImage* image);

GpStatus GdipCreateFromHDC(HDC dc, GpGraphics** graphics);
GpStatus GdipDeleteGraphics(GpGraphics* graphics);
GpStatus GdipSetTextRenderingHint(GpGraphics* graphics, int hint);
GpStatus GdipCreateMatrix2(REAL m11, REAL m12, REAL m21, REAL m22, REAL dx, REAL dy, GpMatrix** matrix);
GpStatus GdipDeleteMatrix(GpMatrix* matrix);
GpStatus GdipSetWorldTransform(GpGraphics* graphics, GpMatrix* matrix);

// Draws the picture scaled into the rectangle, over what is there.
GpStatus GdipDrawImageRectI(GpGraphics* graphics, GpImage* image, int x, int y, int width, int height);
GpStatus GdipCreateCachedBitmap(GpBitmap* bitmap, GpGraphics* graphics, GpCachedBitmap** cached);
GpStatus GdipDeleteCachedBitmap(GpCachedBitmap* cached);
GpStatus GdipDrawCachedBitmap(GpGraphics* graphics, GpCachedBitmap* cached, int x, int y);

// Any family name is taken: fontconfig finds the nearest installed face.
GpStatus GdipCreateFontFamilyFromName(const wchar_t* name, GpFontCollection* collection,
                                      GpFontFamily** family);
GpStatus GdipDeleteFontFamily(GpFontFamily* family);
GpStatus GdipCreateFont(const GpFontFamily* family, REAL emSize, int style, int unit, GpFont** font);
GpStatus GdipDeleteFont(GpFont* font);
GpStatus GdipCreateSolidFill(ARGB color, GpSolidFill** brush);
GpStatus GdipDeleteBrush(GpBrush* brush);
GpStatus GdipCreateStringFormat(int flags, WORD language, GpStringFormat** format);
GpStatus GdipDeleteStringFormat(GpStringFormat* format);
GpStatus GdipSetStringFormatFlags(GpStringFormat* format, int flags);
GpStatus GdipSetStringFormatAlign(GpStringFormat* format, int align);
GpStatus GdipSetStringFormatLineAlign(GpStringFormat* format, int align);
GpStatus GdipSetStringFormatTrimming(GpStringFormat* format, int trimming);
// Wraps at words within the layout rectangle and clips to it; with ellipsis trimming the
// last line that fits ends in the ellipsis character when text is left over. Only pixel
// fonts are drawn (UnitPixel).
GpStatus GdipDrawString(GpGraphics* graphics, const wchar_t* text, int length, const GpFont* font,
                        const RectF* layout, const GpStringFormat* format, const GpBrush* brush);

}  // namespace win

PLATFORM_API_END
