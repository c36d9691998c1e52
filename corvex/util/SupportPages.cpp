#include <string>
#include <vector>

#include "corvex/Log.h"
#include "corvex/SUtil.h"
#include "corvex/settings/HelperSettings.h"
#include "platform/process/Process.h"
#include "platform/text/Convert.h"
#include "platform/text/Locale.h"

namespace corvex {
extern FAQLCIDITEM gFaqLanguages[49];
extern const int kFaqDefaultEntry;
}  // namespace corvex

namespace {

// The help site's support entry; the page is chosen by the target in the query.
constexpr wchar_t kSupportPath[] = L"/csweb/auth/gosupport.do";

CString SupportPageUrl(const wchar_t* target, const CString& extraQuery) {
  wchar_t code[8] = L"";
  const win::GEOID nation = win::GetUserGeoID(win::GEOCLASS_NATION);
  const int needed = win::GetGeoInfoW(nation, win::GEO_ISO2, nullptr, 0, 0);
  const bool known =
      needed > 1 && needed <= 8 && win::GetGeoInfoW(nation, win::GEO_ISO2, code, needed, 0) > 1;
  const FAQLCIDITEM* language = SUtil::FindCountryName(tagFAQLCID(win::GetUserDefaultUILanguage()));
  CString url = corvex::settings::HelpSiteUrl() + kSupportPath + L"?";
  url += L"serviceCd=" + corvex::settings::HelpSiteServiceCode() + L"&";
  url += target;
  url += L"chnlCd=WEB&";
  url += L"_common_country=" + (known ? CString(code) : CString(L"US")) + L"&";
  url += L"_common_lang=" + language->name;
  url += L"&category1_id=" + corvex::settings::HelpSiteCategory();
  if (!extraQuery.IsEmpty()) url += L"&" + extraQuery;
  return url;
}

void OpenSupportPage(const wchar_t* function, const wchar_t* target, const CString& extraQuery) {
  _Log(1, function, __LINE__, L"[%s](+)", function);
  const CString url = SupportPageUrl(target, extraQuery);
  // The browser gets only a web address, never a file or a program.
  const DWORD opened = win::process::ShellOpenUrl(win::WideToUtf8(url.str()), {"http", "https"});
  if (opened != DWORD(win::ERROR_SUCCESS))
    _Log(1, function, __LINE__, L"the page could not be opened (%d)", opened);
  _Log(1, function, __LINE__, L"[%s](-), URL used = %s", function, url.GetString());
}

}  // namespace

std::vector<CString> SUtil::GetCountryCodes() {
  static const wchar_t* const kCodes[] = {L"1",  L"20", L"27", L"30", L"31", L"32", L"33", L"34", L"36",
                                          L"39", L"40", L"41", L"43", L"44", L"45", L"46", L"47", L"48",
                                          L"49", L"51", L"52", L"53", L"54", L"55", L"56", L"57", L"58",
                                          L"60", L"61", L"62", L"63", L"64", L"65", L"66", L"7",  L"81",
                                          L"82", L"84", L"90", L"91", L"92", L"93", L"94", L"95", L"98"};
  static_assert(std::size(kCodes) == 45);
  return std::vector<CString>(std::begin(kCodes), std::end(kCodes));
}

FAQLCIDITEM* SUtil::FindCountryName(tagFAQLCID id) {
  for (FAQLCIDITEM& item : corvex::gFaqLanguages)
    if (item.id == id) return &item;
  return &corvex::gFaqLanguages[corvex::kFaqDefaultEntry];
}

void SUtil::OpenFAQURLInWindowsDefaultBroswer(CString extraQuery) {
  OpenSupportPage(L"SUtil::OpenFAQURLInWindowsDefaultBroswer", L"targetUrl=/faq/searchFaq.do&", extraQuery);
}

void SUtil::OpenReportErrorWindowsDefaultBroswer(CString extraQuery) {
  OpenSupportPage(L"SUtil::OpenReportErrorWindowsDefaultBroswer",
                  L"targetUrl=/ticket/createQuestionTicket.do&", extraQuery);
}
