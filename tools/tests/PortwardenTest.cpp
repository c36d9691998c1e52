// The firewall rule tool as the main program starts it, against the rules in the machine store.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "platform/firewall/Firewall.h"
#include "platform/text/Convert.h"
#include "tools/tests/ToolsTestSupport.h"

namespace {

using namespace tools_test;

struct Rule {
  std::wstring name, application;
  LONG protocol, profiles, action, direction;
  BOOL enabled;
};

std::vector<Rule> Rules() {
  std::vector<win::INetFwRule> rules;
  EXPECT_EQ(win::S_OK, win::INetFwRules().Enumerate(&rules));
  std::vector<Rule> out;
  for (const auto& r : rules) {
    Rule x{};
    r.get_Name(&x.name);
    r.get_ApplicationName(&x.application);
    r.get_Protocol(&x.protocol);
    r.get_Profiles(&x.profiles);
    r.get_Action(&x.action);
    r.get_Direction(&x.direction);
    r.get_Enabled(&x.enabled);
    out.push_back(x);
  }
  return out;
}

void AddRule(const std::wstring& name) {
  win::INetFwRule rule;
  rule.put_Name(name);
  rule.put_ApplicationName(L"/opt/other");
  ASSERT_EQ(win::S_OK, win::INetFwRules().Add(rule));
}

std::vector<std::wstring> Names() {
  std::vector<std::wstring> names;
  for (const Rule& r : Rules()) names.push_back(r.name);
  return names;
}

kelda_test::RunResult Portwarden(const std::vector<std::string>& args) {
  std::vector<std::string> argv{Program("portwarden")};
  argv.insert(argv.end(), args.begin(), args.end());
  kelda_test::RunOptions options;
  options.env["KELDA_DEBUG_OUTPUT"] = "1";
  options.captureErrors = true;
  return kelda_test::Run(argv, options);
}

TEST(PortwardenTest, AddTwiceLeavesOneInboundAndOneOutboundRule) {
  const std::string path = "/opt/kelda/Morvane Kelda/MorvaneKelda";
  for (int run = 0; run < 2; ++run) {
    const kelda_test::RunResult result = Portwarden({"add", path, "Kelda Rule"});
    ASSERT_EQ(0, result.exitCode) << result.out;
  }
  const std::vector<Rule> rules = Rules();
  ASSERT_EQ(2u, rules.size());
  for (size_t i = 0; i < rules.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(L"Kelda Rule", rules[i].name);
    EXPECT_EQ(win::Utf8ToWide(path), rules[i].application);
    EXPECT_EQ(256, rules[i].protocol);
    EXPECT_EQ(0x7FFFFFFF, rules[i].profiles);
    EXPECT_EQ(1, rules[i].action);
    EXPECT_EQ(win::TRUE, rules[i].enabled);
    EXPECT_EQ(LONG(i + 1), rules[i].direction);  // inbound, then outbound
  }
}

// The product's older rule names go whatever name is given; a name that differs only in case
// belongs to someone else.
TEST(PortwardenTest, AddAndDeleteTakeAwayTheProductsNamesOnly) {
  struct Case {
    const char* operation;
    std::vector<std::wstring> left;
  };
  const Case cases[] = {
      {"add", {L"morvane kelda", L"Other", L"Given", L"Given"}},
      {"delete", {L"morvane kelda", L"Other"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.operation);
    for (const wchar_t* name : {L"Morvane Kelda", L"morvane kelda", L"morvanekelda.exe", L"Given", L"Other"})
      AddRule(name);
    const kelda_test::RunResult result = Portwarden({c.operation, "/nowhere/matching", "Given"});
    EXPECT_EQ(0, result.exitCode) << result.out;
    EXPECT_EQ(c.left, Names());
    for (const std::wstring& name : Names()) ASSERT_EQ(win::S_OK, win::INetFwRules().Remove(name));
    ASSERT_TRUE(Names().empty());
  }
}

TEST(PortwardenTest, UnknownOperationsAndCountsDoNothing) {
  AddRule(L"Morvane Kelda");
  const std::vector<std::vector<std::string>> cases = {
      {"ADD", "/opt/a", "Given"},
      {"Delete", "/opt/a", "Given"},
      {"add", "/opt/a"},
      {"add", "/opt/a", "Given", "extra"},
      {},
  };
  for (const auto& args : cases) {
    const kelda_test::RunResult result = Portwarden(args);
    EXPECT_EQ(0, result.exitCode) << result.out;
    EXPECT_EQ(std::vector<std::wstring>{L"Morvane Kelda"}, Names());
  }
}

TEST(PortwardenTest, AnUnwritableStoreFailsWithTwo) {
  // A file where the machine store's folder would be: nothing can create the store.
  std::ofstream(Root() + "/machine") << "not a folder";
  for (const char* operation : {"add", "delete"}) {
    SCOPED_TRACE(operation);
    const kelda_test::RunResult result = Portwarden({operation, "/opt/a", "Given"});
    EXPECT_EQ(operation == std::string("add") ? 2 : 0, result.exitCode) << result.out;
  }
}

TEST(PortwardenTest, LogsEachStepToTheDebuggerOutput) {
  const kelda_test::RunResult result = Portwarden({"add", "/opt/a", "Given"});
  ASSERT_EQ(0, result.exitCode);
  for (const char* line : {"[MorvaneKelda] [main-(", "[MorvaneKelda] portwarden.exe Running!\r\n",
                           "[MorvaneKelda] [SFirewallManager::AddFwRule-(", "] (-)\r\n",
                           "] RemoveFwPoliciesByDirectory Complete\r\n"})
    EXPECT_NE(std::string::npos, result.out.find(line)) << line << "\n" << result.out;
}

}  // namespace
