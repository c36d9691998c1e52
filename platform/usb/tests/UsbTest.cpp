// The USB area on the two back ends: simulated phones listed, described and opened from
// their folder, and a device that umockdev makes up listed through libusb.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <boost/asio/io_context.hpp>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/Io.h"
#include "platform/base/UniqueFd.h"
#include "platform/usb/Usb.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A device descriptor, then a configuration with a storage interface and the phone's.
Bytes PhoneDescriptors(uint8_t protocol, uint8_t serialIndex) {
  Bytes d = {18, 1, 0, 2, 0, 0, 0, 64, 0xE8, 0x04, 0x60, 0x68, 0, 4, 1, 2, serialIndex, 1};
  const Bytes config = {9, 2, 48,   0, 2, 1,    0,    0x80,     50,                             //
                        9, 4, 0,    0, 1, 8,    6,    0x50,     0,  7,    5, 0x83, 2, 0, 2, 0,  //
                        9, 4, 1,    0, 2, 0xFF, 0x40, protocol, 0,                              //
                        7, 5, 0x81, 2, 0, 2,    0,    7,        5,  0x02, 2, 0,    2, 0};
  d.insert(d.end(), config.begin(), config.end());
  return d;
}

void WriteFile(const std::string& file, const Bytes& bytes) {
  std::ofstream out(file, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

std::string Root() { return std::getenv("KELDA_ROOT"); }

win::base::UniqueFd Listen(const std::string& file) {
  win::base::UniqueFd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, file.c_str(), sizeof address.sun_path - 1);
  if (bind(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd.get(), 2) != 0)
    return {};
  return fd;
}

std::vector<std::string> ListedPaths() {
  std::vector<std::string> paths;
  win::HDEVINFO set = win::SetupDiGetClassDevsW(&win::GUID_DEVINTERFACE_PHONE_LINK, nullptr, nullptr,
                                                win::DIGCF_PRESENT | win::DIGCF_DEVICEINTERFACE);
  win::SP_DEVICE_INTERFACE_DATA data = {};
  data.cbSize = sizeof data;
  for (win::DWORD i = 0;
       win::SetupDiEnumDeviceInterfaces(set, nullptr, &win::GUID_DEVINTERFACE_PHONE_LINK, i, &data); ++i) {
    win::DWORD needed = 0;
    EXPECT_FALSE(win::SetupDiGetDeviceInterfaceDetailW(set, &data, nullptr, 0, &needed, nullptr));
    EXPECT_EQ(win::DWORD(win::ERROR_INSUFFICIENT_BUFFER), win::GetLastError());
    std::vector<uint8_t> room(needed);
    auto* detail = reinterpret_cast<win::SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(room.data());
    detail->cbSize = 6;
    EXPECT_TRUE(win::SetupDiGetDeviceInterfaceDetailW(set, &data, detail, needed, nullptr, nullptr));
    std::string path;
    for (const wchar_t* c = detail->DevicePath; *c; ++c) path += char(*c);
    paths.push_back(path);
  }
  EXPECT_EQ(win::DWORD(win::ERROR_NO_MORE_ITEMS), win::GetLastError());
  win::SetupDiDestroyDeviceInfoList(set);
  return paths;
}

class SimulatedPhonesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = Root() + "/usbsim";
    // Read once, at the first use of the area in this process.
    setenv("KELDA_USBSIM_DIR", folder.c_str(), 1);
    MakePhone("Pixel", 2, "ABC123", "5000", true);
    MakePhone("quiet", 3, "", "12", false);  // no link: not present
    MakePhone("zeta", 3, "", "20000", true);
  }
  void MakePhone(const std::string& name, uint8_t protocol, const std::string& serial,
                 const std::string& speed, bool link) {
    const std::string dir = folder + "/" + name;
    ASSERT_EQ(0, system(("mkdir -p '" + dir + "'").c_str()));
    WriteFile(dir + "/descriptors", PhoneDescriptors(protocol, serial.empty() ? 0 : 3));
    WriteFile(dir + "/speed", Bytes(speed.begin(), speed.end()));
    if (!serial.empty()) WriteFile(dir + "/serial", Bytes(serial.begin(), serial.end()));
    if (link) listeners.push_back(Listen(dir + "/link"));
  }

  std::string folder;
  std::vector<win::base::UniqueFd> listeners;
  const std::string pixel = "\\\\?\\USB#VID_04E8&PID_6860&MI_01#SIM-PIXEL#CONN2";
  const std::string zeta = "\\\\?\\USB#VID_04E8&PID_6860&MI_01#SIM-ZETA#CONN3";
};

