#include "toolkit/rendering/TextLayout.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "toolkit/rendering/SDC.h"
#include "toolkit/rendering/SFont.h"
#include "toolkit/rendering/tests/Pixels.h"

namespace {

std::vector<std::wstring> V(const std::list<std::wstring>& l) { return {l.begin(), l.end()}; }

class TextLayout : public ::testing::Test {
 protected:
  void SetUp() override {
    font = SFont::Create(L"Segoe UI", -15, 400, 0);
    font->GetHFont(1.0);
  }
  double Width(const std::wstring& text) {
    SRect box(0, 0, 1000, 1000);
    return MeasureText(text, &box, 0, font.get(), 0).Width();
  }
  std::shared_ptr<SFont> font;
};

TEST_F(TextLayout, MeasuresOnePixelMoreThanDrawTextEachWay) {
  const std::wstring text = L"Measure me";
  font->GetHFont(1.5);  // the handle, and so the measurement, at scale 1.5
  HDC screen = win::GetDC(nullptr);
  HGDIOBJ old = win::SelectObject(screen, font->GetHFont(1.5));
  RECT r{0, 0, 1000, 1000};
  ASSERT_GT(win::DrawTextW(screen, text.c_str(), -1, &r, win::DT_CALCRECT), 0);
  win::SelectObject(screen, old);
  win::ReleaseDC(nullptr, screen);

  SRect box(0, 0, 1000, 1000);
  SRect device = MeasureText(text, &box, 0, font.get(), 1);
  EXPECT_EQ(device.Width(), r.right + 1);
  EXPECT_EQ(device.Height(), r.bottom + 1);
  SRect logical = MeasureText(text, &box, 0, font.get(), 0);
  EXPECT_DOUBLE_EQ(logical.Width(), (r.right + 1) / 1.5);
  EXPECT_DOUBLE_EQ(logical.Height(), (r.bottom + 1) / 1.5);

  SRect empty(0, 0, 0, 10);
  for (SRect m : {MeasureText(L"", &box, 0, font.get(), 0), MeasureText(text, nullptr, 0, font.get(), 0),
                  MeasureText(text, &empty, 0, font.get(), 0), MeasureText(text, &box, 0, nullptr, 0)})
    EXPECT_EQ(m.Width(), 0);
}

TEST_F(TextLayout, SplitsWordsAndLines) {
  EXPECT_EQ(V(SplitTextIntoWords(L"  one\ttwo \n three ")),
            (std::vector<std::wstring>{L"one", L"two", L"three"}));
  EXPECT_EQ(V(SplitTextIntoLines(L"ab\n\ncd\r\n")), (std::vector<std::wstring>{L"ab", L"cd\r"}));
  SRect wide(0, 0, 1000, 100);
  EXPECT_EQ(GetTextLineCount(L"ab\n\ncd", font.get(), wide), 2);
  EXPECT_EQ(GetTextLineCount(L"", font.get(), wide), 0);
}

TEST_F(TextLayout, WrapsAtWordsKeepingTheSpaceAfterEach) {
  const double first = Width(L"alpha ");
  ASSERT_LT(first + 1, Width(L"alpha beta"));
  SRect r(0, 0, first + 1, 100);  // the first word fits, with less than a fifth free
  std::list<std::wstring> out;
  WrapTextLine(L"alpha beta", r, font.get(), out);
  EXPECT_EQ(V(out), (std::vector<std::wstring>{L"alpha ", L"beta "}));

  out.clear();
  WrapTextLine(L"alpha beta", SRect(0, 0, 1000, 100), font.get(), out);
  EXPECT_EQ(V(out), (std::vector<std::wstring>{L"alpha beta"})) << "a fitting line stays as it is";
}

TEST_F(TextLayout, BreaksAWordTooWideByCharacters) {
  const std::wstring word = L"abcdefghabcdefgh";
  const int c = int(Width(L"abcdefgh"));
  SRect r(0, 0, c, 100);
  std::list<std::wstring> out;
  WrapTextLine(word, r, font.get(), out);  // the whole width free: broken where it runs out
  ASSERT_GE(out.size(), 2u);
  std::wstring joined;
  for (std::wstring piece : out) {
    if (piece.back() == L' ') piece.pop_back();  // lines carry the space after their last word
    EXPECT_LE(Width(piece), c) << std::string(piece.begin(), piece.end());
    joined += piece;
  }
  EXPECT_EQ(joined.substr(0, word.size()), word);

  // With less than a fifth free after a first word, the long word moves whole to a new line.
  const std::wstring lead = L"abcdefg";
  ASSERT_LE(Width(lead + L" "), c);
  ASSERT_LE(c - Width(lead + L" "), c / 5);
  out.clear();
  WrapTextLine(lead + L" " + word, r, font.get(), out);
  ASSERT_GE(out.size(), 3u);
  EXPECT_EQ(out.front(), lead + L" ");
}

TEST_F(TextLayout, FitCharCountFindsTheLongestHead) {
  EXPECT_EQ(FitCharCount(L"short", 1000, font.get()), -1);
  EXPECT_EQ(FitCharCount(L"Wide", 1, font.get()), 0);
  SRect box(0, 0, 1000, 1000);
  double three = MeasureText(L"abc", &box, win::DT_CENTER, font.get(), 0).Width();
  EXPECT_EQ(FitCharCount(L"abcdef", three, font.get()), 3);
  EXPECT_EQ(FitCharCount(L"abcdef", three + 0.5, font.get()), 3);

  std::wstring first, rest;
  SplitFirstLine(L"one two three", Width(L"one two") + 0.5, font.get(), first, rest);
  EXPECT_EQ(first, L"one two");
  EXPECT_EQ(rest, L" three");
  SplitFirstLine(L"abcdef ghi", three, font.get(), first, rest);
  EXPECT_EQ(first, L"abc");
  EXPECT_EQ(rest, L"def ghi");
}

class Drawn : public TextLayout {
 protected:
  std::unique_ptr<SDC> Surface() {
    auto dc = std::make_unique<SDC>(nullptr, 1);
    dc->CreateSurface(300, 120, 0);
    dc->GetCore()->DrawRoundRect(0, 0, 300, 120, 0xFFFFFF, 0, 0);
    return dc;
  }
  static bool SamePixels(SDC& a, SDC& b) {
    cairo_surface_t* sa = a.GetCore()->GetSurface();
    cairo_surface_t* sb = b.GetCore()->GetSurface();
    cairo_surface_flush(sa);
    cairo_surface_flush(sb);
    size_t bytes = size_t(cairo_image_surface_get_stride(sa)) * cairo_image_surface_get_height(sa);
    return memcmp(cairo_image_surface_get_data(sa), cairo_image_surface_get_data(sb), bytes) == 0;
  }
};

TEST_F(Drawn, WrappedTextEndsInDotsWhenTheLinesRunOut) {
  // Digits are equally wide, so every word fills a line of its own.
  const double one = Width(L"1111 ");
  ASSERT_EQ(one, Width(L"2222 "));
  SRect r(0, 0, one + 1, 120);
  std::list<std::wstring> pieces;
  WrapTextLine(L"1111 2222 3333 4444", r, font.get(), pieces);
  ASSERT_EQ(pieces.size(), 4u);

  auto wrapped = Surface();
  DrawWrappedText(wrapped.get(), r, L"1111 2222 3333 4444", 0, font.get(), 0, 2, 20);
  auto expected = Surface();
  expected->DrawText(L"1111 ", SRect(0, 0, r.right, 20), 0, font.get(), 0, 1, 0, 0, 0);
  expected->DrawText(L"22...", SRect(0, 20, r.right, 40), 0, font.get(), 0, 1, 0, 0, 0);
  EXPECT_TRUE(SamePixels(*wrapped, *expected));

  auto blank = Surface();
  auto none = Surface();
  DrawWrappedText(none.get(), r, L"1111 2222", 0, font.get(), 0, 0, 20);
  EXPECT_TRUE(SamePixels(*none, *blank)) << "no lines left: nothing drawn";
}

TEST_F(Drawn, CaptionsThatDoNotFitGoOnTwoLines) {
  const double width = Width(L"first part") + 0.5;
  SRect r(0, 0, width, 60);
  auto caption = Surface();
  DrawCaptionTwoLines(caption.get(), r, L"first part second", 0, font.get(), 0, 2, 20, 0);
  auto expected = Surface();
  expected->DrawText(L"first part", SRect(0, 0, width, 20), 0, font.get(), 0, 1, 0, 0, 0);
  expected->DrawText(L"second", SRect(0, 20, width, 40), win::DT_WORD_ELLIPSIS, font.get(), 0, 1, 0, 0, 0);
  EXPECT_TRUE(SamePixels(*caption, *expected));
}

}  // namespace
