// The phone device's MTP start over real libmtp: maindrive, preloaded with umockdev, starts the
// MTP service of the portable-device tests' made-up phone. libmtp keeps only the elements of
// the vendor extension description that carry a version, so the phone is not taken for one
// that speaks this product's extension and its app is not started over MTP.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/wpd/tests/MtpTestbed.h"

namespace {

using wpdtest::MtpTestbed;

std::string Root() {
  const char* root = std::getenv("KELDA_ROOT");
  return root ? root : "/tmp";
}

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

TEST(LibmtpStartTest, TheMadeUpPhonesIdentityAndStoragesAreReadAndItsAppStartStopsAtTheExtension) {
  if (std::system("command -v umockdev-wrapper > /dev/null 2>&1") != 0)
    GTEST_SKIP() << "umockdev-wrapper is not installed";
  MtpTestbed phone({{0x00010001, 3, 64000000000ull, 12345678901ull, "Internal storage"},
                    {0x00020002, 4, 31914983424ull, 0ull, "SD card"}},
                   {}, "microsoft.com: 1.0; morvane.com/Kelda; android.com: 1.0;");
  const std::string out = Root() + "/maindrive-mtp.out";
  const std::string unavailable = phone.Unavailable(out);
  if (!unavailable.empty()) GTEST_SKIP() << unavailable;

  const int status = MtpTestbed::RunPreloaded(
      "env KELDA_DEBUG_OUTPUT=1 '" KELDA_BINARY_DIR
      "/bin/maindrive' --mtp '\\\\?\\usb#vid_2f1a&pid_0a43#r5ct0000001#{6ac27878-a6fa-4155-ba85-f98f491d4f33}'",
      out);
  const std::string text = MtpTestbed::ReadAll(out);
  ASSERT_EQ(0, status) << text;
  EXPECT_EQ(1u, Count(text, "MTP 0 \"R5CT0000001\" \"Test Phone\" \"Internal storage\" \"SD card\"\n")) << text;
  EXPECT_EQ(1u, Count(text, "[MorvaneKelda MTP] This device is not supported device. (from MTP)")) << text;
  EXPECT_EQ(0u, Count(text, "EVENT 29")) << text;
  // The later arrival's app start stops before anything goes to the phone.
  EXPECT_EQ(1u, Count(text, "[MorvaneKelda MTP] MTP Extension is unknown version.")) << text;
  EXPECT_EQ(1u, Count(text, "[MorvaneKelda MTP] StartDeviceApp failed")) << text;
  EXPECT_EQ(1u, Count(text, "DONE\n")) << text;
  EXPECT_TRUE(phone.Unknown().empty()) << phone.Unknown().front();
}

}  // namespace
