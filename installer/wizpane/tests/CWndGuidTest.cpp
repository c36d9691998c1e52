// The guide carousel with pictures of known sizes in a resource folder of the test's own: the
// layout, the pages turned by the owner and by the arrows, and the text broken into lines.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "installer/wizpane/pane/CWndGuid.h"
#include "installer/wizpane/tests/TestPictures.h"
#include "platform/afx/AfxTest.h"
#include "toolkit/controls/SButton.h"
#include "toolkit/rendering/SFont.h"

namespace {

using namespace wizpane;
using G = CWndGuid;

using wizpane_test::WritePicture;

class CWndGuidTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = std::string(std::getenv("KELDA_ROOT")) + "/guide-resources";
    for (unsigned id = 2006; id <= 2011; ++id) WritePicture(folder, id, 20, 40);
    for (unsigned id = 2034; id <= 2036; ++id) WritePicture(folder, id, 10, 10);
    for (unsigned id = 2012; id <= 2014; ++id) WritePicture(folder, id, 100, 50);
    win::test::SetResourceFolder(folder);
    guide.OnCreate();
    guide.OnSize(500, 200);
    for (unsigned id = 2012; id <= 2014; ++id) guide.AddPage(id, L"Page " + std::to_wstring(id));
  }
  void TearDown() override { win::test::SetResourceFolder({}); }

  // A rectangle as its four sides, to compare.
  static std::vector<double> Sides(const SRect& r) { return {r.left, r.top, r.right, r.bottom}; }
  static SPoint Centre(const SRect& r) { return SPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2); }
  void Press(const SPoint& p) { guide.OnLButtonDown(SEvent(p)); }
  void Release(const SPoint& p) { guide.OnLButtonUp(SEvent(p)); }
  std::vector<int> DotStates() { return {guide.dots[0].state, guide.dots[1].state, guide.dots[2].state}; }

  std::string folder;
  int ticks = 5;
  CWndGuid guide{&ticks};
};

TEST_F(CWndGuidTest, TheArrowsSitAtTheEdgesAndTheDotsBelowTheMiddle) {
  EXPECT_EQ((std::vector<double>{10, 80, 30, 120}), Sides(guide.left.rect));
  EXPECT_EQ((std::vector<double>{470, 80, 490, 120}), Sides(guide.right.rect));
  // a = (500 - 10) / 2 = 245.
  EXPECT_EQ((std::vector<double>{220, 180, 230, 190}), Sides(guide.dots[0].rect));
  EXPECT_EQ((std::vector<double>{245, 180, 255, 190}), Sides(guide.dots[1].rect));
  EXPECT_EQ((std::vector<double>{270, 180, 280, 190}), Sides(guide.dots[2].rect));
  EXPECT_EQ((std::vector<double>{10, 10, 490, 60}), Sides(guide.textRect));
  EXPECT_EQ((std::vector<int>{G::kPressed, G::kNormal, G::kNormal}), DotStates());
  EXPECT_EQ(L"Page 2012", guide.Text());
}

TEST_F(CWndGuidTest, TheOwnerAndTheArrowsTurnThePagesAndEachTurnRestartsTheOwnersCount) {
  guide.NextPage();
  EXPECT_EQ(1, guide.CurrentPage());
  EXPECT_EQ(0, ticks);
  EXPECT_EQ((std::vector<int>{G::kNormal, G::kPressed, G::kNormal}), DotStates());
  ticks = 3;
  Press(Centre(guide.left.rect));
  EXPECT_EQ(G::kPressed, guide.left.state);
  Release(Centre(guide.left.rect));
  EXPECT_EQ(0, guide.CurrentPage());
  EXPECT_EQ(0, ticks);
  EXPECT_EQ(G::kHover, guide.left.state);
  // From the first page the left arrow goes round to the last.
  Press(Centre(guide.left.rect));
  Release(Centre(guide.left.rect));
  EXPECT_EQ(2, guide.CurrentPage());
  EXPECT_EQ((std::vector<int>{G::kNormal, G::kNormal, G::kPressed}), DotStates());
  EXPECT_EQ(L"Page 2014", guide.Text());
  guide.NextPage();
  EXPECT_EQ(0, guide.CurrentPage());
}

