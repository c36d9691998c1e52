#include "toolkit/rendering/SFont.h"

#include <gtest/gtest.h>

#include "toolkit/rendering/SDisplayValues.h"
#include "toolkit/rendering/tests/Pixels.h"

namespace {

LONG HeightOf(HFONT font) {
  LOGFONTW lf{};
  EXPECT_EQ(win::GetObjectW(font, sizeof lf, &lf), int(sizeof lf));
  return lf.lfHeight;
}

TEST(SFontTable, FaceAndDirectionFollowTheLanguageTag) {
  struct Case {
    const wchar_t* tag;
    const wchar_t* face;
  } faces[] = {{L"zh-HK", L"SimSun"},        {L"zh-TW", L"SimSun"},
               {L"zh-CN", L"SimSun"},        {L"ja-JP", L"Meiryo UI"},
               {L"ko-KR", L"Malgun Gothic"}, {L"lang ko-KR;q=1", L"Malgun Gothic"},
               {L"fr-FR", L"Segoe UI"},      {L"", L"Segoe UI"}};
  for (const Case& c : faces) EXPECT_EQ(SFontTable::GetFaceName(c.tag), c.face) << c.tag;

  const wchar_t* tags[] = {L"ar-AE", L"bg-BG", L"cs-CZ", L"da-DK", L"de-DE", L"el-GR", L"en-GB",
                           L"en-US", L"es-ES", L"es-MX", L"et-EE", L"fi-FI", L"fr-CA", L"fr-FR",
                           L"he-IL", L"hi-IN", L"hr-HR", L"hu-HU", L"id-ID", L"it-IT", L"ja-JP",
                           L"ko-KR", L"lt-LT", L"lv-LV", L"ms-MY", L"nb-NO", L"nl-NL", L"pl-PL",
                           L"pt-BR", L"pt-PT", L"ro-RO", L"ru-RU", L"sk-SK", L"sl-SI", L"sv-SE",
                           L"th-TH", L"tr-TR", L"uk-UA", L"vi-VN", L"zh-CN", L"zh-HK", L"zh-TW"};
  for (const wchar_t* tag : tags) {
    SFontTable::Clear();
    SFontTable::Initialize(tag, 0, nullptr);
    std::wstring t = tag;
    EXPECT_EQ(SFontTable::IsRightToLeft(), t == L"ar-AE" || t == L"he-IL" ? 1 : 0) << tag;
  }
}

TEST(SFontTable, CallersEntriesComeBeforeTheBuiltInOnes) {
  SFontTable::Clear();
  SFontEntry mine[] = {{501, -13, 0}};
  SFontTable::Initialize(L"ko-KR", 1, mine);
  struct Case {
    unsigned id;
    LONG height, weight;
  } cases[] = {{501, -13, 400}, {502, -12, 400}, {506, 16, 400},  {507, 16, 700},
               {509, -20, 700}, {545, -16, 700}, {572, -18, 700}, {577, -12, 700}};
  for (const Case& c : cases) {
    SFont* font = SFontTable::GetFont(c.id);
    ASSERT_NE(font, nullptr) << c.id;
    EXPECT_EQ(font->GetLogFont().lfHeight, c.height) << c.id;
    EXPECT_EQ(font->GetLogFont().lfWeight, c.weight) << c.id;
    EXPECT_EQ(std::wstring(font->GetLogFont().lfFaceName), L"Malgun Gothic");
  }
  for (unsigned id = 501; id <= 577; ++id) EXPECT_NE(SFontTable::GetFont(id), nullptr) << id;
  EXPECT_EQ(SFontTable::GetFont(500), nullptr);
  EXPECT_EQ(SFontTable::GetFont(578), nullptr);
}

TEST(SFontTable, AddFontsStopsAtAnExistingIdUnlessToldToSkip) {
  SFontTable::Clear();
  SFontEntry first[] = {{700, -12, 0}};
  EXPECT_EQ(SFontTable::AddFonts(1, first, 0), 1);
  SFontEntry list[] = {{701, -12, 0}, {702, -13, 1}, {700, -20, 0}, {703, -12, 0}};
  EXPECT_EQ(SFontTable::AddFonts(4, list, 0), 0);
  EXPECT_NE(SFontTable::GetFont(701), nullptr);
  EXPECT_NE(SFontTable::GetFont(702), nullptr);
  EXPECT_EQ(SFontTable::GetFont(703), nullptr);
  EXPECT_EQ(SFontTable::GetFont(700)->GetLogFont().lfHeight, -12);
  EXPECT_EQ(SFontTable::AddFonts(4, list, 1), 1);
  EXPECT_NE(SFontTable::GetFont(703), nullptr);
  EXPECT_EQ(SFontTable::AddFonts(0, list, 1), 0);
}

TEST(SFont, HandlesGrowByNineTenthsOfTheExtraScale) {
  auto font = SFont::Create(L"Segoe UI", -12, 400, 0);
  struct Case {
    double scale;
    LONG height;
  } cases[] = {{1.0, -12}, {1.5, -17}, {0.75, -9}, {2.0, -22}, {1.0, -12}};
  for (const Case& c : cases) {
    HFONT h = font->GetHFont(c.scale);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(HeightOf(h), c.height) << c.scale;
    EXPECT_EQ(font->GetHFont(c.scale), h) << "the same scale keeps the handle";
    EXPECT_EQ(font->GetScale(), c.scale);
  }
}

TEST(SFont, ScaleZeroMakesTheHandleAtTheFontsOwnScale) {
  SetDisplayValuesFromDpi(96, 96);  // font scale 0.75
  auto font = SFont::Create(L"Segoe UI", -12, 700, 0);
  HFONT h = font->GetHFont(0);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(HeightOf(h), -9);
  EXPECT_EQ(font->GetHFont(0), h);
}

TEST(SDisplayValues, ScalesFollowTheScreensDpi) {
  struct Case {
    int x, y;
    double ui, font;
  } cases[] = {{144, 144, 1.5, 1.125},
               {288, 288, 2.5, 1.875},
               {96, 120, 1.0, 0.9375},
               {96, 96, 1.0, 0.75},
               {240, 240, 2.5, 1.875}};
  for (const Case& c : cases) {
    SetDisplayValuesFromDpi(c.x, c.y);
    EXPECT_DOUBLE_EQ(GetDisplayValues().uiScale, c.ui) << c.x;
    EXPECT_DOUBLE_EQ(GetDisplayValues().fontScale, c.font) << c.x;
  }
  setenv("KELDA_DPI", "144", 1);
  ReadDisplayValuesFromScreen();
  EXPECT_EQ(GetDisplayValues().dpiX, 144);
  EXPECT_DOUBLE_EQ(GetDisplayValues().uiScale, 1.5);
  unsetenv("KELDA_DPI");
}

}  // namespace
