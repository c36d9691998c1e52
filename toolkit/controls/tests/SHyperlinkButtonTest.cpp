// The link: only its measured caption is clickable, a delegate takes the click instead of the
// browser, and only http and https addresses reach the desktop's opener, as its one argument.
#include "toolkit/controls/SHyperlinkButton.h"

#include <cstdlib>

#include "ControlsTestSupport.h"
#include "tests/support/RecordingOpener.h"

namespace {

using namespace controls_test;

class SHyperlinkButtonTest : public ControlsBench {
 protected:
  void SetUp() override {
    ControlsBench::SetUp();
    const char* folder = std::getenv("KELDA_ROOT");
    ASSERT_TRUE(folder && *folder);
    opener = std::make_unique<kelda_test::RecordingOpener>(folder);
    const SMargin margin(10, 10, -1, -1);
    ASSERT_EQ(1, link.Create(L"Link", &root, &margin, SSize(300, 24), 1, 0));
    link.SetFont(font.get(), 1, 2, 3, 4);
  }
  // A click in the middle of the caption.
  void ClickCaption() {
    const SRect& text = link.GetTextRect();
    Click(&link, (text.left + text.right) / 2, (text.top + text.bottom) / 2);
  }

  std::unique_ptr<kelda_test::RecordingOpener> opener;
  SHyperlinkButton link;
};

TEST_F(SHyperlinkButtonTest, OnlyWebAddressesAreOpenedWithTheAddressAsTheOneArgument) {
  struct Case {
    const wchar_t* target;
    bool opens;
  } cases[] = {
      {L"file:///etc/passwd", false}, {L"javascript:x", false},
      {L"/etc/passwd", false},        {L"https://example.invalid/a?b=1&c='$(id)'", true},
      {L"smb://host/share", false},   {L"http://example.invalid/", true},
  };
  for (const Case& c : cases) {
    link.SetText(L"Open the page", c.target);
    ClickCaption();
    EXPECT_EQ(1, link.IsVisited()) << win::WideToUtf8(c.target);
    // What a refused address would have opened shows at the next allowed one.
    if (c.opens) {
      EXPECT_EQ(win::WideToUtf8(c.target) + "\n", opener->Opened()) << win::WideToUtf8(c.target);
    }
  }
}

TEST_F(SHyperlinkButtonTest, ALinkWithADelegateReportsItsFunctionAndNeverOpens) {
  Recorder recorder(&clock, kStart);
  link.delegate = &recorder;
  link.functionId = 2034;
  link.SetText(L"Settings", L"https://example.invalid/");
  ClickCaption();
  ClickCaption();
  ASSERT_EQ(2, recorder.Count("function"));
  EXPECT_EQ(L"2034", recorder.reports[0].name);
  EXPECT_EQ(0, link.IsVisited());
  EXPECT_EQ(1, link.IsPressed());
  EXPECT_EQ("", opener->Opened(std::chrono::milliseconds(300)));
}

TEST_F(SHyperlinkButtonTest, OnlyTheMeasuredCaptionIsClickable) {
  link.SetText(L"Short", L"https://example.invalid/");
  const SRect& text = link.GetTextRect();
  ASSERT_GT(text.Width(), 0);
  ASSERT_LT(text.right, 200);
  Click(&link, 250, 12);  // inside the control, beside the caption
  EXPECT_EQ(0, link.IsVisited());
  EXPECT_EQ(0, link.IsPressed());
  ClickCaption();
  EXPECT_EQ(1, link.IsVisited());
  EXPECT_EQ("https://example.invalid/\n", opener->Opened());
}

TEST_F(SHyperlinkButtonTest, DisablingLaysALightWhiteVeilThatEnablingTakesAway) {
  link.SetText(L"Veiled", L"https://example.invalid/");
  const uint32_t plain = Snapshot(&link).At(290, 23);  // beside the caption
  for (int enabled : {0, 1, 0}) {
    link.SetEnable(enabled);
    EXPECT_EQ(enabled ? 1.0 : 0.65, link.GetOpacity());
    const uint32_t p = Snapshot(&link).At(290, 23);
    if (enabled) {
      EXPECT_EQ(plain, p);
      continue;
    }
    // White at 90 of 255 (transparency 165) over what was there, premultiplied.
    for (int shift : {24, 16, 8, 0}) {
      const int under = int((plain >> shift) & 0xFF);
      EXPECT_NEAR(int((p >> shift) & 0xFF), 90 + under * (255 - 90) / 255, 2) << shift;
    }
  }
}

}  // namespace
