// The portable-device layer over real libmtp: a made-up phone in a umockdev testbed, whose
// transfers the PTP responder of MtpTestbed answers, opened and listed by a probe process that
// runs with umockdev's preload library.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/wpd/tests/MtpTestbed.h"

namespace {

std::string Root() {
  const char* root = std::getenv("KELDA_ROOT");
  return root ? root : "/tmp";
}

std::string ReadAll(const std::string& file) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Runs a command with umockdev's preload library (ahead of the sanitizers' runtime); its exit
// status.
int RunPreloaded(const std::string& command, const std::string& log) {
  const std::string line =
      "ASAN_OPTIONS=\"$ASAN_OPTIONS:verify_asan_link_order=0\" timeout 120 umockdev-wrapper " + command +
      " > '" + log + "' 2>&1";
  return std::system(line.c_str());
}

// The probe's report on the device that id names.
std::string Probe(const std::string& id, const std::string& out) {
  const int status =
      RunPreloaded("'" KELDA_BINARY_DIR "/bin/platform_wpd_probe' '" + id + "' '" + out + "'", out + ".log");
  if (status != 0) return "exit status " + std::to_string(status) + ": " + ReadAll(out + ".log");
  return ReadAll(out);
}

TEST(LibmtpTest, ThePhonesStoragesAreListedWithTheirSizes) {
  if (std::system("command -v umockdev-wrapper > /dev/null 2>&1") != 0)
    GTEST_SKIP() << "umockdev-wrapper is not installed";
  wpdtest::MtpTestbed phone({{0x00010001, 3, 64000000000ull, 12345678901ull, "Internal storage"},
                             {0x00020002, 4, 31914983424ull, 0ull, "SD card"}});
  if (!phone.Problem().empty()) GTEST_SKIP() << phone.Problem();
  const std::string out = Root() + "/probe.out";
  // The preload library must show the testbed's sysfs to a child before anything is tried.
  if (RunPreloaded("sh -c 'test -e /sys/bus/usb/devices/1-7/descriptors'", out + ".log") != 0)
    GTEST_SKIP() << "umockdev's preload library does not take effect here: " << ReadAll(out + ".log");

  EXPECT_EQ(
      "open 0x00000000\n"
      "s10001 0x00000000 \"Internal storage\" 64000000000 12345678901\n"
      "s20002 0x00000000 \"SD card\" 31914983424 0\n",
      Probe("USB\\VID_2F1A&PID_0A43\\R5CT0000001", out));
  const std::vector<uint16_t> ops = phone.Operations();
  auto has = [&](uint16_t code) { return std::find(ops.begin(), ops.end(), code) != ops.end(); };
  EXPECT_TRUE(has(0x1002)) << "OpenSession";
  EXPECT_TRUE(has(0x1004)) << "GetStorageIDs";
  EXPECT_TRUE(has(0x1005)) << "GetStorageInfo";
  ASSERT_FALSE(ops.empty());
  EXPECT_EQ(0x1003, ops.back()) << "the session ends with the device's Close";
  EXPECT_TRUE(phone.Unknown().empty()) << phone.Unknown().front();

  // Another phone's ids find no device.
  EXPECT_EQ("open 0x80070490\n", Probe("USB\\VID_2F1A&PID_0A44", out));
}

}  // namespace
