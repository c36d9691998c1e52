// The message buttons: every set's captions and answers, presets an owner keeps, where the
// row places its buttons and how it draws, and the keyboard: Tab, the arrows round the row,
// Return and Space, and a row whose captions are all empty.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "PopupsTestSupport.h"
#include "lindra/Lindra.h"
#include "platform/afx/Dialog.h"
#include "toolkit/popups/SMessageButtonPanel.h"

namespace {

using namespace popups_test;

class MessageButtonsTest : public PopupsBench {
 protected:
  void SetUp() override {
    PopupsBench::SetUp();
    panel.frame = &owner;
  }
  // The row along the bottom of the owner's root, 400 x 50.
  void Make(int set) {
    panel.buttonSet = set;
    const SMargin bottom(0, -1, -1, 0);
    ASSERT_EQ(1, panel.Create(L"SMessageButtonPanel", &owner.root, &bottom, SSize(400, 50), 1, 0));
  }
  int Focused() {
    for (int i = 0; i < 3; ++i)
      if (owner.agent.GetFocusTarget() == &panel.buttons[i]) return i;
    return -1;
  }
  // Whether a WM_CLOSE waits for the owner (and takes it off the queue).
  bool CloseQueued() {
    MSG m{};
    bool found = false;
    while (PeekMessageW(&m, owner.m_hWnd, WM_CLOSE, WM_CLOSE, PM_REMOVE)) found = true;
    return found;
  }

