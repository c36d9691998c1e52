// The button base on the test bench: what each kind reports for presses, releases, moves and
// double clicks, toggle groups, looks that cycle, and auto-repeat on the fake clock.
#include "toolkit/controls/SButton.h"

#include "ControlsTestSupport.h"

namespace {

using namespace controls_test;

class SButtonTest : public ControlsBench {
 protected:
  std::unique_ptr<SButton> Make(const wchar_t* name, double left, int kind = kPushButton) {
    auto button = std::make_unique<SButton>();
    button->kind = kind;
    button->delegate = &recorder;
    const SMargin margin(left, 10, -1, -1);
    EXPECT_EQ(1, button->Create(name, &root, &margin, SSize(60, 30), 1, 0));
    return button;
  }
  Recorder recorder{&clock, kStart};
};

TEST_F(SButtonTest, APressReleasedOutsideRedrawsAndNeverClicks) {
  for (int kind : {int(kPushButton), int(kToggleButton), int(kToggleButton2)}) {
    auto button = Make(L"B", 10, kind);
    Press(button.get(), 30, 15);
    EXPECT_EQ(button.get(), frame->agent.GetCaptureTarget()) << kind;
    Redrawn();
    Release(button.get(), 75, 15);
    EXPECT_TRUE(Dirty()) << kind;
    EXPECT_EQ(0, recorder.Count("clicked")) << kind;
    EXPECT_EQ(0, button->IsChecked()) << kind;
    EXPECT_EQ(0, button->IsPressed()) << kind;
    EXPECT_EQ(nullptr, frame->agent.GetCaptureTarget()) << kind;
    recorder.reports.clear();
  }
}

TEST_F(SButtonTest, APushButtonCyclesThroughItsLooks) {
  struct Case {
    int looks;
    std::vector<int> shown;  // after each click
  } cases[] = {{3, {1, 2, 0, 1}}, {1, {0, 0}}, {2, {1, 0, 1}}};
  for (const Case& c : cases) {
    auto button = Make(L"Cycle", 10);
    button->SetStateCount(c.looks);
    std::vector<int> shown;
    for (size_t i = 0; i < c.shown.size(); ++i) {
      Click(button.get(), 5, 5);
      shown.push_back(button->GetStateIndex());
    }
    EXPECT_EQ(c.shown, shown) << c.looks << " looks";
    EXPECT_EQ(int(c.shown.size()), recorder.Count("clicked")) << c.looks << " looks";
    recorder.reports.clear();
  }
}

TEST_F(SButtonTest, SetCheckWithTheCurrentStateNeitherRedrawsNorReports) {
  auto a = Make(L"A", 10, kToggleButton);
  auto b = Make(L"B", 100, kToggleButton);
  SButtonGroup group;
  struct Case {
    const char* what;
    SButtonGroup* group;
    int state;
  } cases[] = {{"alone, unchecked", nullptr, 0},
               {"alone, checked", nullptr, 1},
               {"in a group, unchecked", &group, 0},
               {"in a group, checked", &group, 1}};
  for (const Case& c : cases) {
    a->group = b->group = c.group;
    group.members = {a.get(), b.get()};
    a->SetCheck(c.state, 0);
    Redrawn();
    recorder.reports.clear();
    a->SetCheck(c.state, 1);
    EXPECT_FALSE(Dirty()) << c.what;
    EXPECT_TRUE(recorder.reports.empty()) << c.what;
    EXPECT_EQ(c.state, a->IsChecked()) << c.what;
  }
}

TEST_F(SButtonTest, AToggleWithoutGroupReportsOneClickPerClick) {
  auto button = Make(L"Toggle", 10, kToggleButton);
  std::vector<int> states;
  for (int i = 0; i < 3; ++i) {
    Click(button.get(), 5, 5);
    states.push_back(button->IsChecked());
    EXPECT_EQ(i + 1, recorder.Count("clicked"));
  }
  EXPECT_EQ((std::vector<int>{1, 0, 1}), states);
  // SetCheck alone reports with notify 1 only.
  button->SetCheck(0, 0);
  EXPECT_EQ(3, recorder.Count("clicked"));
  button->SetCheck(1, 1);
  EXPECT_EQ(4, recorder.Count("clicked"));
}

TEST_F(SButtonTest, AGroupKeepsOneMemberChecked) {
  auto a = Make(L"A", 10, kToggleButton);
  auto b = Make(L"B", 100, kToggleButton);
  auto c = Make(L"C", 190, kToggleButton);
  SButtonGroup group;
  group.members = {a.get(), b.get(), c.get()};
  a->group = b->group = c->group = &group;
  auto checked = [&] {
    return std::to_string(a->IsChecked()) + std::to_string(b->IsChecked()) + std::to_string(c->IsChecked());
  };
  struct Step {
    SButton* clicked;
    const char* checked;
    int clicks;  // reported so far
  } steps[] = {
      {b.get(), "010", 1},
      {b.get(), "010", 2},  // the checked member again: a click, and nothing changes
      {c.get(), "001", 3},
      {a.get(), "100", 4},
  };
  for (const Step& s : steps) {
    Click(s.clicked, 5, 5);
    EXPECT_EQ(s.checked, checked()) << "after "
                                    << std::string(s.clicked->GetName().begin(), s.clicked->GetName().end());
    EXPECT_EQ(s.clicks, recorder.Count("clicked"));
  }
}

TEST_F(SButtonTest, ASelectOnPressGroupSelectsOnThePressAndOnEnteringWhilePressed) {
  auto a = Make(L"A", 10, kToggleButton);
  auto b = Make(L"B", 100, kToggleButton);
  SButtonGroup group;
  group.selectOnPress = 1;
  group.members = {a.get(), b.get()};
  a->group = b->group = &group;
  Press(a.get(), 5, 5);
  EXPECT_EQ("enter pressed clicked", recorder.Kinds());
  EXPECT_EQ(1, a->IsChecked());
  EXPECT_EQ(1, group.groupPressed);
  Release(a.get(), 5, 5);
  EXPECT_EQ(1, recorder.Count("clicked"));  // the press selected; the release adds nothing
  recorder.reports.clear();
  // The flag is the owner's to clear; while it stands, entering another member selects it.
  Move(b.get(), 5, 5);
  EXPECT_EQ("leave clicked enter", recorder.Kinds());
  EXPECT_EQ(0, a->IsChecked());
  EXPECT_EQ(1, b->IsChecked());
  recorder.reports.clear();
  group.groupPressed = 0;
  Move(a.get(), 5, 5);
  EXPECT_EQ("leave enter", recorder.Kinds());
  EXPECT_EQ(1, b->IsChecked());
}

TEST_F(SButtonTest, ARawButtonForwardsPressMovesAndReleaseButNeverClicks) {
  auto raw = Make(L"Raw", 10, kRawButton);
  Press(raw.get(), 5, 5);
  Move(raw.get(), 10, 5);
  Move(raw.get(), 80, 5);  // outside, still captured
  Release(raw.get(), 90, 5);
  EXPECT_EQ("enter down move move up", recorder.Kinds());
  Move(raw.get(), 20, 5);  // not pressed: no move report
  EXPECT_EQ(0, recorder.Count("clicked"));
  EXPECT_EQ(2, recorder.Count("move"));
}

TEST_F(SButtonTest, ADoubleClickIsASecondPressOnlyWhenAskedFor) {
  for (int asPress : {0, 1}) {
    auto button = Make(L"B", 10);
    button->doubleClickIsPress = asPress;
    Click(button.get(), 5, 5);
    const POINT p = Client(button.get(), 5, 5);
    frame->agent.OnLButtonDblClk(MK_LBUTTON, p.x, p.y);
    frame->agent.OnLButtonUp(0, p.x, p.y);
    EXPECT_EQ(1 + asPress, recorder.Count("clicked")) << asPress;
    recorder.reports.clear();
  }
}

TEST_F(SButtonTest, AutoRepeatTicksOnTheFakeClock) {
  struct Case {
    uint64_t hold;
    int ticks;                     // repeat ticks while held
    std::vector<uint64_t> clicks;  // when the clicks came, from the press
  } cases[] = {
      {1020, 11, {1020}},  // released before the limit: the click comes with the release
      {2100, 30, {2000}},  // the 31st timer event clicks; the release clicks no more
      {400, 0, {400}},
  };
  for (const Case& c : cases) {
    auto button = Make(L"Repeat", 10);
    button->autoRepeat = 1;
    button->reportDown = 1;
    Press(button.get(), 5, 5);
    const uint64_t pressed = Now();
    Run(c.hold);
    Release(button.get(), 5, 5);
    std::vector<uint64_t> downs = recorder.Times("down");
    ASSERT_EQ(size_t(1 + c.ticks), downs.size()) << c.hold;
    EXPECT_EQ(pressed, downs[0]) << c.hold;
    for (int i = 1; i <= c.ticks; ++i)
      EXPECT_EQ(pressed + 500 + 50 * uint64_t(i - 1), downs[size_t(i)]) << c.hold;
    std::vector<uint64_t> clicks;
    for (uint64_t t : recorder.Times("clicked")) clicks.push_back(t - pressed);
    EXPECT_EQ(c.clicks, clicks) << c.hold;
    EXPECT_EQ(UINT_PTR(0), button->GetRepeatTimerId()) << c.hold;
    // Nothing runs on after the release.
    const size_t reported = recorder.reports.size();
    Run(200);
    EXPECT_EQ(reported, recorder.reports.size()) << c.hold;
    recorder.reports.clear();
  }
}

TEST_F(SButtonTest, AButtonClosedWhileRepeatingStopsItsTimer) {
  auto button = Make(L"Repeat", 10);
  button->autoRepeat = 1;
  button->reportDown = 1;
  Press(button.get(), 5, 5);
  Run(600);
  const int downs = recorder.Count("down");
  button->Destroy();
  Run(500);
  EXPECT_EQ(downs, recorder.Count("down"));
  EXPECT_TRUE(frame->agent.GetTimerMap().empty());
}

}  // namespace
