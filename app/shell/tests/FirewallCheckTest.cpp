// The firewall check on the machine store's rules: which sets of rules let the program
// through, and the rule tool started from the program's folder adding the rules that do.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "app/shell/AppUtil.h"
#include "app/shell/CheckFireWall.h"
#include "lindra/Lindra.h"
#include "platform/firewall/Firewall.h"
#include "platform/text/DebugOutput.h"

namespace {

using namespace win;

struct RuleSpec {
  bool ours;  // for the test program (else for another one)
  LONG direction;
  LONG action;
  BOOL enabled;
  LONG profiles;
  bool upperCasePath = false;
};

INetFwRule Rule(const RuleSpec& spec, int n) {
  std::wstring path = spec.ours ? ModuleFilePathGet().str() : L"/opt/other/program";
  if (spec.upperCasePath)
    for (wchar_t& c : path) c = wchar_t(std::towupper(c));
  INetFwRule rule;
  rule.put_Name(L"rule " + std::to_wstring(n));
  rule.put_ApplicationName(path);
  rule.put_Direction(spec.direction);
  rule.put_Action(spec.action);
  rule.put_Enabled(spec.enabled);
  rule.put_Profiles(spec.profiles);
  return rule;
}

void ClearRules() {
  INetFwRules rules;
  std::vector<INetFwRule> listed;
  ASSERT_EQ(S_OK, rules.Enumerate(&listed));
  for (const INetFwRule& r : listed) {
    std::wstring name;
    r.get_Name(&name);
    ASSERT_EQ(S_OK, rules.Remove(name));
  }
}

class FirewallCheckTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::SetDebugOutputSink([this](const std::wstring& line) { lines.push_back(line); });
  }
  void TearDown() override { test::SetDebugOutputSink(nullptr); }
  bool Saw(const std::wstring& part) const {
    for (const auto& l : lines)
      if (l.find(part) != std::wstring::npos) return true;
    return false;
  }
  std::vector<std::wstring> lines;
};

constexpr LONG kIn = NET_FW_RULE_DIR_IN, kOut = NET_FW_RULE_DIR_OUT;
constexpr LONG kAllow = NET_FW_ACTION_ALLOW, kBlock = NET_FW_ACTION_BLOCK;
constexpr LONG kAll = NET_FW_PROFILE2_ALL, kPrivate = NET_FW_PROFILE2_PRIVATE;
constexpr LONG kThree = NET_FW_PROFILE2_DOMAIN | NET_FW_PROFILE2_PRIVATE | NET_FW_PROFILE2_PUBLIC;

TEST_F(FirewallCheckTest, OnlyGoodRulesBothWaysAndNoOtherLetTheProgramThrough) {
  const struct Case {
    const char* what;
    std::vector<RuleSpec> rules;
    bool through;
  } cases[] = {
      {"no rules", {}, false},
      {"inbound only", {{true, kIn, kAllow, TRUE, kAll}}, false},
      {"both ways", {{true, kIn, kAllow, TRUE, kAll}, {true, kOut, kAllow, TRUE, kThree}}, true},
      {"both ways, the path in other letter case",
       {{true, kIn, kAllow, TRUE, kAll, true}, {true, kOut, kAllow, TRUE, kAll, true}}, true},
      {"a disabled rule beside good ones",
       {{true, kIn, kAllow, TRUE, kAll}, {true, kOut, kAllow, TRUE, kAll}, {true, kIn, kAllow, FALSE, kAll}}, false},
      {"a private-profile rule beside good ones",
       {{true, kIn, kAllow, TRUE, kAll}, {true, kOut, kAllow, TRUE, kAll}, {true, kOut, kAllow, TRUE, kPrivate}},
       false},
      {"a blocking rule first", {{true, kIn, kBlock, TRUE, kAll}, {true, kIn, kAllow, TRUE, kAll},
                                 {true, kOut, kAllow, TRUE, kAll}}, false},
      {"bad rules of another program do not count",
       {{false, kIn, kBlock, FALSE, kPrivate}, {true, kIn, kAllow, TRUE, kAll}, {true, kOut, kAllow, TRUE, kAll}},
       true},
  };
  for (const Case& c : cases) {
    ClearRules();
    INetFwRules rules;
    int n = 0;
    for (const RuleSpec& spec : c.rules) ASSERT_EQ(S_OK, rules.Add(Rule(spec, ++n))) << c.what;
    lines.clear();
    EXPECT_EQ(c.through, CheckFireWall::IsFirewallEnabled()) << c.what;
    EXPECT_TRUE(Saw(std::wstring(L"CheckFireWall::IsFirewallEnabled[-] bFireWallIsOn = ") + (c.through ? L"1" : L"0")))
        << c.what;
    EXPECT_TRUE(Saw(L"Cleanup called.")) << c.what;
  }
  CString lower = ModuleFilePathGet();
  lower.MakeLower();
  EXPECT_TRUE(Saw(L"strAppFilePath: " + std::wstring(lower.GetString())));
  EXPECT_TRUE(Saw(L"Profile: Private"));
  EXPECT_TRUE(Saw(L"Direction: Out"));
}

TEST_F(FirewallCheckTest, TheRuleToolBesideTheProgramAddsTheRulesThatLetItThrough) {
  ClearRules();
  ASSERT_FALSE(CheckFireWall::IsFirewallEnabled());
  EXPECT_EQ(1, CheckFireWall::AddFirewall());
  const std::wstring parameters = L"add \"" + std::wstring(ModuleFilePathGet().GetString()) + L"\" \"" +
                                  std::wstring(AfxGetStrRes(L"QIR_PRODUCTNAME").GetString()) + L"\"";
  EXPECT_TRUE(Saw(L"ShellExecute Param for portwarden.exe = " + parameters));
  // The tool is not waited for: its rules appear once it has run.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  bool through = false;
  while (!(through = CheckFireWall::IsFirewallEnabled()) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_TRUE(through);
  std::vector<INetFwRule> listed;
  ASSERT_EQ(S_OK, INetFwRules().Enumerate(&listed));
  ASSERT_EQ(2u, listed.size());
  std::wstring name;
  listed[0].get_Name(&name);
  EXPECT_EQ(std::wstring(AfxGetStrRes(L"QIR_PRODUCTNAME").GetString()), name);
}

}  // namespace
