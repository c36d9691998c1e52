#include "toolkit/rendering/SRenderingCore.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/text/DebugOutput.h"
#include "toolkit/rendering/tests/Pixels.h"

namespace {

using kelda_test::Alpha;
using kelda_test::Blue;
using kelda_test::Green;
using kelda_test::PixelAt;
using kelda_test::Red;

constexpr unsigned kRed = 0x000000FF, kGreen = 0x0000FF00, kBlue = 0x00FF0000, kWhite = 0x00FFFFFF,
                   kBlack = 0;

uint32_t At(SRenderingCore& core, int x, int y) { return PixelAt(core.GetSurface(), x, y); }

TEST(SRenderingCore, ColourTransparencyByteDecidesReplaceOrBlend) {
  struct Case {
    unsigned colour;
    uint8_t alpha, red;
  } cases[] = {
      {0x000000FF, 255, 255},  // opaque: the pixel is replaced, alpha included
      {0x800000FF, 127, 127},  // top byte 0x80: alpha 1 - 128/255 over a transparent pixel
      {0xFF0000FF, 0, 0},      // fully transparent: nothing shows
  };
  for (const Case& c : cases) {
    SRenderingCore core(SRenderingCore::kAlpha, 4, 4);
    core.DrawRoundRect(0, 0, 4, 4, c.colour, 0.0, 0.0);
    uint32_t p = At(core, 1, 1);
    EXPECT_NEAR(Alpha(p), c.alpha, 1) << std::hex << c.colour;
    EXPECT_NEAR(Red(p), c.red, 1) << std::hex << c.colour;
  }
  // An opaque colour over a half-transparent pixel still gives an opaque one.
  SRenderingCore core(SRenderingCore::kAlpha, 4, 4);
  core.DrawRoundRect(0, 0, 4, 4, 0x80FF0000, 0.0, 0.0);
  core.DrawRoundRect(0, 0, 4, 4, kGreen, 0.0, 0.0);
  EXPECT_EQ(At(core, 2, 2), 0xFF00FF00u);
}

TEST(SRenderingCore, SurfaceDrawsHonourAlphaAndTheRememberedClip) {
  SRenderingCore source(SRenderingCore::kAlpha, 10, 10);
  source.DrawRoundRect(0, 0, 10, 10, kRed, 0, 0);

  SRenderingCore dest(SRenderingCore::kAlpha, 40, 40);
  dest.DrawRoundRect(0, 0, 40, 40, kBlue, 0, 0);
  dest.DrawSurfaceRect(&source, 0, 0, 10, 10, 0, 0, 0, 0.0);  // alpha 0: still unchanged
  EXPECT_EQ(At(dest, 5, 5), 0xFF0000FFu);
  dest.DrawSurfaceRect(&source, 0, 0, 10, 10, 0, 0, 0, 1.0);
  EXPECT_EQ(At(dest, 5, 5), 0xFFFF0000u);

  dest.SetClip(20, 20, 10, 10);
  dest.DrawSurfaceRect(&source, 0, 20, 10, 10, 0, 0, 0, 1.0);  // wholly outside the clip
  EXPECT_EQ(At(dest, 5, 25), 0xFF0000FFu);
  dest.DrawRoundRect(0, 0, 40, 40, kGreen, 0, 0);  // the clip is still in force
  EXPECT_EQ(At(dest, 25, 25), 0xFF00FF00u);
  EXPECT_EQ(At(dest, 5, 5), 0xFFFF0000u);
  dest.DrawSurfaceRect(&source, 15, 15, 10, 10, 0, 0, 0, 1.0);  // cut by the clip, then the clip again
  EXPECT_EQ(At(dest, 22, 22), 0xFFFF0000u);
  EXPECT_EQ(At(dest, 17, 17), 0xFF0000FFu) << "outside the clip: untouched";
  dest.DrawRoundRect(0, 0, 40, 40, kBlue, 0, 0);
  EXPECT_EQ(At(dest, 22, 22), 0xFF0000FFu);
  EXPECT_EQ(At(dest, 5, 5), 0xFFFF0000u) << "the clip came back after the self-clipping draw";
  dest.ResetClip();
  dest.DrawRoundRect(0, 0, 40, 40, kBlue, 0, 0);
  EXPECT_EQ(At(dest, 5, 5), 0xFF0000FFu);
}

TEST(SRenderingCore, FitFillsTheRestByPadOrRepeat) {
  SRenderingCore source(SRenderingCore::kAlpha, 100, 50);
  source.DrawRoundRect(0, 0, 100, 49, kRed, 0, 0);
  source.DrawRoundRect(0, 49, 100, 1, kGreen, 0, 0);  // the bottom row
  for (int pad : {1, 0}) {
    SRenderingCore dest(SRenderingCore::kAlpha, 200, 200);
    dest.DrawSurfaceFit(&source, 0, 0, 200, 200, 100, 50, 0, pad);
    EXPECT_EQ(At(dest, 50, 50), 0xFFFF0000u);
    EXPECT_EQ(At(dest, 50, 99), 0xFF00FF00u);
    EXPECT_EQ(At(dest, 50, 150), pad ? 0xFF00FF00u : 0xFFFF0000u) << "pad " << pad;
  }
}

TEST(SRenderingCore, ScaledCircleUsesTheSmallerSideInSourcePixels) {
  SRenderingCore source(SRenderingCore::kAlpha, 20, 20);
  source.DrawRoundRect(0, 0, 20, 20, kRed, 0, 0);
  SRenderingCore dest(SRenderingCore::kAlpha, 40, 40);
  dest.DrawSurfaceScaled(&source, 0, 0, 40, 40, 20, 20, 0, 0, 1, 1.0, -1.0);
  EXPECT_EQ(At(dest, 20, 20), 0xFFFF0000u);
  EXPECT_EQ(At(dest, 20, 2), 0xFFFF0000u) << "18 device pixels from the centre";
  EXPECT_EQ(Alpha(At(dest, 3, 3)), 0) << "a corner lies outside a radius of 20 device pixels";
}

TEST(SRenderingCore, ShapesGradientsAndMirroring) {
  SRenderingCore core(SRenderingCore::kAlpha, 300, 60);
  core.FillGradient(0, 0, 20, 50, kWhite, kBlack, 1, 0);
  EXPECT_LT(Red(At(core, 10, 0)), 8) << "colour2 at the top";
  EXPECT_GT(Red(At(core, 10, 49)), 247) << "colour1 at the bottom";

  core.DrawRoundRect(40, 10, 20, 20, kRed, 0.0, 0.0);
  EXPECT_EQ(At(core, 50, 20), 0xFFFF0000u) << "line width 0 fills";
  core.DrawRoundRect(80, 10, 20, 20, kGreen, 1.0, 0.0);
  EXPECT_EQ(Alpha(At(core, 90, 20)), 0) << "line width 1 strokes the outline only";
  EXPECT_GT(Green(At(core, 80, 20)), 100);

  core.ClearRect(0, 0, 300, 60);
  core.MirrorHorizontally();
  core.DrawRoundRect(0, 0, 10, 10, kBlue, 0, 0);
  EXPECT_EQ(Alpha(At(core, 0, 5)), 0);
  EXPECT_EQ(At(core, 290, 5), 0xFF0000FFu);
  EXPECT_EQ(At(core, 299, 5), 0xFF0000FFu);
  EXPECT_EQ(Alpha(At(core, 289, 5)), 0);
}

TEST(SRenderingCore, CopyReplacesAlphaAndGroupsCompose) {
  SRenderingCore source(SRenderingCore::kAlpha, 10, 10);
  source.DrawRoundRect(5, 5, 5, 5, 0x800000FF, 0, 0);
  SRenderingCore dest(SRenderingCore::kAlpha, 10, 10);
  dest.DrawRoundRect(0, 0, 10, 10, kGreen, 0, 0);
  dest.CopySurfaceRect(&source, 0, 0, 5, 5, 5, 5);
  EXPECT_EQ(At(dest, 2, 2), At(source, 7, 7)) << "alpha included";
  EXPECT_EQ(At(dest, 7, 7), 0xFF00FF00u);

  dest.PushGroup();
  dest.DrawRoundRect(0, 0, 10, 10, kBlue, 0, 0);
  EXPECT_EQ(At(dest, 7, 7), 0xFF00FF00u) << "not shown before the group is popped";
  dest.PopGroup();
  EXPECT_EQ(At(dest, 7, 7), 0xFF0000FFu);
}

TEST(SRenderingCore, ViewsShareThePixelsAndHaveNoDc) {
  std::vector<std::wstring> debug;
  win::test::SetDebugOutputSink([&](const std::wstring& line) { debug.push_back(line); });
  SRenderingCore whole(SRenderingCore::kOpaque, 20, 20);
  EXPECT_NE(whole.GetHDC(), nullptr);
  SRenderingCore view(&whole, 10, 10, 5.7, 5.2);
  EXPECT_EQ(view.GetWidth(), 5);
  EXPECT_EQ(view.GetHeight(), 5);
  view.DrawRoundRect(0, 0, 5, 5, kRed, 0, 0);
  EXPECT_EQ(At(whole, 12, 12) & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(view.GetHDC(), nullptr);
  win::test::SetDebugOutputSink({});
  ASSERT_EQ(debug.size(), 1u);
  EXPECT_EQ(debug[0], L"SRenderingCore::GetHDC ## hDC is NULL");
}

TEST(SRenderingCore, AFailedSurfaceIsReportedAndDrawsNothing) {
  std::vector<std::wstring> debug;
  win::test::SetDebugOutputSink([&](const std::wstring& line) { debug.push_back(line); });
  SRenderingCore bad(SRenderingCore::kAlpha, 0, 7);
  bad.DrawRoundRect(0, 0, 4, 4, kRed, 0, 0);
  EXPECT_EQ(bad.GetHDC(), nullptr);
  win::test::SetDebugOutputSink({});
  ASSERT_GE(debug.size(), 1u);
  EXPECT_NE(debug[0].find(L"----SRenderingCore constructor #2: cairo_create is Fail (return: "),
            std::wstring::npos);
  EXPECT_NE(debug[0].find(L"width: 0, height: 7)----"), std::wstring::npos);
}

}  // namespace
