#include <gtest/gtest.h>

#include "lindra/Lindra.h"

namespace {

TEST(LindraTest, LanguageCodesOfIdentifiers) {
  struct {
    DWORD lcid;
    const wchar_t* code;
  } cases[] = {
      {0x0409, L"en-US"}, {0x0412, L"ko-KR"}, {0x0404, L"zh-TW"}, {0x3801, L"ar-AE"}, {0x9999, L"en-US"}};
  for (const auto& c : cases) EXPECT_EQ(CString(c.code), AfxGetLocale()->GetLanguageCodeFromLCID(c.lcid));
}

TEST(LindraTest, TextsFallBackToEnglishThenToTheKey) {
  SLocale* locale = AfxGetLocale();
  locale->SetLanguage(L"en-US");
  EXPECT_EQ(CString(L"Jan"), AfxGetStrRes(L"QIR_JAN"));
  EXPECT_EQ(CString(L"NO_SUCH_KEY"), AfxGetStrRes(L"NO_SUCH_KEY"));
  locale->SetLanguage(L"ko_KR.UTF-8");
  EXPECT_EQ(CString(L"ko-KR"), locale->GetLanguage());
  EXPECT_EQ(CString(L"1\uc6d4"), AfxGetStrRes(L"QIR_JAN"));
  EXPECT_EQ(CString(L"Close"), AfxGetStrRes(L"W10_HOMEWISE_CLOSE"));
  locale->SetLanguage(L"xx-YY");
  EXPECT_EQ(CString(L"en-US"), locale->GetLanguage());
}

}  // namespace
