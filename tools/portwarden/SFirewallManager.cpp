#include "SFirewallManager.h"

#include <cstdarg>

#include "platform/text/Convert.h"
#include "platform/text/DebugOutput.h"
#include "platform/text/Format.h"

using namespace win;

namespace {

// The product's own names, whose rules older versions left behind.
constexpr const wchar_t* kProductName = L"Morvane Kelda";
constexpr const wchar_t* kProgramFileName = L"morvanekelda.exe";
constexpr size_t kLogChars = 4095;

bool Failed(HRESULT hr) { return hr < 0; }

}  // namespace

void _Log(int, const wchar_t* function, int line, const wchar_t* format, ...) {
  std::wstring text;
  va_list args;
  va_start(args, format);
  const bool formatted = VFormatW(text, format, args);
  va_end(args);
  if (!formatted) {
    OutputDebugStringW(
        FormatW(L"[MorvaneKelda] %s %s %s Error\r\n", Utf8ToWide(__FILE__).c_str(), L"_Log", format).c_str());
    return;
  }
  if (text.size() > kLogChars) text.resize(kLogChars);
  if (text.empty()) return;
  std::wstring out = FormatW(L"[MorvaneKelda] [%s-(%d)] %s", function, line, text.c_str());
  if (out.back() != L'\n') out += L"\r\n";
  OutputDebugStringW(out.c_str());
}

#define LOG(function, ...) _Log(0, function, __LINE__, __VA_ARGS__)

SFirewallManager::SFirewallManager(std::wstring ruleName, std::wstring programPath)
    : _ruleName(std::move(ruleName)), _programPath(std::move(programPath)) {
  LOG(L"SFirewallManager::SFirewallManager", L"(+)");
}

HRESULT SFirewallManager::AddFirewall() {
  constexpr const wchar_t* kFunction = L"SFirewallManager::AddFirewall";
  LOG(kFunction, L"(+)");
  const HRESULT hr = AddFirewallProcess();
  if (Failed(hr)) LOG(kFunction, L"AddFirewallProcess failed: 0x%08lx", unsigned(hr));
  LOG(kFunction, L"(-)");
  return hr;
}

HRESULT SFirewallManager::DeleteFirewall() {
  constexpr const wchar_t* kFunction = L"SFirewallManager::DeleteFirewall";
  LOG(kFunction, L"(+)");
  const HRESULT hr = DeleteFirewallProcess();
  if (Failed(hr)) LOG(kFunction, L"DeleteFirewallProcess failed: 0x%08lx", unsigned(hr));
  LOG(kFunction, L"(-)");
  return hr;
}

// What add and delete share: the policy, its rules, and the rules of the listed names gone.
HRESULT SFirewallManager::ClearListedRules(const wchar_t* function, const wchar_t* getRulesFailed,
                                           INetFwRules& rules) {
  INetFwPolicy2 policy;
  LOG(function, L"pNetFwPolicy2 created");
  if (const HRESULT hr = policy.get_Rules(&rules); Failed(hr)) {
    LOG(function, getRulesFailed, unsigned(hr));
    return hr;
  }
  LOG(function, L"get_Rules Complete");
  if (const HRESULT hr = RemoveFwPoliciesByDirectory(rules); Failed(hr)) {
    LOG(function, L"Failed to remove fw policies");
    return hr;
  }
  LOG(function, L"RemoveFwPoliciesByDirectory Complete");
  return S_OK;
}

HRESULT SFirewallManager::AddFirewallProcess() {
  constexpr const wchar_t* kFunction = L"SFirewallManager::AddFirewallProcess";
  LOG(kFunction, L"(+)");
  INetFwRules rules;
  // A failed removal adds nothing: a second pair beside old rules is what this prevents.
  if (const HRESULT hr = ClearListedRules(kFunction, L"get_Rules failed: 0x%08lx\n", rules); Failed(hr))
    return hr;
  const HRESULT hr = AddFwRule(rules);
  if (!Failed(hr)) LOG(kFunction, L"(-)");
  return hr;
}

