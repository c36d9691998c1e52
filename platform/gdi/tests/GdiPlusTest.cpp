#include "platform/gdi/GdiPlus.h"

#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/fs/Fs.h"
#include "platform/gdi/DeviceContext.h"
#include "platform/input/GlobalMemory.h"
#include "platform/gdi/tests/PinnedFonts.h"
#include "platform/text/Convert.h"

namespace win {
namespace {

std::string TempPath(const char* name) { return std::string(getenv("TMPDIR")) + "/" + name; }

// Writes a 2 x 1 picture of the colour type with libpng itself: the pixels are the values
// given, as libpng takes them for that type and depth.
void WritePng(const std::string& path, int colorType, int depth, const std::vector<uint8_t>& row,
              const std::vector<png_color>& palette = {}, const std::vector<png_byte>& trns = {}) {
  FILE* f = fopen(path.c_str(), "wb");
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_init_io(png, f);
  png_set_IHDR(png, info, 2, 1, depth, colorType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (!palette.empty()) png_set_PLTE(png, info, palette.data(), int(palette.size()));
  if (!trns.empty()) png_set_tRNS(png, info, trns.data(), int(trns.size()), nullptr);
  png_write_info(png, info);
  png_bytep r = const_cast<png_bytep>(row.data());
  png_write_rows(png, &r, 1);
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  fclose(f);
}

uint32_t Pixel(GpBitmap* b, int x) {
  return reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(b->surface))[x];
}

TEST(Pictures, EveryPngKindDecodesToPremultipliedArgb) {
  struct Case {
    const char* name;
    int type, depth;
    std::vector<uint8_t> row;
    std::vector<png_color> palette;
    std::vector<png_byte> trns;
    uint32_t first, second;
  } cases[] = {
      {"rgba", PNG_COLOR_TYPE_RGB_ALPHA, 8, {255, 0, 0, 128, 0, 255, 0, 255}, {}, {}, 0x80800000, 0xFF00FF00},
      {"rgb", PNG_COLOR_TYPE_RGB, 8, {0, 0, 255, 10, 20, 30}, {}, {}, 0xFF0000FF, 0xFF0A141E},
      {"gray", PNG_COLOR_TYPE_GRAY, 8, {0, 200}, {}, {}, 0xFF000000, 0xFFC8C8C8},
      {"gray-alpha", PNG_COLOR_TYPE_GRAY_ALPHA, 8, {255, 0, 100, 255}, {}, {}, 0x00000000, 0xFF646464},
      {"rgba16",
       PNG_COLOR_TYPE_RGB_ALPHA,
       16,
       {255, 255, 0, 0, 0, 0, 255, 255, 0, 0, 0, 0, 0, 0, 0, 0},
       {},
       {},
       0xFFFF0000,
       0x00000000},
      {"palette",
       PNG_COLOR_TYPE_PALETTE,
       8,
       {0, 1},
       {{255, 0, 0}, {0, 0, 255}},
       {0, 255},
       0x00000000,
       0xFF0000FF},
  };
  for (const Case& c : cases) {
    std::string path = TempPath(c.name);
    WritePng(path, c.type, c.depth, c.row, c.palette, c.trns);
    GpBitmap* bitmap = nullptr;
    ASSERT_EQ(GdipCreateBitmapFromFile(Utf8ToWide(path).c_str(), &bitmap), Ok) << c.name;
    UINT w = 0, h = 0;
    GdipGetImageWidth(bitmap, &w);
    GdipGetImageHeight(bitmap, &h);
    EXPECT_EQ(w, 2u);
    EXPECT_EQ(h, 1u);
    EXPECT_EQ(Pixel(bitmap, 0), c.first) << c.name << std::hex << " " << Pixel(bitmap, 0);
    EXPECT_EQ(Pixel(bitmap, 1), c.second) << c.name << std::hex << " " << Pixel(bitmap, 1);
    GdipDisposeImage(bitmap);
  }
}

void Chunk(std::string& out, const char* type, const std::string& data) {
  auto be32 = [&](uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out += char((v >> s) & 0xFF);
  };
  be32(uint32_t(data.size()));
  std::string body = std::string(type) + data;
  out += body;
  be32(uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()))));
}

// A PNG signature and header chunk, and nothing after them.
std::string HeaderOnly(uint32_t w, uint32_t h) {
  std::string ihdr;
  for (uint32_t v : {w, h})
    for (int s = 24; s >= 0; s -= 8) ihdr += char((v >> s) & 0xFF);
  ihdr += std::string("\x08\x06\x00\x00\x00", 5);
  std::string out("\x89PNG\r\n\x1a\n", 8);
  Chunk(out, "IHDR", ihdr);
  return out;
}