TEST_F(SimulatedPhonesTest, PhonesWithALinkAreListedWithTheirFacts) {
  EXPECT_EQ((std::vector<std::string>{pixel, zeta}), ListedPaths());
  EXPECT_EQ(win::usb::kSpeedSuper, win::usb::DeviceSpeed(pixel));
  EXPECT_EQ(win::usb::kSpeedSuperPlus, win::usb::DeviceSpeed(zeta));
  EXPECT_EQ(-1, win::usb::DeviceSpeed("\\\\?\\USB#VID_04E8&PID_6860&MI_01#SIM-GONE#CONN2"));

  uint8_t d[18];
  ASSERT_TRUE(win::usb::DeviceDescriptor(pixel, d));
  EXPECT_EQ(0x04E8, d[8] | d[9] << 8);
  uint8_t config[256];
  EXPECT_EQ(9, win::usb::ConfigDescriptor(pixel, config, 9));
  EXPECT_EQ(48, win::usb::ConfigDescriptor(pixel, config, sizeof config));

  uint8_t s[255];
  EXPECT_EQ(4, win::usb::StringDescriptor(pixel, 0, 0, s, sizeof s));
  EXPECT_EQ(0x0409, s[2] | s[3] << 8);
  ASSERT_EQ(14, win::usb::StringDescriptor(pixel, 3, 0x0409, s, sizeof s));
  EXPECT_EQ((Bytes{14, 3, 'A', 0, 'B', 0, 'C', 0, '1', 0, '2', 0, '3', 0}), Bytes(s, s + 14));
  EXPECT_EQ(-1, win::usb::StringDescriptor(zeta, 3, 0x0409, s, sizeof s));
}

TEST_F(SimulatedPhonesTest, TheChannelCarriesBytesBothWaysAndEndsAsAFailedRead) {
  boost::asio::io_context io;
  win::DWORD error = 0;
  auto channel = win::usb::OpenChannel(pixel, io, &error);
  ASSERT_TRUE(channel) << error;
  win::base::UniqueFd phone(accept(listeners[0].get(), nullptr, nullptr));
  ASSERT_TRUE(phone);

  const char hello[] = "CONN to the phone";
  win::DWORD wrote = 1;
  channel->Write(reinterpret_cast<const uint8_t*>(hello), sizeof hello,
                 [&](win::DWORD e, size_t) { wrote = e; });
  io.run();
  io.restart();
  EXPECT_EQ(0u, wrote);
  char got[sizeof hello] = {};
  ASSERT_EQ(sizeof got, win::base::ReadAll(phone.get(), got, sizeof got));
  EXPECT_STREQ(hello, got);

  ASSERT_TRUE(win::base::WriteAll(phone.get(), "back", 4));
  uint8_t buffer[64];
  size_t read = 0;
  channel->Read(buffer, sizeof buffer, [&](win::DWORD e, size_t n) { read = e ? 0 : n; });
  io.run();
  io.restart();
  EXPECT_EQ(4u, read);

  phone.reset();
  win::DWORD ended = 0;
  channel->Read(buffer, sizeof buffer, [&](win::DWORD e, size_t) { ended = e; });
  io.run();
  io.restart();
  EXPECT_EQ(win::DWORD(win::ERROR_DEVICE_NOT_CONNECTED), ended);

  channel->Close();
  win::DWORD closed = 0;
  channel->Read(buffer, sizeof buffer, [&](win::DWORD e, size_t) { closed = e; });
  io.run();
  EXPECT_EQ(win::DWORD(win::ERROR_OPERATION_ABORTED), closed);
  EXPECT_FALSE(channel->IsOpen());

  EXPECT_FALSE(win::usb::OpenChannel("\\\\?\\USB#VID_04E8&PID_6860&MI_01#SIM-QUIET#CONN3", io, &error));
}

