// The firewall rules that let one program receive and send: every add first takes away the
// rules of the given name and of the product's older names, so that repeated adds leave one
// inbound and one outbound rule. Runs on the tool's one thread.
#pragma once

#include <string>

#include "platform/firewall/Firewall.h"

class SFirewallManager {
 public:
  SFirewallManager(std::wstring ruleName, std::wstring programPath);

  // S_OK, or the failure of the step that stopped it (each is also logged).
  win::HRESULT AddFirewall();
  win::HRESULT DeleteFirewall();

 private:
  win::HRESULT AddFirewallProcess();
  win::HRESULT DeleteFirewallProcess();
  win::HRESULT ClearListedRules(const wchar_t* function, const wchar_t* getRulesFailed,
                                win::INetFwRules& rules);
  win::HRESULT RemoveFwPoliciesByDirectory(win::INetFwRules& rules);
  win::HRESULT AddFwRule(win::INetFwRules& rules);
  win::HRESULT GetFwInRule(win::INetFwRule& rule);
  win::HRESULT GetFwOutRule(win::INetFwRule& rule);
  win::HRESULT SetRule(win::INetFwRule& rule, LONG direction);

  std::wstring _ruleName;
  std::wstring _programPath;
};

// The tool's log line: "[MorvaneKelda] [function-(line)] text" on the debugger output.
void _Log(int level, const wchar_t* function, int line, const wchar_t* format, ...);
