// The host controllers and hubs on a folder laid out as sysfs lays it out: the names that open,
// and the requests a walk of the USB tree sends, with their records and their failures.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/sync/Sync.h"
#include "platform/usb/CfgMgr.h"
#include "platform/usb/Usb.h"
#include "platform/usb/UsbHubs.h"
#include "tests/support/FakeUsbTree.h"

namespace {

using namespace win;

class UsbHubsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = std::string(std::getenv("KELDA_ROOT")) + "/usb-hubs";
    // Bus 1 (four ports): a hub on port 2 with a phone on its port 3, a low-speed device on
    // port 4. Bus 2 (two ports, super speed): nothing.
    kelda_test::AddUsbNode(root, "usb1",
                           {{"idVendor", "1d6b"}, {"idProduct", "0002"}, {"bDeviceClass", "09"}, {"maxchild", "4"},
                            {"product", "xHCI Host Controller"}, {"speed", "480"}});
    kelda_test::AddUsbNode(root, "1-0:1.0", {{"bInterfaceNumber", "00"}});
    kelda_test::AddUsbNode(root, "usb2",
                           {{"idVendor", "1d6b"}, {"idProduct", "0003"}, {"bDeviceClass", "09"}, {"maxchild", "2"},
                            {"speed", "5000"}});
    kelda_test::AddUsbNode(root, "1-2",
                           {{"idVendor", "05e3"}, {"idProduct", "0610"}, {"bDeviceClass", "09"}, {"maxchild", "4"},
                            {"speed", "480"}, {"devnum", "3"}, {"bmAttributes", "e0"}});
    kelda_test::AddUsbNode(root, "1-2.3",
                           {{"idVendor", "04e8"}, {"idProduct", "6860"}, {"bDeviceClass", "00"}, {"speed", "480"},
                            {"devnum", "5"}, {"version", " 2.00"}, {"bcdDevice", "0400"}, {"bMaxPacketSize0", "64"},
                            {"bNumConfigurations", "1"}, {"bConfigurationValue", "1"}, {"product", "Phone"}});
    kelda_test::AddUsbNode(root, "1-4",
                           {{"idVendor", "046d"}, {"idProduct", "c077"}, {"bDeviceClass", "00"}, {"speed", "1.5"}});
    usb::test::SetDeviceTreeRoot(root);
  }
  void TearDown() override { usb::test::SetDeviceTreeRoot({}); }

  static HANDLE Open(const std::wstring& name) {
    return CreateFileW(name.c_str(), GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  }
  // A name record's text, asked as the walk asks: the fixed part first, then the whole.
  static std::wstring Name(HANDLE file, DWORD code, ULONG port = 0) {
    const bool onPort = code == IOCTL_USB_GET_NODE_CONNECTION_NAME ||
                        code == IOCTL_USB_GET_NODE_CONNECTION_DRIVERKEY_NAME;
    const size_t fixed = onPort ? offsetof(USB_NODE_CONNECTION_NAME, NodeName) : offsetof(USB_HCD_DRIVERKEY_NAME, DriverKeyName);
    const size_t lengthAt = onPort ? offsetof(USB_NODE_CONNECTION_NAME, ActualLength) : 0;
    std::vector<uint8_t> buffer(fixed + sizeof(WCHAR), 0);
    std::memcpy(buffer.data(), &port, sizeof(port));
    DWORD got = 0;
    if (!DeviceIoControl(file, code, buffer.data(), DWORD(buffer.size()), buffer.data(), DWORD(buffer.size()), &got,
                         nullptr))
      return L"(failed " + std::to_wstring(GetLastError()) + L")";
    ULONG actual = 0;
    std::memcpy(&actual, buffer.data() + lengthAt, sizeof(actual));
    buffer.assign(actual, 0);
    std::memcpy(buffer.data(), &port, sizeof(port));
    if (!DeviceIoControl(file, code, buffer.data(), actual, buffer.data(), actual, &got, nullptr) || got != actual)
      return L"(second request failed)";
    return std::wstring(reinterpret_cast<const wchar_t*>(buffer.data() + fixed));
  }
  static bool Connection(HANDLE hub, ULONG port, DWORD code, USB_NODE_CONNECTION_INFORMATION_EX& info) {
    std::memset(&info, 0xAB, sizeof(info));
    info.ConnectionIndex = port;
    DWORD got = 0;
    return DeviceIoControl(hub, code, &info, sizeof(info), &info, sizeof(info), &got, nullptr) &&
           got == sizeof(info);
  }

  std::string root;
};