// Transfers queued back to back must reach the phone whole and in order, as on a bulk pipe,
// even when each is far larger than what one socket write takes.
TEST_F(SimulatedPhonesTest, TransfersWrittenBackToBackArriveWholeAndInOrder) {
  boost::asio::io_context io;
  win::DWORD error = 0;
  auto channel = win::usb::OpenChannel(pixel, io, &error);
  ASSERT_TRUE(channel) << error;
  win::base::UniqueFd phone(accept(listeners[0].get(), nullptr, nullptr));
  ASSERT_TRUE(phone);

  constexpr size_t kTransfer = 1 << 20;
  constexpr int kTransfers = 4;
  std::vector<std::vector<uint8_t>> transfers;
  for (int i = 0; i < kTransfers; ++i) transfers.emplace_back(kTransfer, uint8_t('a' + i));
  int done = 0;
  win::DWORD failed = 0;
  for (const auto& t : transfers)
    channel->Write(t.data(), t.size(), [&](win::DWORD e, size_t) {
      ++done;
      failed |= e;
    });
  std::vector<uint8_t> got(kTransfer * kTransfers);
  std::thread reader([&] { win::base::ReadAll(phone.get(), got.data(), got.size()); });
  io.run();
  reader.join();
  EXPECT_EQ(kTransfers, done);
  EXPECT_EQ(0u, failed);
  for (int i = 0; i < kTransfers; ++i)
    EXPECT_EQ(transfers[size_t(i)],
              std::vector<uint8_t>(got.begin() + i * kTransfer, got.begin() + (i + 1) * kTransfer))
        << "transfer " << i;
}

TEST(SetupDiTest, AnotherClassListsNothingAndBadArgumentsAreRefused) {
  const win::GUID other = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
  win::HDEVINFO set =
      win::SetupDiGetClassDevsW(&other, nullptr, nullptr, win::DIGCF_PRESENT | win::DIGCF_DEVICEINTERFACE);
  ASSERT_NE(win::INVALID_HDEVINFO, set);
  win::SP_DEVICE_INTERFACE_DATA data = {};
  data.cbSize = sizeof data;
  EXPECT_FALSE(win::SetupDiEnumDeviceInterfaces(set, nullptr, &other, 0, &data));
  EXPECT_EQ(win::DWORD(win::ERROR_NO_MORE_ITEMS), win::GetLastError());
  EXPECT_TRUE(win::SetupDiDestroyDeviceInfoList(set));
  EXPECT_EQ(win::INVALID_HDEVINFO, win::SetupDiGetClassDevsW(nullptr, nullptr, nullptr, win::DIGCF_PRESENT));
  EXPECT_EQ(nullptr, win::RegisterDeviceNotificationW(nullptr, nullptr, win::DEVICE_NOTIFY_SERVICE_HANDLE));
}

// A device that umockdev makes up (its sysfs attributes and device node) is found through
// libusb with its bus and port, its speed and its configuration.
TEST(LibusbEnumerationTest, AFakeDeviceUnderUmockdevIsListed) {
  if (system("command -v umockdev-run > /dev/null 2>&1") != 0)
    GTEST_SKIP() << "umockdev-run is not installed";
  const Bytes d = PhoneDescriptors(2, 0);
  std::string hex;
  for (uint8_t b : d) {
    char two[3];
    std::snprintf(two, sizeof two, "%02X", b);
    hex += two;
  }
  const std::string file = Root() + "/phone.umockdev";
  const std::string text =
      "P: /devices/pci0000:00/0000:00:14.0/usb1/1-4\nN: bus/usb/001/003\nE: DEVNAME=/dev/bus/usb/001/003\n"
      "E: DEVTYPE=usb_device\nE: DRIVER=usb\nE: BUSNUM=001\nE: DEVNUM=003\nE: MAJOR=189\nE: MINOR=2\n"
      "E: SUBSYSTEM=usb\nA: busnum=1\nA: devnum=3\nA: speed=480\nA: idVendor=04e8\nA: idProduct=6860\n"
      "H: descriptors=" +
      hex + "\n";
  WriteFile(file, Bytes(text.begin(), text.end()));
  const std::string out = Root() + "/probe.out";
  // umockdev preloads its library ahead of the sanitizers' runtime.
  const std::string command = "ASAN_OPTIONS=\"$ASAN_OPTIONS:verify_asan_link_order=0\" umockdev-run -d '" +
                              file + "' -- '" KELDA_BINARY_DIR "/bin/platform_usb_probe' > '" + out +
                              "' 2>&1";
  ASSERT_EQ(0, system(command.c_str()));
  std::ifstream in(out);
  std::string line;
  std::getline(in, line);
  EXPECT_EQ("\\\\?\\USB#VID_04E8&PID_6860&MI_01#1-4#CONN2 speed 3 config 48", line);
}

}  // namespace
