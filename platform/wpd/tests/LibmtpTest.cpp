// The portable-device layer over real libmtp: a made-up phone in a umockdev testbed, whose
// transfers the PTP responder of MtpTestbed answers, opened and listed by a probe process that
// runs with umockdev's preload library.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "platform/wpd/tests/MtpTestbed.h"

namespace {

std::string Root() {
  const char* root = std::getenv("KELDA_ROOT");
  return root ? root : "/tmp";
}

// The probe's report on the device that id names.
std::string Probe(const std::string& id, const std::string& out, const std::string& more = "") {
  const int status = wpdtest::MtpTestbed::RunPreloaded(
      "'" KELDA_BINARY_DIR "/bin/platform_wpd_probe' '" + id + "' '" + out + "' " + more, out + ".log");
  if (status != 0) return "exit status " + std::to_string(status) + ": " + wpdtest::MtpTestbed::ReadAll(out + ".log");
  return wpdtest::MtpTestbed::ReadAll(out);
}

TEST(LibmtpTest, ThePhonesStoragesAreListedWithTheirSizes) {
  if (std::system("command -v umockdev-wrapper > /dev/null 2>&1") != 0)
    GTEST_SKIP() << "umockdev-wrapper is not installed";
  wpdtest::MtpTestbed phone({{0x00010001, 3, 64000000000ull, 12345678901ull, "Internal storage"},
                             {0x00020002, 4, 31914983424ull, 0ull, "SD card"}});
  const std::string out = Root() + "/probe.out";
  const std::string unavailable = phone.Unavailable(out);
  if (!unavailable.empty()) GTEST_SKIP() << unavailable;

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

// The objects of a storage, a folder made and a folder removed with what is in it, and the
// device object's texts and vendor extension description as libmtp gives them.
TEST(LibmtpTest, ObjectsFoldersAndTheDeviceObject) {
  if (std::system("command -v umockdev-wrapper > /dev/null 2>&1") != 0)
    GTEST_SKIP() << "umockdev-wrapper is not installed";
  wpdtest::MtpTestbed phone({{0x00010001, 3, 1000, 400, "Internal storage"}},
                            {{0x10, 0x00010001, 0, "DCIM", true, 0},
                             {0x11, 0x00010001, 0x10, "a.jpg", false, 1234},
                             {0x12, 0x00010001, 0, "notes.txt", false, 5}},
                            "microsoft.com: 1.0; morvane.com/Kelda; android.com: 1.0;");
  const std::string out = Root() + "/probe.out";
  const std::string unavailable = phone.Unavailable(out);
  if (!unavailable.empty()) GTEST_SKIP() << unavailable;

  EXPECT_EQ(
      "open 0x00000000\n"
      "s10001 0x00000000 \"Internal storage\" 1000 400\n"
      "device \"R5CT0000001\" \"Test Phone\"\n"
      // libmtp keeps the elements that carry a version, and only those.
      "description 0x00000000 \"microsoft.com: 1.0; android.com: 1.0; \"\n"
      "o10 s10001 folder \"DCIM\"\n"
      "o11 o10 file \"a.jpg\"\n"
      "o12 s10001 file \"notes.txt\"\n"
      "create 0x00000000 o100\n"
      "delete 0x00000000\n"
      "after o12\n",
      Probe("USB\\VID_2F1A&PID_0A43\\R5CT0000001", out, "tree"));
  const std::vector<wpdtest::PhoneObject> left = phone.Objects();
  ASSERT_EQ(1u, left.size());
  EXPECT_EQ("notes.txt", left[0].name);
  const std::vector<uint16_t> ops = phone.Operations();
  auto count = [&](uint16_t code) { return std::count(ops.begin(), ops.end(), code); };
  EXPECT_EQ(1, count(0x100C)) << "SendObjectInfo";
  EXPECT_EQ(1, count(0x100B)) << "DeleteObject";
  EXPECT_TRUE(phone.Unknown().empty()) << phone.Unknown().front();
}

}  // namespace
