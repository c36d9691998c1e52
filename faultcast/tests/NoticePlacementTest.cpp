// The error reporter's window: where the notice goes beside the taskbar, and how wide the
// window is for the archive's path.
#include <gtest/gtest.h>

#include "faultcast/SMainDialogFrame.h"
#include "toolkit/rendering/SFont.h"
#include "toolkit/rendering/TextLayout.h"

namespace {

TaskBarInfo TaskBar(RECT rect, UINT edge) {
  TaskBarInfo info;
  info.rect = rect;
  info.appBar.uEdge = edge;
  info.appBar.rc = rect;
  return info;
}

TEST(NoticePlacementTest, TwentyFromTheTaskbarOnEachEdge) {
  const int w = 446, h = 120;
  const struct {
    const char* what;
    TaskBarInfo taskbar;
    bool rightToLeft;
    POINT at;
  } cases[] = {
      {"left", TaskBar({0, 0, 60, 1080}, 0), false, {60 + 20, 1080 - h - 20}},
      {"top", TaskBar({0, 0, 1920, 40}, 1), false, {1920 - w - 20, 40 + 20}},
      {"top, right to left", TaskBar({0, 0, 1920, 40}, 1), true, {20, 40 + 20}},
      // The notice's right edge 20 left of the taskbar, its bottom 20 above the taskbar's.
      {"right", TaskBar({1860, 0, 1920, 1080}, 2), false, {1860 - w - 20, 1080 - h - 20}},
      {"bottom", TaskBar({0, 1040, 1920, 1080}, 3), false, {1920 - w - 20, 1040 - h - 20}},
      {"bottom, right to left", TaskBar({0, 1040, 1920, 1080}, 3), true, {20, 1040 - h - 20}},
      {"unknown edge", TaskBar({0, 1040, 1920, 1080}, 7), false, {0, 0}},
  };
  for (const auto& c : cases) {
    const POINT at = SMainDialogFrame::NoticePosition(c.taskbar, w, h, c.rightToLeft);
    EXPECT_EQ(c.at.x, at.x) << c.what;
    EXPECT_EQ(c.at.y, at.y) << c.what;
  }
}

TEST(NoticePlacementTest, TheWindowGrowsForALongPath) {
  const std::shared_ptr<SFont> font = SFont::Create(L"Segoe UI", -14, 400, 0);
  const SSize small = SMainDialogFrame::WindowSize(CString(L"/home/a/Desktop/MorvaneKeldaLog_2024-03-05_14-07-09.zip"),
                                                   font.get());
  EXPECT_EQ(500, small.width);
  EXPECT_EQ(300, small.height);
  const CString deep(L"/home/a-rather-long-user-name/with/a/desktop/folder/far/below/its/home/Desktop/"
                     L"MorvaneKeldaLog_2024-03-05_14-07-09.zip");
  const SRect box(0, 0, 1000, 1000);
  const int pathWidth = int(MeasureText(deep.str(), &box, 0, font.get(), 0).Width());
  ASSERT_GT(pathWidth, 452);
  const SSize wide = SMainDialogFrame::WindowSize(deep, font.get());
  EXPECT_EQ(pathWidth + 48, wide.width);
  EXPECT_EQ(300, wide.height);
}

}  // namespace