TEST(Pictures, BadFilesAreRefusedWithTheirReason) {
  struct Case {
    const char* name;
    std::string bytes;
    GpStatus status;
  } cases[] = {
      // Too large is known from the header alone: the missing pixels are never asked for.
      {"wide", HeaderOnly(16385, 1), ValueOverflow},
      {"high", HeaderOnly(1, 16385), ValueOverflow},
      {"cut", HeaderOnly(16384, 1), UnknownImageFormat},
      {"text", "not a picture at all", UnknownImageFormat},
      {"empty", "", UnknownImageFormat},
  };
  for (const Case& c : cases) {
    std::string path = TempPath(c.name);
    FILE* f = fopen(path.c_str(), "wb");
    fwrite(c.bytes.data(), 1, c.bytes.size(), f);
    fclose(f);
    GpBitmap* bitmap = reinterpret_cast<GpBitmap*>(1);
    EXPECT_EQ(GdipCreateBitmapFromFile(Utf8ToWide(path).c_str(), &bitmap), c.status) << c.name;
    EXPECT_EQ(bitmap, nullptr);
  }
  GpBitmap* bitmap = nullptr;
  EXPECT_EQ(GdipCreateBitmapFromFile(Utf8ToWide(TempPath("missing")).c_str(), &bitmap), FileNotFound);
}

TEST(Pictures, AStreamOverAMemoryBlockIsReadOnlyAndGivesThePicture) {
  const std::string path = TempPath("streamed.png");
  WritePng(path, PNG_COLOR_TYPE_RGB, 8, {255, 0, 0, 0, 0, 255});
  std::string bytes;
  ASSERT_TRUE(fs::ReadWholeFile(path, bytes));
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
  memcpy(GlobalLock(block), bytes.data(), bytes.size());
  GlobalUnlock(block);

  IStream* stream = nullptr;
  ASSERT_EQ(CreateStreamOnHGlobal(block, FALSE, &stream), S_OK);
  char first[8] = {};
  ULONG read = 0;
  EXPECT_EQ(stream->Read(first, 8, &read), S_OK);
  EXPECT_EQ(read, 8u);
  EXPECT_EQ(std::string(first, 8), bytes.substr(0, 8));
  ULONG written = 7;
  EXPECT_EQ(stream->Write("x", 1, &written), STG_E_ACCESSDENIED);
  EXPECT_EQ(written, 0u);
  uint64_t at = 0;
  EXPECT_EQ(stream->Seek(-1, STREAM_SEEK_SET, &at), STG_E_INVALIDFUNCTION);
  EXPECT_EQ(stream->Seek(0, STREAM_SEEK_SET, &at), S_OK);
  EXPECT_EQ(at, 0u);
  GpBitmap* bitmap = nullptr;
  ASSERT_EQ(GdipCreateBitmapFromStream(stream, &bitmap), Ok);
  EXPECT_EQ(Pixel(bitmap, 0), 0xFFFF0000u);
  EXPECT_EQ(Pixel(bitmap, 1), 0xFF0000FFu);
  // At the end a read answers S_FALSE with nothing.
  EXPECT_EQ(stream->Read(first, 8, &read), 1);
  EXPECT_EQ(read, 0u);
  GdipDisposeImage(bitmap);
  EXPECT_EQ(stream->Release(), 0u);
  // The block was not the stream's to free.
  EXPECT_EQ(GlobalSize(block), bytes.size());

  IStream* none = reinterpret_cast<IStream*>(1);
  EXPECT_EQ(CreateStreamOnHGlobal(nullptr, FALSE, &none), E_INVALIDARG);
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(GlobalFree(block), nullptr);
  EXPECT_EQ(CreateStreamOnHGlobal(block, FALSE, &none), E_INVALIDARG);  // freed: names nothing
  EXPECT_EQ(GdipCreateBitmapFromStream(nullptr, &bitmap), InvalidParameter);
}

TEST(Pictures, DrawnThroughAGraphicsOnADcSurface) {
  std::string path = TempPath("draw.png");
  WritePng(path, PNG_COLOR_TYPE_RGB_ALPHA, 8, {255, 0, 0, 255, 0, 0, 255, 128});
  GpBitmap* bitmap = nullptr;
  ASSERT_EQ(GdipCreateBitmapFromFile(Utf8ToWide(path).c_str(), &bitmap), Ok);
  for (bool cached : {false, true}) {
    cairo_surface_t* target = gdi::CreateDibSurface(CAIRO_FORMAT_ARGB32, 2, 1);
    GpGraphics* g = nullptr;
    ASSERT_EQ(GdipCreateFromHDC(gdi::DCFromSurface(target), &g), Ok);
    GpCachedBitmap* c = nullptr;
    if (cached) {
      ASSERT_EQ(GdipCreateCachedBitmap(bitmap, g, &c), Ok);
      EXPECT_EQ(GdipDrawCachedBitmap(g, c, 0, 0), Ok);
    } else {
      EXPECT_EQ(GdipDrawImageRectI(g, bitmap, 0, 0, 2, 1), Ok);
    }
    cairo_surface_flush(target);
    EXPECT_EQ(memcmp(cairo_image_surface_get_data(target), cairo_image_surface_get_data(bitmap->surface), 8),
              0);
    if (c) GdipDeleteCachedBitmap(c);
    GdipDeleteGraphics(g);
    cairo_surface_destroy(target);
  }
  GdipDisposeImage(bitmap);
  GpGraphics* none = nullptr;
  EXPECT_EQ(GdipCreateFromHDC(nullptr, &none), InvalidParameter);
}