TEST_F(UsbHubsTest, EachControllerOpensByNumberAndByInterfacePathAndNamesItsRootHub) {
  HDEVINFO set = SetupDiGetClassDevsW(&GUID_DEVINTERFACE_USB_HOST_CONTROLLER, nullptr, nullptr,
                                      DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
  ASSERT_NE(INVALID_HDEVINFO, set);
  std::vector<std::wstring> paths;
  SP_DEVICE_INTERFACE_DATA data{sizeof(data), {}, 0, 0};
  for (DWORD i = 0; SetupDiEnumDeviceInterfaces(set, nullptr, &GUID_DEVINTERFACE_USB_HOST_CONTROLLER, i, &data); ++i) {
    DWORD needed = 0;
    EXPECT_FALSE(SetupDiGetDeviceInterfaceDetailW(set, &data, nullptr, 0, &needed, nullptr));
    std::vector<uint8_t> block(needed, 0);
    auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(block.data());
    detail->cbSize = 6;
    ASSERT_TRUE(SetupDiGetDeviceInterfaceDetailW(set, &data, detail, needed, nullptr, nullptr));
    paths.push_back(detail->DevicePath);
  }
  EXPECT_EQ(DWORD(ERROR_NO_MORE_ITEMS), GetLastError());
  SetupDiDestroyDeviceInfoList(set);
  ASSERT_EQ(2u, paths.size());
  EXPECT_FALSE(SetupDiEnumDeviceInterfaces(set = SetupDiGetClassDevsW(&GUID_DEVINTERFACE_PHONE_LINK, nullptr, nullptr,
                                                                      DIGCF_PRESENT | DIGCF_DEVICEINTERFACE),
                                           nullptr, &GUID_DEVINTERFACE_USB_HOST_CONTROLLER, 0, &data))
      << "a set lists the interfaces of its own class only";
  SetupDiDestroyDeviceInfoList(set);

  const char* rootHubs[] = {"usb1", "usb2"};
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(rootHubs[i]);
    HANDLE byNumber = Open(L"\\\\.\\HCD" + std::to_wstring(i));
    HANDLE byPath = Open(paths[i]);
    ASSERT_NE(INVALID_HANDLE_VALUE, byNumber);
    ASSERT_NE(INVALID_HANDLE_VALUE, byPath);
    const std::wstring key = Name(byNumber, IOCTL_GET_HCD_DRIVERKEY_NAME);
    EXPECT_EQ(L"kelda-usb\\" + std::wstring(rootHubs[i], rootHubs[i] + 4), key);
    EXPECT_EQ(key, Name(byPath, IOCTL_GET_HCD_DRIVERKEY_NAME)) << "one controller, two ways in";
    const std::wstring hubName = Name(byNumber, IOCTL_USB_GET_ROOT_HUB_NAME);
    EXPECT_EQ(L"USB#HUB#" + std::wstring(rootHubs[i], rootHubs[i] + 4), hubName);
    HANDLE hub = Open(L"\\\\.\\" + hubName);
    EXPECT_NE(INVALID_HANDLE_VALUE, hub);
    DWORD got = 0;
    EXPECT_FALSE(DeviceIoControl(byNumber, IOCTL_USB_GET_NODE_CONNECTION_INFORMATION_EX, nullptr, 0, nullptr, 0, &got,
                                 nullptr));
    EXPECT_EQ(DWORD(ERROR_NOT_SUPPORTED), GetLastError()) << "a controller has no ports";
    CloseHandle(hub);
    CloseHandle(byNumber);
    CloseHandle(byPath);
  }
  for (const wchar_t* name : {L"\\\\.\\HCD2", L"\\\\.\\HCD", L"\\\\.\\USB#HUB#1-2.3", L"\\\\.\\USB#HUB#../usb1",
                              L"\\\\.\\USB#HUB#9-9", L"/dev/null"}) {
    EXPECT_EQ(INVALID_HANDLE_VALUE, Open(name));
    EXPECT_EQ(DWORD(ERROR_FILE_NOT_FOUND), GetLastError());
  }
}