TEST_F(CWndGuidTest, APressCountsWhereItIsReleased) {
  // Pressed on the right arrow, released outside both: no page, both arrows normal.
  Press(Centre(guide.right.rect));
  guide.OnMouseMove(SEvent(SPoint(250, 100)));
  EXPECT_EQ(G::kPressed, guide.right.state) << "moves are ignored while pressed";
  Release(SPoint(250, 100));
  EXPECT_EQ(0, guide.CurrentPage());
  EXPECT_EQ(G::kNormal, guide.left.state);
  EXPECT_EQ(G::kNormal, guide.right.state);
  // Pressed elsewhere, released over the right arrow: the next page.
  Press(SPoint(250, 100));
  Release(Centre(guide.right.rect));
  EXPECT_EQ(1, guide.CurrentPage());
  // Hovering lights the arrow under the pointer only.
  guide.OnMouseMove(SEvent(Centre(guide.left.rect)));
  EXPECT_EQ(G::kHover, guide.left.state);
  EXPECT_EQ(G::kNormal, guide.right.state);
}

TEST(CWndGuidPagesTest, TenPagesAtMostAndNoTurnWithoutAPage) {
  int ticks = 4;
  CWndGuid guide(&ticks);
  guide.OnCreate();
  guide.OnSize(300, 100);
  guide.NextPage();
  guide.PreviousPage();
  EXPECT_EQ(0, guide.CurrentPage());
  EXPECT_EQ(4, ticks) << "nothing to turn";
  // Without pictures an arrow has no size and takes no click.
  guide.AddPage(1, L"one");
  guide.OnLButtonDown(SEvent(SPoint(10, 50)));
  guide.OnLButtonUp(SEvent(SPoint(10, 50)));
  EXPECT_EQ(0, guide.CurrentPage());
  for (int i = 0; i < 12; ++i) guide.AddPage(1, L"more");
  EXPECT_EQ(CWndGuid::kMaxPages, guide.PageCount());
}

TEST(CWndGuidWrapTest, LinesBreakAtLineEndsAtBlanksAndInsideLongWords) {
  CWndGuid guide(nullptr);
  guide.OnSize(220, 100);  // a text width of 200
  auto font = SFont::Create(L"Tahoma", -13, 700, 0);
  auto width = [&](const std::wstring& s) { return MeasureCaption(s, font.get()).width; };
  auto wrap = [&](const std::wstring& text) {
    guide.AddPage(1, text);
    while (guide.Text() != text) guide.NextPage();
    return guide.WrapText();
  };
  EXPECT_EQ(L"First line\r\nSecond line", wrap(L"First line\r\nSecond line"));
  EXPECT_EQ(L"First\r\nSecond", wrap(L"First\nSecond"));
  // A break right after a break stays at the start of the next line.
  EXPECT_EQ(L"One\r\n\nTwo", wrap(L"One\n\nTwo"));
  EXPECT_EQ(L"Ends", wrap(L"\r\nEnds\r\n"));

  // A long word: each line is the longest start that fits.
  const std::wstring word(60, L'W');
  const std::wstring wrapped = wrap(word);
  size_t start = 0;
  std::vector<std::wstring> lines;
  for (size_t end; (end = wrapped.find(L"\r\n", start)) != std::wstring::npos; start = end + 2)
    lines.push_back(wrapped.substr(start, end - start));
  lines.push_back(wrapped.substr(start));
  ASSERT_GT(lines.size(), 1u);
  for (size_t i = 0; i + 1 < lines.size(); ++i) {
    EXPECT_LE(width(lines[i]), 200);
    EXPECT_GT(width(lines[i] + L"W"), 200) << i;
  }
  // Words: the break comes at the last blank that fits.
  const std::wstring words = L"Back up all the data on the device to your computer and restore it later";
  const std::wstring byWords = wrap(words);
  EXPECT_EQ(std::wstring::npos, byWords.find(L"\r\n ")) << "no line starts with the blank";
  for (size_t at = byWords.find(L"\r\n"); at != std::wstring::npos; at = byWords.find(L"\r\n", at + 2))
    EXPECT_EQ(L' ', byWords[at - 1]) << "the blank ends the line";
}

}  // namespace
