// The notice beside the taskbar, on the popups' bench (fake clock, one 1920 x 1080 monitor with
// a 40-pixel taskbar at the bottom, an owner frame standing in for the main window): where it
// goes, its button, one notice at a time, and closing from outside.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "app/shell/SNoticePopup.h"
#include "platform/win/Monitors.h"
#include "toolkit/popups/tests/PopupsTestSupport.h"

namespace {

using namespace popups_test;

// The owner's commands, as the main window would get them.
struct CommandLog : ICommandDelegate {
  void Command_Executed(WPARAM command, LPARAM parameter) override { commands.emplace_back(command, parameter); }
  std::vector<std::pair<WPARAM, LPARAM>> commands;
};

class NoticePopupTest : public PopupsBench {
 protected:
  void SetUp() override {
    PopupsBench::SetUp();
    const SFontEntry fonts[] = {{13, -12, 0}, {14, -14, 1}, {16, -13, 0}};
    SFontTable::AddFonts(3, fonts, 1);
    owner.commandDelegates.push_back(&log);
  }
  void TearDown() override {
    EXPECT_EQ(nullptr, SNoticePopup::s_currentPopup) << "every ShowPopup gives its slot back";
    owner.commandDelegates.clear();
    PopupsBench::TearDown();
  }
  CommandLog log;
};

TEST_F(NoticePopupTest, PlacedTwentyPixelsFromTheTaskbarOnEachEdge) {
  const RECT bottom{0, 1040, 1920, 1080}, left{0, 0, 60, 1080}, top{0, 0, 1920, 40}, right{1860, 0, 1920, 1080};
  const struct {
    const char* what;
    RECT taskbar;
    UINT edge;
    bool rtl;
    POINT at;
  } cases[] = {
      {"bottom", bottom, ABE_BOTTOM, false, {1920 - 446 - 20, 1040 - 120 - 20}},
      {"bottom, right to left", bottom, ABE_BOTTOM, true, {20, 1040 - 120 - 20}},
      {"left", left, ABE_LEFT, false, {80, 1080 - 120 - 20}},
      {"top", top, ABE_TOP, false, {1920 - 446 - 20, 60}},
      {"top, right to left", top, ABE_TOP, true, {20, 60}},
      {"right", right, ABE_RIGHT, false, {1860 - 446 - 20, 1080 - 120 - 20}},
      {"an edge that says nothing", bottom, 7, false, {0, 0}},
  };
  for (const auto& c : cases) {
    const POINT at = SNoticePopup::PlaceBesideTaskbar(c.taskbar, c.edge, 446, 120, c.rtl);
    EXPECT_EQ(c.at.x, at.x) << c.what;
    EXPECT_EQ(c.at.y, at.y) << c.what;
  }
}

TEST_F(NoticePopupTest, TheButtonOpensTheSettingsAndClosesTheNotice) {
  Script script(clock);
  RECT shown{};
  std::wstring title, message;
  bool buttonShown = false, closeShown = true, iconLoaded = false;
  script.At(300, [&] {
    SNoticePopup* popup = SNoticePopup::s_currentPopup;
    ASSERT_NE(nullptr, popup);
    GetWindowRect(popup->m_hWnd, &shown);
    title = popup->panel.titleLabel.text;
    message = popup->panel.messageLabel.text;
    buttonShown = popup->panel.setNowButton.IsVisible() != 0;
    closeShown = popup->titleBar.closeButton.IsVisible() != 0;
    iconLoaded = popup->panel.icon != nullptr;
    Click(&popup->panel.setNowButton);
  });
  script.Start();
  SNoticePopup::ShowPopup(L"Kelda for PC", L"Started automatically.", &owner, 1);
  EXPECT_FALSE(script.TimedOut());
  EXPECT_EQ(1454, shown.left) << "20 pixels left of the taskbar's right end";
  EXPECT_EQ(900, shown.top) << "20 pixels above the taskbar";
  EXPECT_EQ(446, shown.right - shown.left);
  EXPECT_EQ(120, shown.bottom - shown.top);
  EXPECT_EQ(L"Kelda for PC", title);
  EXPECT_EQ(L"Started automatically.", message);
  EXPECT_TRUE(buttonShown);
  EXPECT_FALSE(closeShown) << "a notice has no close button";
  EXPECT_TRUE(iconLoaded) << "the program's icon picture";
  ASSERT_EQ(1u, log.commands.size());
  EXPECT_EQ(WPARAM(SNoticePopup::kSettingsCommand), log.commands[0].first);
  EXPECT_EQ(reinterpret_cast<LPARAM>(owner.m_hWnd), log.commands[0].second);
}

TEST_F(NoticePopupTest, ASecondNoticeOnlyBringsTheShownOneForward) {
  Script script(clock);
  HWND first = nullptr;
  size_t framesBefore = 0, framesAfter = 0;
  HWND active = nullptr;
  script.At(300, [&] {
    ASSERT_NE(nullptr, SNoticePopup::s_currentPopup);
    first = SNoticePopup::s_currentPopup->m_hWnd;
    owner.SetActiveWindow();
    framesBefore = SWindowFrame::GetFrames().size();
    SNoticePopup::ShowPopup(L"Other", L"Other text", &owner, 1);
    framesAfter = SWindowFrame::GetFrames().size();
    active = GetActiveWindow();
    EXPECT_EQ(L"Kelda for PC", SNoticePopup::s_currentPopup->panel.titleLabel.text) << "the new texts are dropped";
  });
  script.At(400, [] { SNoticePopup::CloseCurrentPopup(); });
  script.Start();
  SNoticePopup::ShowPopup(L"Kelda for PC", L"Started automatically.", &owner, 1);
  EXPECT_FALSE(script.TimedOut()) << "the main window's timer closes the notice";
  EXPECT_EQ(framesBefore, framesAfter);
  EXPECT_EQ(first, active);
  EXPECT_TRUE(log.commands.empty());
}

TEST_F(NoticePopupTest, NoticeTypeZeroHasNoButtonAndClosesFromOutside) {
  Script script(clock);
  bool buttonShown = true;
  script.At(300, [&] {
    ASSERT_NE(nullptr, SNoticePopup::s_currentPopup);
    buttonShown = SNoticePopup::s_currentPopup->panel.setNowButton.IsVisible() != 0;
    PostMessageW(SNoticePopup::s_currentPopup->m_hWnd, WM_CLOSE, 0, 0);
  });
  script.Start();
  SNoticePopup::ShowPopup(L"Kelda for PC", L"Started automatically.", &owner, 0);
  EXPECT_FALSE(script.TimedOut());
  EXPECT_FALSE(buttonShown);
  EXPECT_TRUE(log.commands.empty());
}

}  // namespace
