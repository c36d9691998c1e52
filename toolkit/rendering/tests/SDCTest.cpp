#include "toolkit/rendering/SDC.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/text/Convert.h"
#include "platform/text/DebugOutput.h"
#include "toolkit/rendering/SFont.h"
#include "toolkit/rendering/SImage.h"
#include "toolkit/rendering/tests/Pixels.h"

namespace {

using kelda_test::Alpha;
using kelda_test::Blue;
using kelda_test::Green;
using kelda_test::PixelAt;
using kelda_test::Red;

bool Near(double a, double b) { return std::abs(a - b) < 1e-3; }

cairo_surface_t* SurfaceOf(SDC& dc) { return dc.GetCore()->GetSurface(); }

// Columns holding a pixel darker than mid grey, within rows [top, bottom).
std::pair<int, int> InkColumns(SDC& dc, int top, int bottom) {
  int first = -1, last = -1;
  for (int x = 0; x < dc.GetCore()->GetWidth(); ++x)
    for (int y = top; y < bottom; ++y)
      if (Green(PixelAt(SurfaceOf(dc), x, y)) < 128) {
        if (first < 0) first = x;
        last = x;
        break;
      }
  return {first, last};
}

TEST(SDC, MapsLogicalToDevicePixelsBothWays) {
  struct Case {
    int rightToLeft;
    SRect expected;
  } cases[] = {{0, {15, 30, 75, 45}}, {1, {105, 30, 165, 45}}};
  for (const Case& c : cases) {
    SDC dc(nullptr, 1);
    dc.SetScale(1.5);
    dc.SetRightToLeft(c.rightToLeft);
    dc.SetOrigin(SRect(10, 20, 110, 70));
    SRect r(0, 0, 40, 10);
    dc.ToDeviceRect(r);
    EXPECT_TRUE(Near(r.left, c.expected.left) && Near(r.top, c.expected.top) &&
                Near(r.right, c.expected.right) && Near(r.bottom, c.expected.bottom))
        << "rtl " << c.rightToLeft << ": " << r.left << "," << r.top << "," << r.right << "," << r.bottom;
    SRect at = dc.ToDeviceRectAt(SPoint(0, 0), SPoint(60, 15));
    EXPECT_TRUE(Near(at.left, c.expected.left) && Near(at.right, c.expected.right));
  }
}

TEST(SDC, ResizeSnapsOutwardToWholePixels) {
  SDC dc(nullptr, 1);
  dc.SetScale(1.5);
  SRect wanted(0, 0, 100.5, 33);
  dc.Resize(&wanted, 1);
  EXPECT_EQ(dc.GetCore()->GetWidth(), 151);
  EXPECT_EQ(dc.GetCore()->GetHeight(), 50);
  EXPECT_EQ(dc.IsOpaque(), 0);
  EXPECT_TRUE(Near(dc.GetRect().right, 100.667) && Near(dc.GetRect().bottom, 33.333));
  EXPECT_TRUE(Near(dc.GetMargin().right, 0.1667) && Near(dc.GetMargin().bottom, 0.3333));
  EXPECT_TRUE(Near(dc.GetMargin().left, 0) && Near(dc.GetMargin().top, 0));
}

class SDCText : public ::testing::Test {
 protected:
  void SetUp() override { font = SFont::Create(L"Segoe UI", -16, 400, 0); }
  // A white (or grey) opaque context of a device size at a scale.
  std::unique_ptr<SDC> Context(int width, int height, double scale = 1.0, unsigned background = 0xFFFFFF) {
    auto dc = std::make_unique<SDC>(nullptr, 1);
    dc->SetScale(scale);
    dc->CreateSurface(width, height, 0);
    dc->GetCore()->DrawRoundRect(0, 0, width, height, background, 0, 0);
    return dc;
  }
  std::shared_ptr<SFont> font;
};

TEST_F(SDCText, RectanglesOver4000UnitsAreNotDrawn) {
  for (double width : {4000.0, 4000.5}) {
    auto dc = Context(4002, 24);
    dc->DrawText(L"Wide", SRect(0, 0, width, 20), win::DT_SINGLELINE, font.get(), 0, 0, 0xFFFFFF, 0, 0);
    auto [first, last] = InkColumns(*dc, 0, 24);
    EXPECT_EQ(first >= 0, width == 4000.0) << width;
  }
}

TEST_F(SDCText, ARectangleThatSnapsToNoPixelsDrawsNothing) {
  std::vector<std::wstring> debug;
  win::test::SetDebugOutputSink([&](const std::wstring& line) { debug.push_back(line); });
  auto dc = Context(40, 20);
  dc->DrawText(L"x", SRect(0.2, 0, 0.9, 15), win::DT_SINGLELINE, font.get(), 0, 0, 0xFFFFFF, 0, 0);
  win::test::SetDebugOutputSink({});
  EXPECT_TRUE(debug.empty()) << "no surface of no size was made";
  EXPECT_EQ(InkColumns(*dc, 0, 20).first, -1);
}

TEST_F(SDCText, ShadowContrastsWithTheTextColour) {
  struct Case {
    unsigned colour;
    int shadow;
    bool black, white;  // pure black or pure white pixels besides the text's own colour
  } cases[] = {
      {0xFFFFFF, 1, true, true},   // white text, black shadow
      {0xFFFFFF, 0, false, true},  // white text alone
      {0x0000FF, 1, false, true},  // red text, white shadow
      {0x0000FF, 0, false, false},
  };
  for (const Case& c : cases) {
    auto dc = Context(80, 40, 1.0, 0x808080);
    dc->DrawText(L"HI", SRect(0, 0, 80, 40), win::DT_SINGLELINE, font.get(), c.colour, 1, 0, c.shadow, 0);
    bool black = false, white = false;
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 80; ++x) {
        uint32_t p = PixelAt(SurfaceOf(*dc), x, y);
        black |= Red(p) < 16 && Green(p) < 16 && Blue(p) < 16;
        white |= Red(p) > 240 && Green(p) > 240 && Blue(p) > 240;
      }
    EXPECT_EQ(black, c.black) << std::hex << c.colour << " shadow " << c.shadow;
    EXPECT_EQ(white, c.white) << std::hex << c.colour << " shadow " << c.shadow;
  }
}

