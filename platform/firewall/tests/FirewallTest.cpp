// The rules as records in the machine store.
#include <gtest/gtest.h>

#include "platform/firewall/Firewall.h"
#include "platform/registry/Registry.h"

namespace win {
namespace {

std::vector<std::wstring> Names() {
  std::vector<INetFwRule> rules;
  EXPECT_EQ(S_OK, INetFwRules().Enumerate(&rules));
  std::vector<std::wstring> names;
  for (const auto& r : rules) {
    std::wstring name;
    r.get_Name(&name);
    names.push_back(name);
  }
  return names;
}

INetFwRule Named(const wchar_t* name, LONG direction = NET_FW_RULE_DIR_IN) {
  INetFwRule rule;
  rule.put_Name(name);
  rule.put_Direction(direction);
  return rule;
}

TEST(FirewallTest, RemoveTakesTheFirstOfTheNameOnly) {
  INetFwRules rules;
  ASSERT_EQ(S_OK, rules.Add(Named(L"A", NET_FW_RULE_DIR_IN)));
  ASSERT_EQ(S_OK, rules.Add(Named(L"B")));
  ASSERT_EQ(S_OK, rules.Add(Named(L"A", NET_FW_RULE_DIR_OUT)));
  EXPECT_EQ(S_OK, rules.Remove(L"a")) << "no rule of that exact name: nothing to do";
  EXPECT_EQ(S_OK, rules.Remove(L"A"));
  EXPECT_EQ((std::vector<std::wstring>{L"B", L"A"}), Names());
  std::vector<INetFwRule> left;
  ASSERT_EQ(S_OK, rules.Enumerate(&left));
  LONG direction = 0;
  left[1].get_Direction(&direction);
  EXPECT_EQ(NET_FW_RULE_DIR_OUT, direction);
  // A rule added after a removal comes last, even where the removed one's number is free.
  ASSERT_EQ(S_OK, rules.Add(Named(L"C")));
  EXPECT_EQ((std::vector<std::wstring>{L"B", L"A", L"C"}), Names());
  LONG count = 0;
  EXPECT_EQ(S_OK, rules.get_Count(&count));
  EXPECT_EQ(3, count);
}

TEST(FirewallTest, ValuesThePolicyCannotHoldAreRefused) {
  INetFwRule rule;
  struct Case {
    HRESULT (INetFwRule::*put)(LONG);
    LONG value;
  };
  const Case refused[] = {{&INetFwRule::put_Protocol, 257}, {&INetFwRule::put_Protocol, -1},
                          {&INetFwRule::put_Direction, 0},  {&INetFwRule::put_Direction, 3},
                          {&INetFwRule::put_Action, 2},     {&INetFwRule::put_Profiles, 0}};
  for (const Case& c : refused) EXPECT_EQ(E_INVALIDARG, (rule.*c.put)(c.value)) << c.value;
  LONG protocol = 0, direction = 0;
  rule.get_Protocol(&protocol);
  rule.get_Direction(&direction);
  EXPECT_EQ(NET_FW_IP_PROTOCOL_ANY, protocol);
  EXPECT_EQ(NET_FW_RULE_DIR_IN, direction);
  EXPECT_EQ(E_INVALIDARG, INetFwRules().Add(INetFwRule())) << "a rule needs a name";
}

// A record whose name is not written yet (another process is adding it) is no rule.
TEST(FirewallTest, ARecordWithoutANameIsPassedBy) {
  HKEY key = nullptr;
  const std::wstring path = std::wstring(kFirewallRulesKey) + L"\\7";
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                                           nullptr, &key, nullptr));
  const DWORD one = 1;
  RegSetValueExW(key, L"Direction", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), sizeof(one));
  RegCloseKey(key);
  EXPECT_TRUE(Names().empty());
  ASSERT_EQ(S_OK, INetFwRules().Add(Named(L"After")));
  EXPECT_EQ(std::vector<std::wstring>{L"After"}, Names());
}

}  // namespace
}  // namespace win
