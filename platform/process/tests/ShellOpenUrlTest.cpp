#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "platform/fs/Fs.h"
#include "platform/process/Process.h"

namespace {

// An opener of our own on PATH in place of the desktop's: it writes each argument it got on
// a line of its own.
class ShellOpenUrlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* root = std::getenv("KELDA_ROOT");
    ASSERT_TRUE(root && *root);
    bin = std::string(root) + "/bin";
    mkdir(bin.c_str(), 0755);
    seen = std::string(root) + "/opened.txt";
    const std::string script = bin + "/xdg-open";
    std::ofstream(script) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" + seen +
                                 ".part'; done\nmv '" + seen + ".part' '" + seen + "'\n";
    chmod(script.c_str(), 0755);
    const char* path = std::getenv("PATH");
    setenv("PATH", (bin + ":" + (path ? path : "/usr/bin:/bin")).c_str(), 1);
  }

  // What the opener got, once it has run (empty after the deadline).
  std::string Opened() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (access(seen.c_str(), F_OK) != 0 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::string text;
    win::fs::ReadWholeFile(seen, text);
    return text;
  }

  std::string bin;
  std::string seen;
};

TEST_F(ShellOpenUrlTest, AnAllowedAddressGoesToTheOpenerAsItsOneArgument) {
  const std::string url = "https://help.example/page?a=1&b=$(touch x) 'q'";
  ASSERT_EQ(DWORD(win::ERROR_SUCCESS), win::process::ShellOpenUrl(url, {"http", "https"}));
  EXPECT_EQ(url + "\n", Opened());
}

TEST_F(ShellOpenUrlTest, OtherSchemesAndControlCharactersAreRefused) {
  for (const std::string url : {"file:///etc/passwd", "javascript:alert(1)", "HTTPX://a", "-x", "",
                                "http://a\nb", "nocolon"}) {
    EXPECT_EQ(DWORD(win::ERROR_ACCESS_DENIED), win::process::ShellOpenUrl(url, {"http", "https"})) << url;
  }
  EXPECT_EQ(DWORD(win::ERROR_SUCCESS), win::process::ShellOpenUrl("HTTP://Upper.example/", {"http"}));
  EXPECT_EQ("HTTP://Upper.example/\n", Opened());
}

}  // namespace