  SMessageButtonPanel panel;
};

TEST_F(MessageButtonsTest, EachSetHasItsCaptionsAndAnswers) {
  struct Case {
    int set;
    std::vector<std::wstring> captions;
    std::vector<int> answers;
  } cases[] = {
      {0, {L"Confirm"}, {IDOK}},
      {1, {L"Confirm", L"Cancel"}, {IDOK, IDCANCEL}},
      {2, {L"Cancel", L"Retry", L"Ignore"}, {IDABORT, IDRETRY, IDIGNORE}},
      {3, {L"Yes", L"No", L"Cancel"}, {IDYES, IDNO, IDCANCEL}},
      {4, {L"Yes", L"No"}, {IDYES, IDNO}},
      {5, {L"Retry", L"Cancel"}, {IDRETRY, IDCANCEL}},
      {6, {L"Cancel", L"Retry", L"Continue"}, {IDCANCEL, IDTRYAGAIN, IDCONTINUE}},
      {7, {L"Cancel"}, {IDCANCEL}},
      {8, {L"Retry"}, {IDRETRY}},
      {9, {L"Confirm"}, {IDOK}},
      {-1, {L"Confirm"}, {IDOK}},
  };
  for (const Case& c : cases) {
    SMessageButtonPanel row;
    row.FillButtonSet(c.set);
    for (size_t i = 0; i < 3; ++i) {
      EXPECT_EQ(i < c.captions.size() ? c.captions[i] : L"", row.buttons[i].caption) << "set " << c.set;
      EXPECT_EQ(i < c.answers.size() ? c.answers[i] : 0, row.buttons[i].resultCode) << "set " << c.set;
    }
  }
}

TEST_F(MessageButtonsTest, APresetCaptionStaysAndItsButtonStillAnswers) {
  panel.buttons[0].caption = L"Sure";
  Make(3);
  EXPECT_EQ(L"Sure", panel.buttons[0].GetName());
  EXPECT_EQ(L"Sure", panel.buttons[0].GetCaption());
  EXPECT_EQ(L"No", panel.buttons[1].GetName());
  panel.result = IDCLOSE;
  Click(&panel.buttons[0]);
  EXPECT_EQ(IDYES, panel.result);
  EXPECT_TRUE(CloseQueued()) << "the click closes the frame it was given";
  // Without a frame a click closes nothing.
  panel.frame = nullptr;
  Click(&panel.buttons[2]);
  EXPECT_EQ(IDCANCEL, panel.result);
  EXPECT_FALSE(CloseQueued());
}

TEST_F(MessageButtonsTest, TheButtonsStandInTheMiddleOfTheRowFiveApart) {
  struct Case {
    int set;
    std::vector<double> lefts;  // in the row, logical units
  } cases[] = {
      {3, {45, 150, 255}},
      {4, {97, 202}},
      {0, {150}},
  };
  for (const Case& c : cases) {
    SMessageButtonPanel row;
    row.buttonSet = c.set;
    const SMargin bottom(0, -1, -1, 0);
    ASSERT_EQ(1, row.Create(L"row", &owner.root, &bottom, SSize(400, 50), 1, 0));
    SRect own;
    row.GetRect(own, kRootLogical, 1);
    for (size_t i = 0; i < 3; ++i) {
      EXPECT_EQ(i < c.lefts.size(), row.buttons[i].IsCreated() != 0) << "set " << c.set << " button " << i;
      if (i >= c.lefts.size()) continue;
      SRect r;
      row.buttons[i].GetRect(r, kRootLogical, 1);
      EXPECT_EQ(c.lefts[i], r.left - own.left) << "set " << c.set << " button " << i;
      EXPECT_EQ(12, r.top - own.top) << "set " << c.set << ": 26 high, in the middle of 50";
      EXPECT_EQ(26, r.Height());
      EXPECT_EQ(100, r.Width());
    }
    row.Destroy();
  }
  // A 1-pixel line on top of a light gradient.
  Make(0);
  std::unique_ptr<SDC> picture = panel.CreateSnapshot();
  EXPECT_EQ(Opaque(0xADA49D), PixelAt(picture.get(), 10, 0));
  const uint32_t below = PixelAt(picture.get(), 10, 2), bottom = PixelAt(picture.get(), 10, 48);
  EXPECT_GE(below & 0xFF, 0xF0u);
  EXPECT_GE(bottom & 0xFF, 0xF0u);
  EXPECT_NE(below, bottom);
}

TEST_F(MessageButtonsTest, TheKeysMoveTheFocusRoundTheRowAndClickTheFocusedButton) {
  struct Case {
    const char* what;
    std::vector<UINT> keys;
    int focused;
    int result;  // IDCLOSE: nothing clicked
  } cases[] = {
      {"the first button has the focus", {}, 0, IDCLOSE},
      {"right", {VK_RIGHT}, 1, IDCLOSE},
      {"right past the last wraps to the first", {VK_RIGHT, VK_RIGHT, VK_RIGHT}, 0, IDCLOSE},
      {"left on the first goes to the last", {VK_LEFT}, 2, IDCLOSE},
      {"left twice", {VK_LEFT, VK_LEFT}, 1, IDCLOSE},
      {"Tab", {VK_TAB}, 1, IDCLOSE},
      {"Tab round the row", {VK_TAB, VK_TAB, VK_TAB}, 0, IDCLOSE},
      {"Return clicks the focused button", {VK_RIGHT, VK_RETURN}, 1, IDNO},
      {"Space too", {VK_LEFT, VK_SPACE}, 2, IDCANCEL},
      {"Space on the first", {VK_SPACE}, 0, IDYES},
  };
  for (const Case& c : cases) {
    SMessageButtonPanel row;
    row.buttonSet = kMessageYesNoCancel;
    row.result = IDCLOSE;
    const SMargin bottom(0, -1, -1, 0);
    ASSERT_EQ(1, row.Create(L"row", &owner.root, &bottom, SSize(400, 50), 1, 0));
    EXPECT_EQ(3, row.focusCount) << c.what;
    for (UINT key : c.keys) Key(&owner, key);
    int focused = -1;
    for (int i = 0; i < 3; ++i)
      if (owner.agent.GetFocusTarget() == &row.buttons[i]) focused = i;
    EXPECT_EQ(c.focused, focused) << c.what;
    EXPECT_EQ(c.result, row.result) << c.what;
    row.Destroy();
  }
}

TEST_F(MessageButtonsTest, WithEveryCaptionEmptyTheArrowsMoveNothingAndReturnStillAnswers) {
  // A translation whose text of the only button's key is empty.
  const std::string base =
      std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/lang-XXXXXX";
  std::vector<char> name(base.begin(), base.end());
  name.push_back('\0');
  ASSERT_NE(nullptr, mkdtemp(name.data())) << base;
  const std::string root = name.data();
  ASSERT_EQ(0, mkdir((root + "/lang").c_str(), 0700));
  std::ofstream(root + "/lang/en-US.txt") << "QIR_Confirm=\n";
  const char* previous = std::getenv("KELDA_RESOURCE_DIR");
  const std::string kept = previous ? previous : "";
  setenv("KELDA_RESOURCE_DIR", root.c_str(), 1);
  AfxGetLocale()->SetLanguage(L"en-US");

  panel.result = IDCLOSE;
  Make(kMessageOk);
  EXPECT_EQ(L"", panel.buttons[0].caption);
  EXPECT_EQ(1, panel.buttons[0].IsCreated()) << "the slot's button is there, without a caption";
  EXPECT_EQ(0, panel.focusCount);
  EXPECT_EQ(0, Focused());
  for (UINT key : {VK_LEFT, VK_RIGHT, VK_RIGHT, VK_LEFT}) Key(&owner, key);
  EXPECT_EQ(0, Focused()) << "the arrows move nothing";
  EXPECT_EQ(IDCLOSE, panel.result);
  Key(&owner, VK_TAB);
  EXPECT_EQ(0, Focused()) << "nothing is in the Tab order";
  Key(&owner, VK_RETURN);
  EXPECT_EQ(IDOK, panel.result);

  if (previous)
    setenv("KELDA_RESOURCE_DIR", kept.c_str(), 1);
  else
    unsetenv("KELDA_RESOURCE_DIR");
  AfxGetLocale()->SetLanguage(L"en-US");
  std::remove((root + "/lang/en-US.txt").c_str());
  rmdir((root + "/lang").c_str());
  rmdir(root.c_str());
}

}  // namespace
