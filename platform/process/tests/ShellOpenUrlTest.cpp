#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "platform/process/Process.h"
#include "tests/support/RecordingOpener.h"

namespace {

class ShellOpenUrlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* root = std::getenv("KELDA_ROOT");
    ASSERT_TRUE(root && *root);
    opener = std::make_unique<kelda_test::RecordingOpener>(root);
  }
  std::string Opened() { return opener->Opened(); }

  std::unique_ptr<kelda_test::RecordingOpener> opener;
};

TEST_F(ShellOpenUrlTest, AnAllowedAddressGoesToTheOpenerAsItsOneArgument) {
  const std::string url = "https://help.example/page?a=1&b=$(touch x) 'q'";
  ASSERT_EQ(DWORD(win::ERROR_SUCCESS), win::process::ShellOpenUrl(url, {"http", "https"}));
  EXPECT_EQ(url + "\n", Opened());
}

TEST_F(ShellOpenUrlTest, OtherSchemesAndControlCharactersAreRefused) {
  for (const std::string url :
       {"file:///etc/passwd", "javascript:alert(1)", "HTTPX://a", "-x", "", "http://a\nb", "nocolon"}) {
    EXPECT_EQ(DWORD(win::ERROR_ACCESS_DENIED), win::process::ShellOpenUrl(url, {"http", "https"})) << url;
  }
  EXPECT_EQ(DWORD(win::ERROR_SUCCESS), win::process::ShellOpenUrl("HTTP://Upper.example/", {"http"}));
  EXPECT_EQ("HTTP://Upper.example/\n", Opened());
}

}  // namespace
