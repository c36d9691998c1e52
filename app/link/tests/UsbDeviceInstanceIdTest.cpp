// A phone's device id from the interface path it is reported by: the texts' conversions and
// the ids read out of them, and the walk up a tree laid out as sysfs lays out USB.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "app/link/UsbDeviceInstanceId.h"
#include "platform/text/Convert.h"
#include "platform/usb/CfgMgr.h"
#include "tests/support/FakeUsbTree.h"

namespace {

std::string Utf8(const CString& text) { return win::WideToUtf8(text.GetString()); }

TEST(UsbDeviceInstanceIdTest, PathsBecomeInstanceIdsAndIdsGiveTheirVendorAndProduct) {
  struct PathCase {
    const wchar_t* path;
    const char* id;
  } paths[] = {
      {L"\\\\?\\usb#vid_04e8&pid_6860&mi_01#6&2c5b1c3f&0&0001#{f1d70ceb-7c27-4b57-9d79-bd14daa075f3}",
       "USB\\VID_04E8&PID_6860&MI_01\\6&2C5B1C3F&0&0001"},
      {L"\\\\?\\USB#VID_04E8&PID_6860&MI_01#SIM-PHONE1#CONN2", "USB\\VID_04E8&PID_6860&MI_01\\SIM-PHONE1"},
      {L"\\\\?\\usb\\vid_04e8&pid_6860\\r58m",
       "USB\\VID_04E8&PID_6860\\R58M"},  // no '#': the prefix goes only
      {L"USB\\VID_04E8&PID_6860\\R58M", "USB\\VID_04E8&PID_6860\\R58M"},
      {L"", ""},
  };
  for (const PathCase& c : paths) EXPECT_EQ(c.id, Utf8(DevicePathToInstanceId(c.path))) << Utf8(c.path);

  struct HexCase {
    const wchar_t* text;
    WORD value;
  } hex[] = {
      {L"04E8", 0x04E8}, {L"04e8", 0x04E8},  {L"0x6860", 0x6860},
      {L"0X1a", 0x1A},   {L"12345", 0x2345}, {L"ffffffff", 0xFFFF},
      {L"1aZ9", 0x1A},   {L"", 0},           {L"zz", 0},
      {L"0x", 0},        {L"-12", 0},
  };
  for (const HexCase& c : hex) EXPECT_EQ(c.value, HexTextToWord(c.text)) << Utf8(c.text);

  struct IdCase {
    const wchar_t* id;
    WORD vendor, product;
  } ids[] = {
      {L"USB\\VID_04E8&PID_6860&MI_01\\SIM-PHONE1", 0x04E8, 0x6860},
      {L"usb\\vid_04e8&pid_6866\\r58m", 0x04E8, 0x6866},    // found in any case
      {L"\\\\?\\usb#vid_1234#pid_5678?x", 0x1234, 0x5678},  // the token ends at '#' and at '?'
      {L"USB\\VID_&PID_12\\X", 0, 0x12},                    // "VID_" without digits
      {L"USB\\VID_123456&PID_0001", 0x3456, 0x0001},        // only the low 16 bits
      {L"USB\\ROOT_HUB\\USB1", 0, 0},
      {L"", 0, 0},
  };
  for (const IdCase& c : ids) {
    EXPECT_EQ(c.vendor, GetVIDFromDeviceID(c.id)) << Utf8(c.id);
    EXPECT_EQ(c.product, GetPIDFromDeviceID(c.id)) << Utf8(c.id);
  }
}

TEST(UsbDeviceInstanceIdTest, TheWalkClimbsWhileTheIdsStayTheSame) {
  const std::string root = std::string(std::getenv("KELDA_ROOT")) + "/usb-devices";
  // A hub on port 4 with a composite phone behind it, a phone right on the root hub's port 3.
  kelda_test::AddUsbNode(root, "usb1", {{"idVendor", "1d6b"}, {"idProduct", "0002"}});
  kelda_test::AddUsbNode(root, "1-0:1.0", {{"bInterfaceNumber", "00"}});
  kelda_test::AddUsbNode(root, "1-4", {{"idVendor", "05e3"}, {"idProduct", "0610"}});
  kelda_test::AddUsbNode(root, "1-4.2",
                         {{"idVendor", "04e8"}, {"idProduct", "6860"}, {"serial", "R58M1234567"}});
  kelda_test::AddUsbNode(root, "1-4.2:1.1", {{"bInterfaceNumber", "01"}});
  kelda_test::AddUsbNode(root, "1-3", {{"idVendor", "04e8"}, {"idProduct", "6860"}});
  kelda_test::AddUsbNode(root, "1-3:1.1", {{"bInterfaceNumber", "01"}});
  win::usb::test::SetDeviceTreeRoot(root);
  struct Case {
    const char* what;
    const wchar_t* path;
    const char* deviceId;
  } cases[] = {
      {"an interface climbs to its composite device and stops at the hub",
       L"\\\\?\\USB#VID_04E8&PID_6860&MI_01#1-4.2#CONN2", "USB\\VID_04E8&PID_6860\\R58M1234567"},
      {"the composite device itself stays",
       L"\\\\?\\usb#vid_04e8&pid_6860#r58m1234567#{a5dcbf10-6530-11d2-901f-00c04fb951ed}",
       "USB\\VID_04E8&PID_6860\\R58M1234567"},
      {"on the root hub's port it stops at the root hub", L"\\\\?\\USB#VID_04E8&PID_6860&MI_01#1-3#CONN2",
       "USB\\VID_04E8&PID_6860\\1-3"},
      {"without ids it climbs through nodes without ids up to the root",
       L"\\\\?\\usb#root_hub&mi_00#usb1#{f18a0e88-c30c-11d0-8815-00a0c906bed8}", "USB\\ROOT_HUB\\USB1"},
      {"a node the tree does not have is its own device",
       L"\\\\?\\USB#VID_04E8&PID_6860&MI_01#SIM-PHONE1#CONN2", "USB\\VID_04E8&PID_6860&MI_01\\SIM-PHONE1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.deviceId, Utf8(GetUsbDeviceInstanceId(c.path)));
    EXPECT_EQ(c.deviceId, Utf8(GetDeviceIdFromInstancePath(c.path)))
        << "the notifier's name for the same walk";
  }
  EXPECT_EQ("USB\\VID_05E3&PID_0610\\1-4",
            Utf8(GetParentDeviceInstanceId(L"USB\\VID_04E8&PID_6860\\R58M1234567")));
  EXPECT_EQ("", Utf8(GetParentDeviceInstanceId(L"USB\\ROOT_HUB\\USB1")));
  EXPECT_EQ("", Utf8(GetParentDeviceInstanceId(L"USB\\VID_04E8&PID_6860&MI_01\\SIM-PHONE1")));
  win::usb::test::SetDeviceTreeRoot({});
}

}  // namespace
