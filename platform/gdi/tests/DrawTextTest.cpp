#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/tests/PinnedFonts.h"

#include <pango/pangocairo.h>

namespace win {
namespace {

HFONT Font(LONG height, LONG weight = FW_NORMAL) {
  LOGFONTW lf{};
  lf.lfHeight = height;
  lf.lfWeight = weight;
  wcscpy(lf.lfFaceName, L"Segoe UI");
  return CreateFontIndirectW(&lf);
}

// A white RGB24 surface with its DC and a font selected.
struct Canvas {
  Canvas(int w, int h, HFONT f = nullptr) : font(f ? f : Font(-16)) {
    surface = gdi::CreateDibSurface(CAIRO_FORMAT_RGB24, w, h);
    dc = gdi::DCFromSurface(surface);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_destroy(cr);
    SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
  }
  ~Canvas() {
    cairo_surface_destroy(surface);
    DeleteObject(font);
  }
  int Draw(const wchar_t* text, RECT r, UINT format) { return DrawTextW(dc, text, -1, &r, format); }
  RECT Measure(const wchar_t* text, UINT format = 0, RECT r = {0, 0, 1000, 1000}) {
    DrawTextW(dc, text, -1, &r, format | DT_CALCRECT);
    return r;
  }
  bool Dark(int x, int y) {
    cairo_surface_flush(surface);
    const unsigned char* p =
        cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface) + x * 4;
    return p[1] < 128;
  }
  // The columns and rows that hold ink.
  RECT Ink() {
    RECT r{-1, -1, -1, -1};
    int w = cairo_image_surface_get_width(surface), h = cairo_image_surface_get_height(surface);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if (Dark(x, y)) {
          if (r.left < 0 || x < r.left) r.left = x;
          if (r.top < 0) r.top = y;
          r.right = std::max<LONG>(r.right, x + 1);
          r.bottom = y + 1;
        }
    return r;
  }
  bool SameAs(Canvas& other) {
    cairo_surface_flush(surface);
    cairo_surface_flush(other.surface);
    size_t bytes = size_t(cairo_image_surface_get_stride(surface)) * cairo_image_surface_get_height(surface);
    return memcmp(cairo_image_surface_get_data(surface), cairo_image_surface_get_data(other.surface),
                  bytes) == 0;
  }
  HFONT font;
  cairo_surface_t* surface;
  HDC dc;
};

// Pango's own logical extent of a text in DejaVu Sans at a pixel size, with whole-pixel
// metrics: what DT_CALCRECT must answer.
std::pair<int, int> PangoExtent(const char* text, double pixels, bool bold) {
  PangoFontMap* map = pango_cairo_font_map_new();
  PangoContext* context = pango_font_map_create_context(map);
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_ON);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  pango_cairo_context_set_font_options(context, options);
  PangoLayout* layout = pango_layout_new(context);
  PangoFontDescription* d = pango_font_description_from_string("DejaVu Sans");
  pango_font_description_set_absolute_size(d, pixels * PANGO_SCALE);
  if (bold) pango_font_description_set_weight(d, PANGO_WEIGHT_BOLD);
  pango_layout_set_font_description(layout, d);
  pango_layout_set_text(layout, text, -1);
  PangoRectangle logical;
  pango_layout_get_pixel_extents(layout, nullptr, &logical);
  pango_font_description_free(d);
  g_object_unref(layout);
  cairo_font_options_destroy(options);
  g_object_unref(context);
  g_object_unref(map);
  return {logical.width, logical.height};
}

TEST(DrawText, CalcRectAnswersPangosLogicalExtent) {
  struct Case {
    const wchar_t* text;
    const char* plain;  // the same text as Pango lays it out
    LONG height;
    bool bold;
  } cases[] = {
      {L"Hello", "Hello", -12, false},      {L"Hello, world", "Hello, world", -16, false},
      {L"Settings", "Settings", -20, true}, {L"&File", "File", -13, false},
      {L"R&&D", "R&D", -13, false},         {L"a\nbb", "a\nbb", -14, false},
  };
  for (const Case& c : cases) {
    Canvas canvas(10, 10, Font(c.height, c.bold ? FW_BOLD : FW_NORMAL));
    RECT r = canvas.Measure(c.text);
    auto [w, h] = PangoExtent(c.plain, -c.height, c.bold);
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.right, w) << c.plain;
    EXPECT_EQ(r.bottom, h) << c.plain;
    RECT moved = canvas.Measure(c.text, 0, RECT{7, 9, 1000, 1000});
    EXPECT_EQ(moved.right - moved.left, w) << "left and top stay where they were";
    EXPECT_EQ(moved.top, 9);
  }
}

TEST(DrawText, CalcRectWrapsAtWordsAndKeepsLongWordsWhole) {
  Canvas canvas(10, 10);
  RECT one = canvas.Measure(L"alpha", DT_SINGLELINE);
  RECT both = canvas.Measure(L"alpha beta", DT_SINGLELINE);
  RECT wrapped = canvas.Measure(L"alpha beta", DT_WORDBREAK, RECT{0, 0, one.right + 2, 1000});
  EXPECT_EQ(wrapped.bottom, 2 * one.bottom);
  EXPECT_LE(wrapped.right, one.right + 2);
  RECT single = canvas.Measure(L"alpha beta", DT_WORDBREAK | DT_SINGLELINE, RECT{0, 0, one.right + 2, 1000});
  EXPECT_EQ(single.right, both.right) << "a single line never wraps";
  RECT word = canvas.Measure(L"unbreakable", DT_WORDBREAK, RECT{0, 0, 5, 1000});
  EXPECT_EQ(word.bottom, one.bottom);
  EXPECT_GT(word.right, 5) << "the rectangle widens to the word";
  EXPECT_EQ(canvas.Measure(L"&File", DT_NOPREFIX).right, canvas.Measure(L"&&File").right);
}

