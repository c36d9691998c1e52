// The firewall here is the platform's policy object over the rules of the machine store, not
// a COM server: there is nothing to initialise or create, and no interface to ask for, so the
// check begins with the rule collection.
#include "app/shell/CheckFireWall.h"

#include <vector>

#include "app/shell/AppUtil.h"
#include "corvex/Log.h"
#include "lindra/Lindra.h"
#include "platform/firewall/Firewall.h"
#include "platform/process/Process.h"

namespace {

constexpr const wchar_t* kCheck = L"CheckFireWall::IsFirewallEnabled_ADV";
constexpr const wchar_t* kDump = L"CheckFireWall::DumpFWRulesInCollection";
constexpr LONG kAllProfiles = win::NET_FW_PROFILE2_DOMAIN | win::NET_FW_PROFILE2_PRIVATE | win::NET_FW_PROFILE2_PUBLIC;

// A getter that failed: logged as the exception of reading the rule.
bool ReadFailed(win::HRESULT hr) {
  if (hr >= 0) return false;
  CString message;
  message.Format(L"reading the rule failed: 0x%08lx", (unsigned long)hr);
  _Log(1, kDump, __LINE__, L"[%s] Exception : ErrorMessage = %s", kDump, message.GetString());
  return true;
}

}  // namespace

int CheckFireWall::DumpFWRulesInCollection(const win::INetFwRule& rule, const CString& appFilePath) {
  std::wstring application;
  if (ReadFailed(rule.get_ApplicationName(&application))) return -1;
  if (CString(application.c_str()).CompareNoCase(appFilePath) != 0) return 0;
  std::wstring name;
  LONG profiles = 0, direction = 0, action = 0;
  BOOL enabled = FALSE;
  if (ReadFailed(rule.get_Name(&name)) || ReadFailed(rule.get_Profiles(&profiles)) ||
      ReadFailed(rule.get_Direction(&direction)) || ReadFailed(rule.get_Enabled(&enabled)) ||
      ReadFailed(rule.get_Action(&action)))
    return -1;
  _Log(1, kDump, __LINE__, L"Application Path: %s", application.c_str());
  _Log(1, kDump, __LINE__, L"Name: %s", name.c_str());
  const struct {
    LONG bit;
    const wchar_t* text;
  } kProfiles[] = {{win::NET_FW_PROFILE2_DOMAIN, L"Domain"},
                   {win::NET_FW_PROFILE2_PRIVATE, L"Private"},
                   {win::NET_FW_PROFILE2_PUBLIC, L"Public"}};
  for (const auto& p : kProfiles)
    if (profiles & p.bit) _Log(1, kDump, __LINE__, L"Profile: %s", p.text);
  _Log(1, kDump, __LINE__, L"Direction: %s", direction == win::NET_FW_RULE_DIR_IN ? L"In" : L"Out");
  _Log(1, kDump, __LINE__, L"Enabled: %s", enabled ? L"TRUE" : L"FALSE");
  _Log(1, kDump, __LINE__, L"Action: %s", action == win::NET_FW_ACTION_ALLOW ? L"Allowed" : L"Blocked");
  // The layer's rules have no interface types: each covers every interface.
  _Log(1, kDump, __LINE__, L"Interface Types: %s", L"All");
  const bool good = action == win::NET_FW_ACTION_ALLOW && enabled && (profiles & kAllProfiles) == kAllProfiles;
  if (!good) return -1;
  return direction == win::NET_FW_RULE_DIR_IN ? 1 : 2;
}

bool CheckFireWall::IsFirewallEnabled_ADV(const CString& appFilePath) {
  bool answer = false;
  win::INetFwPolicy2 policy;
  win::INetFwRules rules;
  std::vector<win::INetFwRule> listed;
  if (const win::HRESULT hr = policy.get_Rules(&rules); hr < 0) {
    _Log(1, kCheck, __LINE__, L"[%s] pNetFwPolicy2->get_Rules failed: 0x%08lx", kCheck, (unsigned long)hr);
  } else if (const win::HRESULT hr = rules.Enumerate(&listed); hr < 0) {
    _Log(1, kCheck, __LINE__, L"[%s] pFwRules->get__NewEnum failed: 0x%08lx", kCheck, (unsigned long)hr);
  } else {
    bool inbound = false, outbound = false, spoilt = false;
    for (const win::INetFwRule& rule : listed) {
      const int verdict = DumpFWRulesInCollection(rule, appFilePath);
      if (verdict == -1) {
        spoilt = true;
        break;
      }
      inbound = inbound || verdict == 1;
      outbound = outbound || verdict == 2;
    }
    answer = !spoilt && inbound && outbound;
  }
  _Log(1, kCheck, __LINE__, L"[%s] Cleanup called.", kCheck);
  return answer;
}

bool CheckFireWall::IsFirewallEnabled() {
  constexpr const wchar_t* kWho = L"CheckFireWall::IsFirewallEnabled";
  _Log(1, kWho, __LINE__, L"%s[+]", kWho);
  CString appFilePath = ModuleFilePathGet();
  appFilePath.MakeLower();
  _Log(1, kWho, __LINE__, L"strAppFilePath: %s", appFilePath.GetString());
  const bool on = IsFirewallEnabled_ADV(appFilePath);
  _Log(1, kWho, __LINE__, L"%s[-] bFireWallIsOn = %d", kWho, on ? 1 : 0);
  return on;
}

int CheckFireWall::AddFirewall() {
  constexpr const wchar_t* kWho = L"CheckFireWall::AddFirewall";
  const CString appFilePath = ModuleFilePathGet();
  const CString tool = appFilePath.Left(appFilePath.ReverseFind(L'/')) + L"/portwarden.exe";
  CString parameters;
  parameters.Format(L"add \"%s\" \"%s\"", appFilePath.GetString(), AfxGetStrRes(L"QIR_PRODUCTNAME").GetString());
  _Log(1, kWho, __LINE__, L"%s[-] ShellExecute Param for portwarden.exe = %s", kWho, parameters.GetString());
  win::ShellExecuteW(nullptr, nullptr, tool, parameters, nullptr, win::SW_HIDE);
  return 1;
}
