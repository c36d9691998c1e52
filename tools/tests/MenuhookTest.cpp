// The shell extension's registration: what the registration program is given.
#include <gtest/gtest.h>

#include "tools/tests/ToolsTestSupport.h"

namespace {

using namespace tools_test;

class MenuhookTest : public ::testing::Test {
 protected:
  void SetUp() override { AdoptOrphans(); }
  // Runs menuhook and waits until what it started has ended too.
  int Menuhook(const std::vector<std::string>& args) {
    std::vector<std::string> argv{Program("menuhook")};
    argv.insert(argv.end(), args.begin(), args.end());
    const int code = kelda_test::Run(argv).exitCode;
    EXPECT_TRUE(AwaitNoChildren());
    return code;
  }
  StandIns _standIns{Root() + "/bin"};
};

TEST_F(MenuhookTest, TheLibraryPathIsOneArgumentAsItStands) {
  _standIns.Add("regsvr32");
  const std::string library = "/tmp/a b\"c.so";
  EXPECT_EQ(0, Menuhook({"reg", library}));
  EXPECT_EQ(0, Menuhook({"unreg", library}));
  EXPECT_EQ((std::vector<std::vector<std::string>>{{"/s", library}, {"/s", "/u", library}}),
            _standIns.Runs("regsvr32"));
}

TEST_F(MenuhookTest, OtherOperationsAndCountsStartNothing) {
  _standIns.Add("regsvr32");
  const std::vector<std::vector<std::string>> cases = {
      {"REG", "/tmp/x.so"}, {"Unreg", "/tmp/x.so"}, {"reg"}, {"reg", "/tmp/x.so", "more"}, {}};
  for (const auto& args : cases) EXPECT_EQ(0, Menuhook(args));
  EXPECT_TRUE(_standIns.Runs("regsvr32").empty());
}

TEST_F(MenuhookTest, NoRegistrationProgramIsTwo) {
  // PATH holds the stand-ins' folder and nothing else.
  const char* path = std::getenv("PATH");
  const std::string kept = path ? path : "";
  setenv("PATH", (Root() + "/bin").c_str(), 1);
  const int code = Menuhook({"reg", "/tmp/x.so"});
  setenv("PATH", kept.c_str(), 1);
  EXPECT_EQ(2, code);
}

}  // namespace
