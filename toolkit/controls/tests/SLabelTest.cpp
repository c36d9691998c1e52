// Labels: sizing to the text or a fixed size, the overflow of wrapped text into a tooltip, and
// the separator line.
#include "toolkit/controls/SLabel.h"

#include "ControlsTestSupport.h"
#include "toolkit/popups/SToolTipContent.h"
#include "toolkit/rendering/TextLayout.h"

namespace {

using namespace controls_test;

class SLabelTest : public ControlsBench {
 protected:
  std::unique_ptr<SLabel> Make(const wchar_t* text, SSize fixed = SSize(), int withPicture = 0) {
    auto label = std::make_unique<SLabel>(text);
    label->fixedSize = fixed;
    if (withPicture) label->picture = SolidPicture(0x0000ff, 10, 10);
    const SMargin margin(10, 10, -1, -1);
    EXPECT_EQ(1, label->Create(L"Label", &root, &margin, SSize(500, 20), 1, 0));
    return label;
  }
  double TextWidth(const wchar_t* text) {
    const SRect box(0, 0, 1, 20);
    return MeasureText(text, &box, 0, font.get(), 0).Width();
  }
};

TEST_F(SLabelTest, ALabelSizesItselfToItsTextUnlessBothSidesAreFixed) {
  struct Case {
    const char* what;
    const wchar_t* text;
    SSize fixed;
    int picture;
    double width, height;  // width < 0: the text's own width
  } cases[] = {
      {"empty, no picture", L"", SSize(), 0, 1, 20},
      {"empty with a picture", L"", SSize(), 1, 8 + 10, 20},
      {"text", L"Some words", SSize(), 0, -1, 20},
      {"one side fixed", L"Some words", SSize(120, 0), 0, -1, 20},
      {"both sides fixed", L"Some words", SSize(120, 40), 0, 120, 40},
  };
  for (const Case& c : cases) {
    auto label = Make(c.text, c.fixed, c.picture);
    const double width = c.width < 0 ? TextWidth(c.text) : c.width;
    ASSERT_GT(width, 0) << c.what;
    EXPECT_EQ(width, label->GetStoredSize().width) << c.what;
    EXPECT_EQ(c.height, label->GetStoredSize().height) << c.what;
  }
  auto label = Make(L"Grows");
  label->text = L"Grows when told to lay out again";
  label->UpdateTextLayout();
  EXPECT_EQ(TextWidth(L"Grows when told to lay out again"), label->GetStoredSize().width);
}

TEST_F(SLabelTest, WrappedTextLongerThanItsLinesOverflowsIntoATooltipOfTheWholeText) {
  auto label = Make(L"", SSize(90, 40));
  label->wrap = 1;
  label->maxLines = 2;
  struct Step {
    const wchar_t* text;
    int overflows;
    const wchar_t* tip;  // the tooltip's text after the layout, whether or not it is on
  } steps[] = {
      {L"one two three four five six seven eight nine ten", 1,
       L"one two three four five six seven eight nine ten"},
      {L"one two", 0, L"one two three four five six seven eight nine ten"},  // off, not replaced
      {L"ten nine eight seven six five four three two one", 1,
       L"ten nine eight seven six five four three two one"},
  };
  for (const Step& s : steps) {
    const std::string what = win::WideToUtf8(s.text);
    label->text = s.text;
    label->UpdateTextLayout();
    ASSERT_EQ(s.overflows ? true : false, GetTextLineCount(s.text, font.get(), SRect(0, 0, 90, 40)) > 2)
        << "the text needs the lines the case says";
    EXPECT_EQ(s.overflows, label->Overflows()) << what;
    EXPECT_EQ(s.overflows, label->toolTipEnabled) << what;
    SToolTipContent* tip = label->GetToolTip();
    ASSERT_NE(nullptr, tip) << what;
    EXPECT_EQ(s.tip, tip->text) << what;
    EXPECT_EQ(label.get(), tip->owner) << what;
    EXPECT_EQ(500, tip->showDelay) << what;
    EXPECT_EQ(200, tip->displaySeconds) << what;
    EXPECT_EQ(std::wstring(kDefaultToolTipPanel), tip->panelName) << what;
  }
}

TEST_F(SLabelTest, ALabelThatFitsOrDoesNotWrapHasNoTooltip) {
  struct Case {
    const char* what;
    int wrap, maxLines;
  } cases[] = {
      {"single line, long text", 0, 2},
      {"wrapping into enough lines", 1, 5},
  };
  for (const Case& c : cases) {
    auto label = Make(L"", SSize(90, 200));
    label->wrap = c.wrap;
    label->maxLines = c.maxLines;
    label->text = L"one two three four five six seven eight nine ten";
    label->UpdateTextLayout();
    if (c.wrap) {
      ASSERT_LE(GetTextLineCount(label->text, font.get(), SRect(0, 0, 90, 200)), c.maxLines) << c.what;
    }
    EXPECT_EQ(0, label->Overflows()) << c.what;
    EXPECT_EQ(0, label->toolTipEnabled) << c.what;
    EXPECT_EQ(nullptr, label->GetToolTip()) << c.what;
  }
}

TEST_F(SLabelTest, ASeparatorDrawsOnlyItsLine) {
  auto label = Make(L"Not drawn", SSize(100, 20));
  label->separator = 1;
  label->separatorLeftInset = 10;
  label->separatorRightInset = 20;
  label->textColour = 0x0000ff;
  Snapshot shot(label.get());
  int drawn = 0;
  for (int y = 0; y < shot.Height(); ++y)
    for (int x = 0; x < shot.Width(); ++x) {
      const uint32_t p = shot.At(x, y);
      if (!p) continue;
      ++drawn;
      EXPECT_EQ(Opaque(0xc8c8c8), p) << x << "," << y;
      EXPECT_TRUE(y == 10 && x >= 10 && x < 80) << x << "," << y;
    }
  EXPECT_EQ(70, drawn);
}

}  // namespace