TEST_F(UsbHubsTest, AHubTellsItsPortsAndWhatIsOnEach) {
  HANDLE hub = Open(L"\\\\.\\USB#HUB#usb1");
  ASSERT_NE(INVALID_HANDLE_VALUE, hub);
  USB_NODE_INFORMATION node{};
  DWORD got = 0;
  ASSERT_TRUE(DeviceIoControl(hub, IOCTL_USB_GET_NODE_INFORMATION, &node, sizeof(node), &node, sizeof(node), &got,
                              nullptr));
  EXPECT_EQ(76u, got);
  EXPECT_EQ(4, reinterpret_cast<const uint8_t*>(&node)[6]) << "the number of ports";
  USB_HUB_CAPABILITIES caps{};
  ASSERT_TRUE(DeviceIoControl(hub, IOCTL_USB_GET_HUB_CAPABILITIES, &caps, 4, &caps, 4, &got, nullptr));
  EXPECT_EQ(1u, caps.HubIs2xCapable);
  EXPECT_FALSE(DeviceIoControl(hub, IOCTL_USB_GET_HUB_CAPABILITIES_EX, &caps, 4, &caps, 4, &got, nullptr));

  struct Port {
    ULONG port;
    ULONG status;
    uint16_t vendor, product;
    uint8_t speed, lowSpeedFlag, isHub;
    const wchar_t* driverKey;
  } ports[] = {
      {1, NoDeviceConnected, 0, 0, 0, 0, 0, L"(failed 1167)"},
      {2, DeviceConnected, 0x05e3, 0x0610, 2, 0, 1, L"kelda-usb\\1-2"},
      {3, NoDeviceConnected, 0, 0, 0, 0, 0, L"(failed 1167)"},
      {4, DeviceConnected, 0x046d, 0xc077, 0, 1, 0, L"kelda-usb\\1-4"},
  };
  for (const Port& p : ports) {
    SCOPED_TRACE(p.port);
    USB_NODE_CONNECTION_INFORMATION_EX info;
    ASSERT_TRUE(Connection(hub, p.port, IOCTL_USB_GET_NODE_CONNECTION_INFORMATION_EX, info));
    EXPECT_EQ(p.port, info.ConnectionIndex);
    EXPECT_EQ(p.status, info.ConnectionStatus);
    EXPECT_EQ(p.vendor, info.DeviceDescriptor.idVendor);
    EXPECT_EQ(p.product, info.DeviceDescriptor.idProduct);
    EXPECT_EQ(p.speed, info.Speed);
    EXPECT_EQ(p.isHub, info.DeviceIsHub);
    ASSERT_TRUE(Connection(hub, p.port, IOCTL_USB_GET_NODE_CONNECTION_INFORMATION, info));
    EXPECT_EQ(p.lowSpeedFlag, info.Speed) << "the plain request's low-speed flag";
    EXPECT_EQ(p.driverKey, Name(hub, IOCTL_USB_GET_NODE_CONNECTION_DRIVERKEY_NAME, p.port));
  }
  USB_NODE_CONNECTION_INFORMATION_EX info;
  EXPECT_FALSE(Connection(hub, 5, IOCTL_USB_GET_NODE_CONNECTION_INFORMATION_EX, info));
  EXPECT_EQ(DWORD(ERROR_INVALID_PARAMETER), GetLastError()) << "past the last port";
  EXPECT_FALSE(Connection(hub, 0, IOCTL_USB_GET_NODE_CONNECTION_INFORMATION_EX, info));

  // The hub on port 2 by its name, and the phone on its port 3 as the descriptor gives it.
  EXPECT_EQ(L"(failed 87)", Name(hub, IOCTL_USB_GET_NODE_CONNECTION_NAME, 4)) << "no hub on port 4";
  const std::wstring downstream = Name(hub, IOCTL_USB_GET_NODE_CONNECTION_NAME, 2);
  EXPECT_EQ(L"USB#HUB#1-2", downstream);
  HANDLE second = Open(L"\\\\.\\" + downstream);
  ASSERT_NE(INVALID_HANDLE_VALUE, second);
  ASSERT_TRUE(Connection(second, 3, IOCTL_USB_GET_NODE_CONNECTION_INFORMATION_EX, info));
  const USB_DEVICE_DESCRIPTOR& d = info.DeviceDescriptor;
  EXPECT_EQ(18, d.bLength);
  EXPECT_EQ(1, d.bDescriptorType);
  EXPECT_EQ(0x0200, d.bcdUSB);
  EXPECT_EQ(0x0400, d.bcdDevice);
  EXPECT_EQ(64, d.bMaxPacketSize0);
  EXPECT_EQ(1, d.bNumConfigurations);
  EXPECT_EQ(1, info.CurrentConfigurationValue);
  EXPECT_EQ(5, info.DeviceAddress);
  // The key names the configuration manager's node of the device.
  DEVINST phone = 0;
  ASSERT_EQ(CR_SUCCESS, CM_Locate_DevNodeW(&phone, L"USB\\VID_04E8&PID_6860\\1-2.3", 0));
  wchar_t key[64] = {};
  ULONG length = sizeof(key);
  ASSERT_EQ(CR_SUCCESS, CM_Get_DevNode_Registry_PropertyW(phone, CM_DRP_DRIVER, nullptr, key, &length, 0));
  EXPECT_EQ(std::wstring(key), Name(second, IOCTL_USB_GET_NODE_CONNECTION_DRIVERKEY_NAME, 3));
  CloseHandle(second);

  // Too small for the fixed part; a closed handle; a device that went away.
  uint8_t small[2] = {};
  EXPECT_FALSE(DeviceIoControl(hub, IOCTL_USB_GET_NODE_INFORMATION, small, 2, small, 2, &got, nullptr));
  EXPECT_EQ(DWORD(ERROR_INSUFFICIENT_BUFFER), GetLastError());
  CloseHandle(hub);
  EXPECT_FALSE(DeviceIoControl(hub, IOCTL_USB_GET_NODE_INFORMATION, &node, sizeof(node), &node, sizeof(node), &got,
                               nullptr));
  EXPECT_EQ(DWORD(ERROR_INVALID_HANDLE), GetLastError());
}

}  // namespace
