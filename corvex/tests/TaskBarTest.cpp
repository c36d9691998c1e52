// Where the taskbar is, from what the desktop's panels leave of the monitor.
#include <gtest/gtest.h>

#include "corvex/SUtil.h"

namespace {

bool Same(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

TEST(TaskBarTest, TheWidestBandTakenFromAnEdgeIsTheTaskbar) {
  const RECT monitor{0, 0, 1920, 1080};
  const struct {
    const char* what;
    RECT work;
    UINT edge;
    RECT taskbar;
  } cases[] = {
      {"bottom panel", {0, 0, 1920, 1040}, 3, {0, 1040, 1920, 1080}},
      {"left dock", {64, 0, 1920, 1080}, 0, {0, 0, 64, 1080}},
      {"top bar", {0, 27, 1920, 1080}, 1, {0, 0, 1920, 27}},
      {"right dock", {0, 0, 1860, 1080}, 2, {1860, 0, 1920, 1080}},
      // A thin top bar and a wider dock on the left: the dock.
      {"top bar and left dock", {70, 27, 1920, 1080}, 0, {0, 0, 70, 1080}},
      // No panel: an empty band along the bottom, so that beside it means the bottom corner.
      {"no panel", {0, 0, 1920, 1080}, 3, {0, 1080, 1920, 1080}},
  };
  for (const auto& c : cases) {
    const TaskBarInfo info = SUtil::TaskBarFromWorkArea(monitor, c.work);
    EXPECT_EQ(c.edge, info.appBar.uEdge) << c.what;
    EXPECT_TRUE(Same(c.taskbar, info.rect)) << c.what;
    EXPECT_TRUE(Same(c.taskbar, info.appBar.rc)) << c.what;
    EXPECT_EQ(sizeof(info.appBar), info.appBar.cbSize) << c.what;
  }
}

}  // namespace
