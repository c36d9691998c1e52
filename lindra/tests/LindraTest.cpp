#include <gtest/gtest.h>

#include <vector>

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

TEST(LindraTest, FormattedTextsTakeTheirArgumentsLiterally) {
  AfxGetLocale()->SetLanguage(L"en-US");
  const struct {
    const wchar_t* key;
    std::vector<const wchar_t*> args;
    const wchar_t* text;
  } cases[] = {
      {L"PC_KELDA_BODY_COPYING_PS_ITEMS", {L"3", L"1.50MB"}, L"Copying 3 items (1.50MB)"},
      // A file name from the phone is never read as a format.
      {L"QIR_FILE_TRANSFER_FILE_RECEIVED", {L"%1%s%%"}, L"%1%s%% received"},
      {L"PC_KELDA_BODY_COPYING_PS_ITEM", {L"1"}, L"Copying 1 item ()"},
      {L"QIR_FILE_TRANSFER_FILE_SAVED_IN", {L"/home/u", L"unused"}, L"Saved in /home/u"},
      {L"NO_SUCH_KEY", {L"x"}, L"NO_SUCH_KEY"},
  };
  for (const auto& c : cases) {
    CString text;
    switch (c.args.size()) {
      case 1:
        text = AfxGetStrResFormat(c.key, 1, c.args[0]);
        break;
      case 2:
        text = AfxGetStrResFormat(c.key, 2, c.args[0], c.args[1]);
        break;
    }
    EXPECT_EQ(CString(c.text), text) << CStringA(c.key).GetString();
  }
}

TEST(LindraTest, EveryTextTheTransfersAndFeaturesNameIsInEnglish) {
  AfxGetLocale()->SetLanguage(L"en-US");
  const wchar_t* keys[] = {L"QIR_MorvaneDuetto",
                           L"QIR_FEATURE_FILE_TRANSFER",
                           L"QIR_FILE_TRANSFER_FILE_RECEIVED",
                           L"QIR_FILE_TRANSFER_FILE_SAVED_IN",
                           L"QIR_PRESENTATION_CANNOT_TRANSFER",
                           L"QIR_PROGRESS_REMAIN_TIME",
                           L"PC_KELDA_BODY_COPYING_PS_ITEM",
                           L"PC_KELDA_BODY_COPYING_PS_ITEMS",
                           L"PC_KELDA_BODY_COULDNOT_TRANSFER_SOME_ITEM",
                           L"PC_KELDA_BODY_COULDNOT_TRANSFER_SOME_ITEMS",
                           L"PC_KELDA_BODY_FILE_TRANSFERRING",
                           L"PC_KELDA_BODY_PS_IS_GETTING_READY_TO_START",
                           L"PC_KELDA_BODY_SOMETHING_WENT_WRONG",
                           L"PC_KELDA_BODY_TAP_START_NOW_ON_YOUR_PHONE",
                           L"PC_KELDA_BODY_THERE_ISNOT_ENOUGH_SPACE_ON_YOUR_PHONE",
                           L"WINTOLV_OOBE_CANCEL"};
  for (const wchar_t* key : keys) {
    const CString text = AfxGetStrRes(key);
    EXPECT_FALSE(text.IsEmpty()) << CStringA(key).GetString();
    EXPECT_NE(CString(key), text) << CStringA(key).GetString();
  }
}

}  // namespace
