// What a frame shows is what its tree drew: the presented pixels equal the drawing
// context's surface bytes, for a layered frame, an ordinary one and a filtered present.
#include <gtest/gtest.h>

#include <cstring>

#include "TreeTestSupport.h"
#include "platform/win/WinTest.h"

namespace {

using namespace tree_test;

// Translucent and opaque areas, so premultiplied alpha shows.
void Paint(SDC* dc) {
  cairo_t* cr = dc->GetCore()->GetContext();
  cairo_save(cr);
  cairo_pattern_t* gradient = cairo_pattern_create_linear(0, 0, 64, 48);
  cairo_pattern_add_color_stop_rgba(gradient, 0, 1, 0, 0, 0.25);
  cairo_pattern_add_color_stop_rgba(gradient, 1, 0, 0.5, 1, 1);
  cairo_set_source(cr, gradient);
  cairo_rectangle(cr, 0, 0, 64, 40);
  cairo_fill(cr);
  cairo_pattern_destroy(gradient);
  cairo_restore(cr);
}

std::vector<uint32_t> SurfaceBytes(SDC* dc) {
  cairo_surface_t* surface = dc->GetCore()->GetSurface();
  cairo_surface_flush(surface);
  const int w = cairo_image_surface_get_width(surface), h = cairo_image_surface_get_height(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  std::vector<uint32_t> out(size_t(w) * h);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  for (int y = 0; y < h; ++y) std::memcpy(&out[size_t(y) * w], data + y * stride, size_t(w) * 4);
  return out;
}

class PresentTest : public ::testing::TestWithParam<bool> {};

TEST_P(PresentTest, TheFrameShowsTheSurfaceBytes) {
  const bool layered = GetParam();
  SDispatcher dispatcher;
  std::vector<std::string> log;
  Node root(&log, "root");
  TestFrame frame(1.0, layered);
  ASSERT_TRUE(frame.Make(RECT{20, 30, 84, 78}));
  frame.ShowWindow(SW_SHOW);
  ASSERT_EQ(1, root.CreateRoot(L"root", &frame.agent));
  frame.agent.OnSize(0, 64, 48);
  root.onRender = Paint;
  root.Invalidate();
  dispatcher.RedrawDirty();
  SDC* dc = frame.agent.GetDrawingContext();
  const std::vector<uint32_t> drawn = SurfaceBytes(dc);
  Pixels shown = test::WindowPixels(frame);
  ASSERT_EQ(64, shown.width);
  ASSERT_EQ(48, shown.height);
  if (layered) {
    EXPECT_EQ(drawn, shown.data);
    EXPECT_EQ(0u, shown.At(10, 45) >> 24) << "cleared to transparent below the painted band";
  } else {
    // An ordinary window has no alpha of its own: the colours are what it shows.
    ASSERT_EQ(drawn.size(), shown.data.size());
    for (size_t i = 0; i < drawn.size(); ++i) ASSERT_EQ(drawn[i] & 0xFFFFFF, shown.data[i] & 0xFFFFFF) << i;
  }
  RECT at{};
  frame.GetWindowRect(&at);
  EXPECT_EQ(20, at.left) << "presenting keeps the frame where it is";
  EXPECT_EQ(30, at.top);

  // Filtered: the frame's hook sees a copy, and the copy is what shows.
  frame.agent.SetFilterMode(1);
  root.Invalidate();
  dispatcher.RedrawDirty();
  ASSERT_EQ(1u, frame.filtered.size());
  EXPECT_NE(dc, frame.filtered[0]);
  if (layered) {
    EXPECT_EQ(drawn, test::WindowPixels(frame).data);
  }
}

INSTANTIATE_TEST_SUITE_P(Frames, PresentTest, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Layered" : "Opaque"; });

TEST(PresentWithoutWindowTest, AContextWithoutAnOwnerPresentsNothing) {
  SDC dc(nullptr, 0);
  dc.CreateSurface(4, 4, SRenderingCore::kAlpha);
  dc.Present(0, 1);  // nothing to show it in, and no crash
  TestFrame frame;
  SDC unmade(&frame, 0);
  unmade.CreateSurface(4, 4, SRenderingCore::kAlpha);
  unmade.Present(0, 0);  // the frame has no window yet
  SUCCEED();
}

}  // namespace