struct Strings {
  Strings() {
    surface = gdi::CreateDibSurface(CAIRO_FORMAT_RGB24, 200, 60);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_destroy(cr);
    GdipCreateFontFamilyFromName(L"Segoe UI", nullptr, &family);
    GdipCreateFont(family, 16, FontStyleRegular, UnitPixel, &font);
    GdipCreateSolidFill(0xFF000000, &brush);
    GdipCreateStringFormat(0, 0, &format);
  }
  ~Strings() {
    GdipDeleteStringFormat(format);
    GdipDeleteBrush(brush);
    GdipDeleteFont(font);
    GdipDeleteFontFamily(family);
    cairo_surface_destroy(surface);
  }
  void Draw(const wchar_t* text, RectF r, GpMatrix* world = nullptr) {
    GpGraphics* g = nullptr;
    GdipCreateFromHDC(gdi::DCFromSurface(surface), &g);
    if (world) GdipSetWorldTransform(g, world);
    GdipDrawString(g, text, -1, font, &r, format, brush);
    GdipDeleteGraphics(g);
  }
  bool SameAs(Strings& other) {
    cairo_surface_flush(surface);
    cairo_surface_flush(other.surface);
    return memcmp(cairo_image_surface_get_data(surface), cairo_image_surface_get_data(other.surface),
                  size_t(cairo_image_surface_get_stride(surface)) * 60) == 0;
  }
  cairo_surface_t* surface;
  GpFontFamily* family = nullptr;
  GpFont* font = nullptr;
  GpSolidFill* brush = nullptr;
  GpStringFormat* format = nullptr;
};

int MeasuredWidth(const std::wstring& text) {
  LOGFONTW lf{};
  lf.lfHeight = -16;
  wcscpy(lf.lfFaceName, L"Segoe UI");
  HFONT font = CreateFontIndirectW(&lf);
  HDC dc = GetDC(nullptr);
  SelectObject(dc, font);
  RECT r{0, 0, 4000, 100};
  DrawTextW(dc, text.c_str(), -1, &r, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
  ReleaseDC(nullptr, dc);
  DeleteObject(font);
  return r.right;
}

TEST(Strings, EllipsisTrimmingCutsTheLastLineThatShows) {
  const std::wstring text = L"first words then a great many more words than fit";
  const int width = 150;
  std::wstring cut;
  for (size_t n = text.size(); n > 0 && cut.empty(); --n)
    if (MeasuredWidth(text.substr(0, n) + L"\u2026") <= width) cut = text.substr(0, n) + L"\u2026";
  ASSERT_FALSE(cut.empty());

  Strings trimmed, expected;
  GdipSetStringFormatTrimming(trimmed.format, StringTrimmingEllipsisCharacter);
  trimmed.Draw(text.c_str(), RectF{0, 0, float(width), 20});  // room for one line
  expected.Draw(cut.c_str(), RectF{0, 0, float(width), 20});
  EXPECT_TRUE(trimmed.SameAs(expected)) << std::string(cut.begin(), cut.end());

  Strings two, firstLine;
  GdipSetStringFormatTrimming(two.format, StringTrimmingEllipsisCharacter);
  two.Draw(L"short", RectF{0, 0, float(width), 40});
  firstLine.Draw(L"short", RectF{0, 0, float(width), 40});
  EXPECT_TRUE(two.SameAs(firstLine)) << "text that fits is not trimmed";
}

TEST(Strings, RightToLeftOnAMirroredDcReadsNormally) {
  Strings rtl, ltr;
  SetLayout(gdi::DCFromSurface(rtl.surface), LAYOUT_RTL);
  GdipSetStringFormatFlags(rtl.format, StringFormatFlagsDirectionRightToLeft);
  GpMatrix* mirror = nullptr;
  GdipCreateMatrix2(-1, 0, 0, 1, 200, 0, &mirror);
  rtl.Draw(L"Settings", RectF{0, 0, 200, 30}, mirror);
  GdipDeleteMatrix(mirror);
  GdipSetStringFormatAlign(ltr.format, StringAlignmentFar);
  ltr.Draw(L"Settings", RectF{0, 0, 200, 30});
  EXPECT_TRUE(rtl.SameAs(ltr)) << "right-aligned and not mirrored";
}

}  // namespace
}  // namespace win
