// Panels and tool tips without a display: a panel's background and its children, the tool
// tip's show delay and display time on the window layer's fake clock, its window's size at a
// UI scale of 1.5, the panel the "DefaultTooltip" contents share, and contents that go while
// the tool-tip window has them.
#include <cairo.h>
#include <gtest/gtest.h>

#include <memory>

#include "FramesTestSupport.h"
#include "platform/input/InputTest.h"
#include "platform/sync/Clock.h"
#include "platform/win/WinTest.h"
#include "toolkit/controls/SPanel.h"
#include "toolkit/popups/SToolTipContent.h"
#include "toolkit/popups/SToolTipWindow.h"
#include "toolkit/rendering/SDC.h"
#include "toolkit/rendering/SDisplayValues.h"
#include "toolkit/rendering/SFont.h"

namespace {

using namespace frames_test;

uint32_t PixelAt(SDC* dc, int x, int y) {
  cairo_surface_t* s = dc->GetCore()->GetSurface();
  cairo_surface_flush(s);
  const unsigned char* data = cairo_image_surface_get_data(s);
  return *reinterpret_cast<const uint32_t*>(data + y * cairo_image_surface_get_stride(s) + x * 4);
}

SPanel* MakePanel(std::unique_ptr<SPanel>& holder, const wchar_t* name, SWindowBase* parent, SMargin margin,
                  SSize size, unsigned colour) {
  holder = std::make_unique<SPanel>();
  holder->backgroundColour = colour;
  holder->Create(name, parent, &margin, size, 1, 0);
  return holder.get();
}

TEST(PanelTest, AnInvisibleBackgroundDrawsNothingWhileTheChildrenDraw) {
  SDispatcher dispatcher;
  SetDisplayValuesFromDpi(96, 96);
  // Toolkit colours: red in the lowest byte, transparency in the top one.
  constexpr unsigned kBlue = 0x00FF0000, kGreen = 0x0000FF00;
  struct Case {
    const char* what;
    unsigned colour;
    uint32_t seen;  // surface pixel (premultiplied ARGB) inside the panel, outside its child
  } cases[] = {
      {"transparency 0xFF", 0xFF0000FF, 0xFF0000FF},  // the root's blue shows through
      {"opaque", 0x000000FF, 0xFFFF0000},             // the panel's red
  };
  for (const Case& c : cases) {
    RootedFrame<SPanel> frame(nullptr);
    frame.opaque = 0;
    frame.root.backgroundColour = kBlue;
    ASSERT_TRUE(frame.Make(SRect(0, 0, 200, 200)));
    frame.ShowWindow(SW_SHOW);
    std::unique_ptr<SPanel> panel, child;
    MakePanel(panel, L"panel", &frame.root, {10, 10, -1, -1}, {100, 100}, c.colour);
    MakePanel(child, L"child", panel.get(), {50, 50, -1, -1}, {20, 20}, kGreen);
    frame.root.Redraw();
    SDC* dc = frame.agent.GetDrawingContext();
    EXPECT_EQ(c.seen, PixelAt(dc, 20, 20)) << c.what;
    EXPECT_EQ(0xFF00FF00u, PixelAt(dc, 65, 65)) << c.what << ": the child draws";
    EXPECT_EQ(0xFF0000FFu, PixelAt(dc, 150, 150)) << c.what << ": outside the panel";
  }
}

class ToolTipTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::UseFakeClock(clock);
    test::ResetInput();
    test::SetMonitors("0,0,1920,1080");
    SetDisplayValuesFromDpi(96, 96);
    const SFontEntry fonts[] = {{0, -12, 0}};
    SFontTable::Initialize(L"en-US", 1, fonts);
    frame.opaque = 0;
    ASSERT_TRUE(frame.Make(SRect(100, 100, 500, 400)));
    frame.ShowWindow(SW_SHOW);
  }
  void TearDown() override {
    nodes.clear();
    test::UseRealClock();
    test::ResetInput();
  }
  SWindowBase* Node(const wchar_t* name, SMargin margin) {
    nodes.push_back(std::make_unique<SWindowBase>());
    nodes.back()->Create(name, &frame.root, &margin, SSize(100, 50), 1, 0);
    return nodes.back().get();
  }
  void Advance(uint64_t ms) {
    clock.Advance(ms);
    Pump();
  }
  static bool TipShows() {
    SToolTipWindow* tip = SToolTipWindow::Existing();
    return tip && tip->IsWindowVisible();
  }

  test::FakeClock clock{1000};
  SDispatcher dispatcher;
  RootedFrame<SWindowBase> frame{nullptr};
  std::vector<std::unique_ptr<SWindowBase>> nodes;
};

TEST_F(ToolTipTest, TheDefaultTipShowsAfterItsDelayBesideTheCursorAndGoesAfter200Seconds) {
  SWindowBase* node = Node(L"node", {10, 10, -1, -1});
  SetDefaultToolTip(node, L"Probe", 1);
  test::MouseMove({130, 130});
  Pump();
  SToolTipWindow* tip = SToolTipWindow::Existing();
  ASSERT_NE(nullptr, tip) << "the first show request makes the window";
  ASSERT_NE(nullptr, tip->GetCurrentPanel());
  EXPECT_EQ(node->GetToolTip(), tip->GetCurrentPanel()->content);

  Advance(499);
  EXPECT_FALSE(TipShows()) << "before the delay";
  Advance(1);
  EXPECT_FALSE(TipShows()) << "placed, shown 10 ms later";
  Advance(10);
  ASSERT_TRUE(TipShows());
  RECT shown{};
  tip->GetWindowRect(&shown);
  EXPECT_EQ(133, shown.left) << "3 right of the cursor at scale 1";
  EXPECT_EQ(145, shown.top) << "15 below it";

  Advance(199999);
  EXPECT_TRUE(TipShows()) << "a millisecond before the display time ends";
  Advance(1);
  EXPECT_FALSE(TipShows());
  EXPECT_EQ(nullptr, tip->GetCurrentPanel());
}

