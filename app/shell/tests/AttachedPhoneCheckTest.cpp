// The attached-phone check: the path test on Windows paths, and the walk over the simulated
// phones that the USB layer lists (KELDA_USBSIM_DIR), each a folder with its descriptors and
// the socket it listens on.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/shell/VeskCheckAttachedUSBDevices.h"
#include "platform/base/UniqueFd.h"
#include "platform/text/DebugOutput.h"

namespace {

using Check = VeskCheckAttachedUSBDevices;

TEST(AttachedPhoneCheckTest, PathsOfThePhonesInConnectivityModeOnly) {
  const struct {
    const wchar_t* path;
    bool phone;
  } cases[] = {
      {L"\\\\?\\usb#vid_04e8&pid_6860&mi_01#6&1a2b3c4d&0&0001#conn2#{f1d70ceb-7c27-4b57-9d79-bd14daa075f3}", true},
      {L"\\\\?\\USB#VID_04E8&PID_6860&MI_01#6&1A2B3C4D&0&0001#CONN2#{F1D70CEB-7C27-4B57-9D79-BD14DAA075F3}", true},
      // Another maker's phone, though it speaks the same link.
      {L"\\\\?\\usb#vid_18d1&pid_6860&mi_01#6&1a2b&0&0001#conn2#{f1d70ceb-7c27-4b57-9d79-bd14daa075f3}", false},
      {L"\\\\?\\usb#vid_04e8&pid_6861&mi_01#6&1a2b&0&0001#conn2#{f1d70ceb-7c27-4b57-9d79-bd14daa075f3}", false},
      // The right ids without the driver's interface class, or without its second protocol.
      {L"\\\\?\\usb#vid_04e8&pid_6860&mi_01#6&1a2b&0&0001#conn2#{6ac27878-a6fa-4155-ba85-f98f491d4f33}", false},
      {L"\\\\?\\usb#vid_04e8&pid_6860&mi_01#6&1a2b&0&0001#conn3#{f1d70ceb-7c27-4b57-9d79-bd14daa075f3}", false},
      {L"conn2#{f1d70ceb-7c27-4b57-9d79-bd14daa075f3}", false},
      {L"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(c.phone, Check::IsConnectedDevicePath(c.path)) << CStringA(c.path).GetString();
}

class AttachedPhoneWalkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = std::string(std::getenv("KELDA_ROOT")) + "/usbsim";
    std::filesystem::create_directories(folder);
    // Read at the USB layer's first use in this process.
    setenv("KELDA_USBSIM_DIR", folder.c_str(), 1);
    win::test::SetDebugOutputSink([this](const std::wstring& line) { lines.push_back(line); });
  }
  void TearDown() override { win::test::SetDebugOutputSink(nullptr); }

  // A phone whose vendor interface speaks protocol (2 or 3), present while it listens.
  void Plug(const std::string& name, uint16_t vendor, uint16_t product, uint8_t protocol) {
    const std::string dir = folder + "/" + name;
    std::filesystem::create_directories(dir);
    const uint8_t d[] = {18,   1, 0,    2, 0, 0, 0, 64, uint8_t(vendor), uint8_t(vendor >> 8), uint8_t(product),
                         uint8_t(product >> 8), 0, 4, 1, 2, 0, 1,
                         // one configuration with the vendor interface and its two bulk ends
                         9, 2, 32, 0, 1, 1, 0, 0x80, 50, 9, 4, 0, 0, 2, 0xFF, 0x40, protocol, 0, 7, 5, 0x81, 2,
                         0, 2, 0, 7, 5, 0x02, 2, 0, 2, 0};
    std::ofstream(dir + "/descriptors", std::ios::binary).write(reinterpret_cast<const char*>(d), sizeof d);
    std::ofstream(dir + "/speed") << "480";
    win::base::UniqueFd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, (dir + "/link").c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(0, bind(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address));
    ASSERT_EQ(0, listen(fd.get(), 1));
    listeners.push_back(std::move(fd));
  }
  int Seen(const std::wstring& part) const {
    int n = 0;
    for (const auto& l : lines) n += l.find(part) != std::wstring::npos ? 1 : 0;
    return n;
  }

  std::string folder;
  std::vector<win::base::UniqueFd> listeners;
  std::vector<std::wstring> lines;
};

TEST_F(AttachedPhoneWalkTest, NoPhoneAnswersFalseWithBothLines) {
  EXPECT_FALSE(Check::CheckAlreadyAttachedDevices(Check::kConnectivityDriver));
  EXPECT_EQ(1, Seen(L"[VeskCheckAttachedUSBDevices::CheckAlreadyAttachedDevices](+)"));
  EXPECT_EQ(1, Seen(L"[VeskCheckAttachedUSBDevices::CheckAlreadyAttachedDevices](-)"));
  EXPECT_FALSE(Check::CheckAlreadyAttachedDevices(7)) << "an index outside the table";
}

TEST_F(AttachedPhoneWalkTest, APhoneOnTheDriversSecondProtocolIsFound) {
  Plug("other", 0x18D1, 0x6860, 2);
  Plug("third", 0x04E8, 0x6860, 3);
  EXPECT_FALSE(Check::CheckAlreadyAttachedDevices(Check::kConnectivityDriver))
      << "another maker's phone, and one on the third protocol";
  Plug("phone", 0x04E8, 0x6860, 2);
  EXPECT_FALSE(Check::CheckAlreadyAttachedDevices(Check::kPortableDevices)) << "no portable device is listed";
  lines.clear();
  EXPECT_TRUE(Check::CheckAlreadyAttachedDevices(Check::kConnectivityDriver));
  EXPECT_EQ(1, Seen(L"[MorvaneKelda Connection] Already connected deviceInstancePath = "
                    L"\\\\?\\usb#vid_04e8&pid_6860&mi_00#sim-phone#conn2#{f1d70ceb-7c27-4b57-9d79-bd14daa075f3}"));
  EXPECT_EQ(1, Seen(L"](-)"));
}

}  // namespace