TEST(DrawText, PlacesTheLineByTheAlignmentFlags) {
  struct Case {
    UINT format;
    bool rtl;
    bool left, right, middle;  // where the ink is: near the left edge, the right edge, centred
  } cases[] = {
      {DT_SINGLELINE, false, true, false, false},
      {DT_SINGLELINE | DT_RIGHT, false, false, true, false},
      {DT_SINGLELINE | DT_CENTER | DT_VCENTER, false, false, false, true},
      {DT_SINGLELINE, true, false, true, false},  // a mirrored DC starts at the right
      {DT_SINGLELINE | DT_RIGHT, true, true, false, false},
  };
  for (const Case& c : cases) {
    Canvas canvas(300, 60);
    if (c.rtl) SetLayout(canvas.dc, LAYOUT_RTL);
    int height = canvas.Draw(L"Menu", RECT{0, 0, 300, 60}, c.format);
    RECT ink = canvas.Ink();
    ASSERT_GE(ink.left, 0) << c.format;
    EXPECT_GT(height, 0);
    EXPECT_EQ(ink.left < 10, c.left) << c.format << " rtl " << c.rtl;
    EXPECT_EQ(ink.right > 290, c.right) << c.format << " rtl " << c.rtl;
    if (c.middle) {
      EXPECT_NEAR((ink.left + ink.right) / 2.0, 150, 3);
      EXPECT_NEAR((ink.top + ink.bottom) / 2.0, 30, 4);
    }
  }
}

TEST(DrawText, ClipsToTheRectangleUnlessNoClip) {
  for (UINT extra : {0u, DT_NOCLIP}) {
    Canvas canvas(300, 40);
    canvas.Draw(L"A long line of text", RECT{0, 0, 40, 40}, DT_SINGLELINE | extra);
    EXPECT_EQ(canvas.Ink().right > 40, extra == DT_NOCLIP);
  }
}

TEST(DrawText, EllipsisCutsTheLineToFitWithThreeDots) {
  const wchar_t* text = L"Hello wonderful world";
  for (UINT ellipsis : {DT_END_ELLIPSIS, DT_WORD_ELLIPSIS}) {
    Canvas measure(10, 10);
    const int width = 90;
    // The longest head that fits with "..." after it.
    std::wstring head, all = text;
    for (size_t n = all.size(); n > 0; --n) {
      std::wstring candidate = all.substr(0, n) + L"...";
      if (measure.Measure(candidate.c_str()).right <= width) {
        head = candidate;
        break;
      }
    }
    ASSERT_FALSE(head.empty());
    Canvas cut(200, 30), expected(200, 30);
    cut.Draw(text, RECT{0, 0, width, 30}, DT_SINGLELINE | ellipsis);
    expected.Draw(head.c_str(), RECT{0, 0, width, 30}, DT_SINGLELINE | DT_NOPREFIX);
    EXPECT_TRUE(cut.SameAs(expected)) << std::string(head.begin(), head.end());
  }
  Canvas fits(200, 30), plain(200, 30);
  fits.Draw(L"Hi", RECT{0, 0, 90, 30}, DT_SINGLELINE | DT_END_ELLIPSIS);
  plain.Draw(L"Hi", RECT{0, 0, 90, 30}, DT_SINGLELINE);
  EXPECT_TRUE(fits.SameAs(plain)) << "a line that fits is left alone";
}

TEST(DrawText, PrefixesUnderlineAndMeasureNothing) {
  Canvas marked(120, 30), plain(120, 30), literal(120, 30);
  marked.Draw(L"&File", RECT{0, 0, 120, 30}, DT_SINGLELINE);
  plain.Draw(L"File", RECT{0, 0, 120, 30}, DT_SINGLELINE);
  literal.Draw(L"&File", RECT{0, 0, 120, 30}, DT_SINGLELINE | DT_NOPREFIX);
  RECT m = marked.Ink(), p = plain.Ink();
  EXPECT_LE(m.left, p.left);
  EXPECT_NEAR(m.right, p.right, 2);
  EXPECT_GT(m.bottom, p.bottom) << "the underline below the F";
  EXPECT_GT(literal.Ink().right, p.right) << "the '&' itself is drawn";
}

TEST(DrawText, OpaqueModeFillsBehindTheLineAndBadCallsFail) {
  Canvas canvas(200, 30);
  SetBkMode(canvas.dc, OPAQUE);
  SetBkColor(canvas.dc, RGB(0, 0, 0));
  canvas.Draw(L"Text", RECT{0, 0, 200, 30}, DT_SINGLELINE);
  RECT size = canvas.Measure(L"Text");
  EXPECT_TRUE(canvas.Dark(1, 1));
  EXPECT_TRUE(canvas.Dark(size.right - 1, size.bottom - 1));
  EXPECT_FALSE(canvas.Dark(size.right + 2, 1));

  RECT r{0, 0, 10, 10};
  EXPECT_EQ(DrawTextW(nullptr, L"x", -1, &r, 0), 0);
  EXPECT_EQ(DrawTextW(canvas.dc, nullptr, -1, &r, 0), 0);
  EXPECT_EQ(DrawTextW(canvas.dc, L"x", -2, &r, 0), 0);
  EXPECT_EQ(DrawTextW(canvas.dc, L"x", -1, nullptr, 0), 0);
  EXPECT_GT(DrawTextW(canvas.dc, L"xyz", 1, &r, DT_CALCRECT), 0);
}

}  // namespace
}  // namespace win