HRESULT SFirewallManager::DeleteFirewallProcess() {
  constexpr const wchar_t* kFunction = L"SFirewallManager::DeleteFirewallProcess";
  LOG(kFunction, L"(+)");
  INetFwRules rules;
  if (const HRESULT hr = ClearListedRules(kFunction, L"get_Rules failed: 0x%08lx", rules); Failed(hr))
    return hr;
  LOG(kFunction, L"(-)");
  return S_OK;
}

HRESULT SFirewallManager::RemoveFwPoliciesByDirectory(INetFwRules& rules) {
  constexpr const wchar_t* kFunction = L"SFirewallManager::RemoveFwPoliciesByDirectory";
  LOG(kFunction, L"(+)");
  std::vector<INetFwRule> all;
  HRESULT result = rules.Enumerate(&all);
  if (Failed(result)) return result;
  const std::wstring listed[] = {_ruleName, kProductName, kProgramFileName};
  for (const INetFwRule& rule : all) {
    std::wstring name;
    if (Failed(rule.get_Name(&name)) || name.empty()) continue;
    // Exact and case-sensitive: a rule of a name differing only in case is someone else's.
    bool match = false;
    for (const std::wstring& n : listed) match = match || name == n;
    if (!match) continue;
    LOG(kFunction, L"IsNameListed: %s", name.c_str());
    result = rules.Remove(name);
    if (Failed(result)) LOG(kFunction, L"Remove failed: %s", name.c_str());
  }
  LOG(kFunction, L"(-)");
  return result;
}

HRESULT SFirewallManager::SetRule(INetFwRule& rule, LONG direction) {
  HRESULT hr = rule.put_Name(_ruleName);
  if (!Failed(hr)) hr = rule.put_ApplicationName(_programPath);
  if (!Failed(hr)) hr = rule.put_Protocol(NET_FW_IP_PROTOCOL_ANY);
  if (!Failed(hr)) hr = rule.put_Profiles(NET_FW_PROFILE2_ALL);
  if (!Failed(hr)) hr = rule.put_Action(NET_FW_ACTION_ALLOW);
  if (!Failed(hr)) hr = rule.put_Enabled(TRUE);
  if (!Failed(hr)) hr = rule.put_Direction(direction);
  return hr;
}

HRESULT SFirewallManager::GetFwInRule(INetFwRule& rule) {
  LOG(L"SFirewallManager::GetFwInRule", L"(+)");
  const HRESULT hr = SetRule(rule, NET_FW_RULE_DIR_IN);
  if (!Failed(hr)) LOG(L"SFirewallManager::GetFwInRule", L"(-)");
  return hr;
}

HRESULT SFirewallManager::GetFwOutRule(INetFwRule& rule) {
  LOG(L"SFirewallManager::GetFwOutRule", L"(+)");
  const HRESULT hr = SetRule(rule, NET_FW_RULE_DIR_OUT);
  if (!Failed(hr)) LOG(L"SFirewallManager::GetFwOutRule", L"(-)");
  return hr;
}

HRESULT SFirewallManager::AddFwRule(INetFwRules& rules) {
  constexpr const wchar_t* kFunction = L"SFirewallManager::AddFwRule";
  LOG(kFunction, L"(+)");
  INetFwRule in, out;
  if (const HRESULT hr = GetFwInRule(in); Failed(hr)) {
    OutputDebugStringW(L"Failed to get In Rule");
    return hr;
  }
  if (const HRESULT hr = GetFwOutRule(out); Failed(hr)) {
    OutputDebugStringW(L"Failed to get Out Rule");
    return hr;
  }
  // An inbound rule added before the outbound one failed stays: the next add replaces it.
  if (const HRESULT hr = rules.Add(in); Failed(hr)) {
    OutputDebugStringW(L"Failed to Add In Rule");
    return hr;
  }
  if (const HRESULT hr = rules.Add(out); Failed(hr)) {
    OutputDebugStringW(L"Failed to Add Out Rule");
    return hr;
  }
  LOG(kFunction, L"(-)");
  return S_OK;
}
