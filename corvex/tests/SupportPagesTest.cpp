#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "WebTestSupport.h"
#include "corvex/SUtil.h"
#include "tests/support/RecordingOpener.h"

using namespace corvex_test;

namespace {

TEST(CallingCodesTest, FortyFiveCodesWithSevenAfterSixtySix) {
  const std::vector<CString> codes = SUtil::GetCountryCodes();
  ASSERT_EQ(size_t(SUtil::GetCountryCodeCount()), codes.size());
  EXPECT_EQ(CString(L"1"), codes[0]);
  EXPECT_EQ(CString(L"66"), codes[33]);
  EXPECT_EQ(CString(L"7"), codes[34]);
  EXPECT_EQ(CString(L"98"), codes[44]);
}

TEST(HelpSiteLanguageTest, LanguagesMapToTheHelpSitesCodes) {
  const struct {
    uint16_t id;
    const wchar_t* name;
  } cases[] = {{0x0456, L"gd"},      {0x040D, L"iw"},    {0x0414, L"no"},    {0x0416, L"pt_latn"},
               {0x080A, L"es_latn"}, {0x040A, L"es_es"}, {0x0809, L"en_gb"}, {0x042A, L"vi"},
               {0x0C0A, L"en_us"},   {0, L"en_us"},      {0x0409, L"en_us"}};
  for (const auto& c : cases) {
    const FAQLCIDITEM* item = SUtil::FindCountryName(tagFAQLCID(c.id));
    ASSERT_NE(nullptr, item);
    EXPECT_EQ(CString(c.name), item->name) << c.id;
  }
  EXPECT_EQ(tagFAQLCID(0x0409), SUtil::FindCountryName(tagFAQLCID(0x7777))->id);
}

// The desktop's opener replaced by one that records the address it was given.
class SupportPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearSettings();
    for (const char* v : {"LC_ALL", "LC_MESSAGES", "LC_ADDRESS"}) unsetenv(v);
    SetMachineText(L"HelpSiteUrl", L"https://help.test");
    SetMachineText(L"HelpSiteServiceCode", L"SVC01");
    SetMachineText(L"HelpSiteCategory", L"4711");
  }
  std::string Opened() { return opener.Opened(); }
  kelda_test::RecordingOpener opener{win::fs::Root()};
};

TEST_F(SupportPageTest, ThePagesCarryTheUsersNationAndLanguage) {
  const std::string base = "https://help.test/csweb/auth/gosupport.do?serviceCd=SVC01&";
  const struct {
    const char* lang;
    bool faq;
    const wchar_t* extra;
    std::string url;
  } cases[] = {
      {"de_DE.UTF-8", true, L"r_faq_id=162511",
       base + "targetUrl=/faq/"
              "searchFaq.do&chnlCd=WEB&_common_country=DE&_common_lang=de&category1_id=4711&r_faq_id=162511"},
      {"de_DE.UTF-8", true, L"",
       base + "targetUrl=/faq/searchFaq.do&chnlCd=WEB&_common_country=DE&_common_lang=de&category1_id=4711"},
      {"es_ES.UTF-8", false, L"",
       base + "targetUrl=/ticket/"
              "createQuestionTicket.do&chnlCd=WEB&_common_country=ES&_common_lang=en_us&category1_id=4711"},
      {"C", false, L"",
       base + "targetUrl=/ticket/"
              "createQuestionTicket.do&chnlCd=WEB&_common_country=US&_common_lang=en_us&category1_id=4711"},
  };
  for (const auto& c : cases) {
    setenv("LANG", c.lang, 1);
    DebugCapture log;
    if (c.faq)
      SUtil::OpenFAQURLInWindowsDefaultBroswer(c.extra);
    else
      SUtil::OpenReportErrorWindowsDefaultBroswer(c.extra);
    EXPECT_EQ(c.url + "\n", Opened()) << c.lang;
    const wchar_t* name =
        c.faq ? L"SUtil::OpenFAQURLInWindowsDefaultBroswer" : L"SUtil::OpenReportErrorWindowsDefaultBroswer";
    EXPECT_TRUE(log.Saw(L"[" + std::wstring(name) + L"](-), URL used = " + win::Utf8ToWide(c.url))) << c.lang;
  }
}

TEST_F(SupportPageTest, AHelpSiteSettingThatIsNoWebAddressIsNotUsed) {
  setenv("LANG", "de_DE.UTF-8", 1);
  SetMachineText(L"HelpSiteUrl", L"file:///etc");
  SetMachineText(L"HelpSiteServiceCode", L"a&b=c");
  SUtil::OpenFAQURLInWindowsDefaultBroswer(L"");
  EXPECT_EQ(0u, Opened().find("https://help.kelda.invalid/csweb/auth/gosupport.do?serviceCd=KELDA&"));
}

}  // namespace