TEST_F(SDCText, RightToLeftContextsMirrorTheText) {
  for (int rtl : {0, 1}) {
    auto dc = Context(300, 30);
    dc->SetRightToLeft(rtl);
    dc->SetOrigin(SRect(0, 0, 300, 30));
    dc->DrawText(L"Menu", SRect(0, 0, 200, 30), win::DT_SINGLELINE, font.get(), 0, 0, 0xFFFFFF, 0, 0);
    auto [first, last] = InkColumns(*dc, 0, 30);
    ASSERT_GE(first, 0);
    if (rtl) {
      // The logical box (0, 0, 200) lies at device 100..300 and the text starts at its right.
      EXPECT_GT(first, 220);
      EXPECT_GE(last, 280);
    } else {
      EXPECT_LT(first, 5);
      EXPECT_LT(last, 80);
    }
  }
}

TEST_F(SDCText, TheSharedSurfaceServesOnlyTextThatFitsIt) {
  auto small = Context(100, 30, 1.0);  // makes the shared surface at 500 x 50
  small->DrawText(L"a", SRect(0, 0, 50, 20), win::DT_SINGLELINE, font.get(), 0, 0, 0xFFFFFF, 0, 0);
  // At scale 2 this box is 960 x 50 device pixels: within 2 x 500 by 2 x 50, but not within
  // the shared surface, so it gets a surface of its own and is drawn whole.
  auto large = Context(1000, 60, 2.0);
  std::wstring text(40, L'W');
  large->DrawText(text, SRect(0, 0, 480, 25), win::DT_SINGLELINE, font.get(), 0, 0, 0xFFFFFF, 0, 0);
  auto [first, last] = InkColumns(*large, 0, 50);
  EXPECT_GT(last, 600);
}

cairo_surface_t* SolidPicture(int size, double r, double g, double b) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
  cairo_t* cr = cairo_create(s);
  cairo_set_source_rgb(cr, r, g, b);
  cairo_paint(cr);
  cairo_destroy(cr);
  return s;
}

TEST(SDCImage, HighResolutionPicturesDrawAtTheirLogicalSize) {
  std::string path = std::string(getenv("TMPDIR")) + "/red40.png";
  cairo_surface_t* png = SolidPicture(40, 1, 0, 0);
  ASSERT_EQ(cairo_surface_write_to_png(png, path.c_str()), CAIRO_STATUS_SUCCESS);
  cairo_surface_destroy(png);

  struct Case {
    double imageScale, uiScale;
    int drawn;  // device pixels on a side
  } cases[] = {{2.0, 1.5, 30}, {1.0, 1.0, 40}, {2.0, 2.0, 40}, {1.0, 1.5, 60}};
  for (const Case& c : cases) {
    auto image = SImage::FromFile(SSkinPath{c.imageScale, win::Utf8ToWide(path)});
    ASSERT_NE(image, nullptr);
    SDC dc(nullptr, 0);
    dc.SetScale(c.uiScale);
    dc.CreateSurface(80, 80, 1);
    EXPECT_EQ(dc.DrawImage(image.get(), nullptr, nullptr, 0, 0), win::Ok);
    cairo_surface_t* s = SurfaceOf(dc);
    EXPECT_EQ(PixelAt(s, c.drawn - 2, c.drawn - 2), 0xFFFF0000u) << c.imageScale << " at " << c.uiScale;
    EXPECT_EQ(Alpha(PixelAt(s, c.drawn + 1, c.drawn + 1)), 0) << c.imageScale << " at " << c.uiScale;
  }
}

TEST(SDCImage, RoundImagesAreClippedToACircle) {
  cairo_surface_t* pixels = SolidPicture(40, 0, 0, 1);
  std::string path = std::string(getenv("TMPDIR")) + "/blue40.png";
  ASSERT_EQ(cairo_surface_write_to_png(pixels, path.c_str()), CAIRO_STATUS_SUCCESS);
  cairo_surface_destroy(pixels);
  auto image = SImage::FromFile(SSkinPath{1.0, win::Utf8ToWide(path)});
  ASSERT_NE(image, nullptr);
  SDC dc(nullptr, 0);
  dc.CreateSurface(40, 40, 1);
  SSize size(40, 40);
  dc.DrawImageRound(image.get(), nullptr, &size, -1.0);
  EXPECT_EQ(PixelAt(SurfaceOf(dc), 20, 20), 0xFF0000FFu);
  EXPECT_EQ(Alpha(PixelAt(SurfaceOf(dc), 2, 2)), 0);
}

}  // namespace