// The rectangle the panel works out is in screen pixels already (the text measured in device
// units, the margins times the scale): the window takes it as it is, not once more times the
// UI scale, and the panel fills it.
TEST_F(ToolTipTest, AtAScaleOf1Point5TheWindowIsTheRectangleThePanelWorkedOut) {
  SetDisplayValuesFromDpi(144, 144);
  SWindowBase* node = Node(L"node", {10, 10, -1, -1});
  SetDefaultToolTip(node, L"Probe at one and a half", 1);
  test::MouseMove({130, 130});
  Pump();
  Advance(500);
  Advance(10);  // placed at the delay, shown 10 ms later
  ASSERT_TRUE(TipShows());
  SToolTipWindow* tip = SToolTipWindow::Existing();
  SToolTipPanel* panel = tip->GetCurrentPanel();
  ASSERT_NE(nullptr, panel);
  EXPECT_DOUBLE_EQ(1.5, tip->scale);
  const SRect expected = panel->CalcWindowRect(POINT{130, 130}, RECT{0, 0, 1920, 1080});
  ASSERT_GT(expected.Width(), 18) << "the text and its 12 x 1.5 margin";
  RECT shown{};
  tip->GetWindowRect(&shown);
  EXPECT_EQ(134, shown.left) << "3 x 1.5 right of the cursor";
  EXPECT_EQ(152, shown.top) << "15 x 1.5 below it";
  EXPECT_EQ(int(expected.Width()), shown.right - shown.left);
  EXPECT_EQ(int(expected.Height()), shown.bottom - shown.top);
  SRect covered;
  panel->GetRect(covered, kSurfacePixels, 1);
  EXPECT_NEAR(shown.right - shown.left, covered.Width(), 1.0) << "the panel fills the window";
  EXPECT_NEAR(shown.bottom - shown.top, covered.Height(), 1.0);
}

TEST_F(ToolTipTest, TwoDefaultContentsShareOnePanelAndSwapOnIt) {
  SWindowBase* a = Node(L"a", {10, 10, -1, -1});
  SWindowBase* b = Node(L"b", {10, 100, -1, -1});
  SetDefaultToolTip(a, L"first", 1);
  SetDefaultToolTip(b, L"second", 1);
  SToolTipWindow* tip = SToolTipWindow::GetInstance();
  tip->ShowToolTip(a->GetToolTip());
  SToolTipPanel* panel = tip->GetCurrentPanel();
  ASSERT_NE(nullptr, panel);
  const size_t cached = tip->GetPanels().size();
  tip->ShowToolTip(b->GetToolTip());
  EXPECT_EQ(panel, tip->GetCurrentPanel());
  EXPECT_EQ(cached, tip->GetPanels().size());
  EXPECT_EQ(L"DefaultTooltip", panel->GetName());
  ASSERT_EQ(b->GetToolTip(), panel->content);
  EXPECT_EQ(L"second", panel->content->text);
}

TEST_F(ToolTipTest, AContentThatGoesIsTakenOffTheTipWindowFirst) {
  struct Case {
    const char* what;
    bool shown;  // its panel is the current one (else another look shows meanwhile)
    std::function<void(SWindowBase*)> remove;
  } cases[] = {
      {"replaced while it shows", true, [](SWindowBase* n) { SetDefaultToolTip(n, L"replacement", 1); }},
      {"deleted with its node while it shows", true,
       [this](SWindowBase* n) { std::erase_if(nodes, [n](const auto& p) { return p.get() == n; }); }},
      // (A node that shows tips hides the shared window when it closes, whatever it shows.)
      {"deleted with a node that shows no more tips, while it waits on its panel", false,
       [this](SWindowBase* n) {
         n->toolTipEnabled = 0;
         std::erase_if(nodes, [n](const auto& p) { return p.get() == n; });
       }},
  };
  SToolTipWindow* tip = SToolTipWindow::GetInstance();
  SWindowBase* info = Node(L"info", {200, 10, -1, -1});
  info->SetToolTip(new SToolTipContent(L"information", 500, 200, kInfoToolTipPanel));
  for (const Case& c : cases) {
    SWindowBase* node = Node(L"node", {10, 10, -1, -1});
    SetDefaultToolTip(node, L"going", 1);
    const SToolTipContent* going = node->GetToolTip();
    tip->ShowToolTip(node->GetToolTip());
    if (!c.shown) tip->ShowToolTip(info->GetToolTip());
    c.remove(node);
    for (const auto& [name, panel] : tip->GetPanels())
      EXPECT_NE(going, panel->content) << c.what << ": panel " << std::string(name.begin(), name.end());
    if (c.shown) {
      EXPECT_EQ(nullptr, tip->GetCurrentPanel()) << c.what;
    } else {
      ASSERT_NE(nullptr, tip->GetCurrentPanel()) << c.what;
      EXPECT_EQ(info->GetToolTip(), tip->GetCurrentPanel()->content) << c.what << ": the other tip stays";
    }
    // Nothing of it is left to fire.
    Advance(600);
    EXPECT_EQ(c.shown ? nullptr : info->GetToolTip(),
              tip->GetCurrentPanel() ? tip->GetCurrentPanel()->content : nullptr)
        << c.what;
    tip->HideToolTip();
    nodes.erase(std::remove_if(nodes.begin(), nodes.end(), [info](const auto& p) { return p.get() != info; }),
                nodes.end());
  }
}

}  // namespace
