// The firewall policy of the machine: its rules, each letting one program through in one
// direction.
//
// nftables cannot match a program path (packets carry no program), so no kernel rule stands
// behind these: a rule is a record in the machine store (HKEY_LOCAL_MACHINE of the registry
// area), one key per rule below kFirewallRulesKey with its seven properties as values. What
// reads the policy (an installer's check, a packet filter of the desktop) reads those
// records. Writing needs a writable machine store, as changing the policy needs an
// administrator on Windows. Any thread may call these; every call reads or writes the store
// anew, so two processes changing the rules at once each see the other's rules.
#pragma once

#include <string>
#include <vector>

#include "platform/base/Export.h"
#include "platform/fs/Fs.h"  // S_OK, E_INVALIDARG, HRESULT_FROM_WIN32
#include "platform/win/WinDef.h"

PLATFORM_API_BEGIN

namespace win {

// Below HKEY_LOCAL_MACHINE. Outside SOFTWARE, so the store's 32-bit view does not move it.
inline constexpr const wchar_t* kFirewallRulesKey =
    L"SYSTEM\\CurrentControlSet\\Services\\SharedAccess\\Parameters\\FirewallPolicy\\FirewallRules";

constexpr LONG NET_FW_IP_PROTOCOL_TCP = 6;
constexpr LONG NET_FW_IP_PROTOCOL_UDP = 17;
constexpr LONG NET_FW_IP_PROTOCOL_ANY = 256;
constexpr LONG NET_FW_PROFILE2_DOMAIN = 0x1;
constexpr LONG NET_FW_PROFILE2_PRIVATE = 0x2;
constexpr LONG NET_FW_PROFILE2_PUBLIC = 0x4;
constexpr LONG NET_FW_PROFILE2_ALL = 0x7FFFFFFF;
constexpr LONG NET_FW_ACTION_BLOCK = 0;
constexpr LONG NET_FW_ACTION_ALLOW = 1;
constexpr LONG NET_FW_RULE_DIR_IN = 1;
constexpr LONG NET_FW_RULE_DIR_OUT = 2;

// One rule (INetFwRule). A new object has no name and no program, any protocol, all
// profiles, allows, is disabled and inbound. A put_ of a value the policy cannot hold
// (a protocol above 256, a direction or action not listed above, no profile) answers
// E_INVALIDARG and keeps the old value.
class INetFwRule {
 public:
  HRESULT get_Name(std::wstring* name) const;
  HRESULT put_Name(const std::wstring& name);
  HRESULT get_ApplicationName(std::wstring* path) const;
  HRESULT put_ApplicationName(const std::wstring& path);
  HRESULT get_Protocol(LONG* protocol) const;
  HRESULT put_Protocol(LONG protocol);
  HRESULT get_Profiles(LONG* profiles) const;
  HRESULT put_Profiles(LONG profiles);
  HRESULT get_Action(LONG* action) const;
  HRESULT put_Action(LONG action);
  HRESULT get_Enabled(BOOL* enabled) const;
  HRESULT put_Enabled(BOOL enabled);
  HRESULT get_Direction(LONG* direction) const;
  HRESULT put_Direction(LONG direction);

 private:
  std::wstring _name;
  std::wstring _applicationName;
  LONG _protocol = NET_FW_IP_PROTOCOL_ANY;
  LONG _profiles = NET_FW_PROFILE2_ALL;
  LONG _action = NET_FW_ACTION_ALLOW;
  BOOL _enabled = FALSE;
  LONG _direction = NET_FW_RULE_DIR_IN;
};

// The policy's rules (INetFwRules). Failures of the store answer HRESULT_FROM_WIN32 of its
// error: ERROR_ACCESS_DENIED where the machine store cannot be written.
class INetFwRules {
 public:
  // The enumeration (get__NewEnum): every rule as the store holds it now, in the order the
  // rules were added. A store that has no rules yet gives none and S_OK.
  HRESULT Enumerate(std::vector<INetFwRule>* rules) const;
  HRESULT get_Count(LONG* count) const;
  // Adds a copy of the rule; a rule without a name is E_INVALIDARG. Names need not be
  // unique, as on Windows.
  HRESULT Add(const INetFwRule& rule);
  // Takes away the first rule (in the enumeration's order) whose name is exactly name; S_OK
  // also when there is none.
  HRESULT Remove(const std::wstring& name);
};

// The policy (INetFwPolicy2): the one rule collection of the machine.
class INetFwPolicy2 {
 public:
  HRESULT get_Rules(INetFwRules* rules) const;
};

}  // namespace win

PLATFORM_API_END
