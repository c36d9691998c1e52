// The configuration manager's USB tree on a folder laid out as sysfs lays it out: each node's
// instance id, its parent, and the answers to calls that cannot be served.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/usb/CfgMgr.h"
#include "tests/support/FakeUsbTree.h"

namespace {

using namespace win;

class CfgMgrTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = std::string(std::getenv("KELDA_ROOT")) + "/usb-devices";
    // Bus 1: a hub on port 4 with a phone on its port 2 (two interfaces); a phone without a
    // serial number right on port 3; a device with a serial an id cannot hold on port 5.
    kelda_test::AddUsbNode(root, "usb1",
                           {{"idVendor", "1d6b"}, {"idProduct", "0002"}, {"serial", "0000:00:14.0"}});
    kelda_test::AddUsbNode(root, "1-0:1.0", {{"bInterfaceNumber", "00"}});
    kelda_test::AddUsbNode(root, "1-4", {{"idVendor", "05e3"}, {"idProduct", "0610"}});
    kelda_test::AddUsbNode(root, "1-4:1.0", {{"bInterfaceNumber", "00"}});
    kelda_test::AddUsbNode(root, "1-4.2",
                           {{"idVendor", "04e8"}, {"idProduct", "6860"}, {"serial", "r58m1234567"}});
    kelda_test::AddUsbNode(root, "1-4.2:1.0", {{"bInterfaceNumber", "00"}});
    kelda_test::AddUsbNode(root, "1-4.2:1.1", {{"bInterfaceNumber", "01"}});
    kelda_test::AddUsbNode(root, "1-3", {{"idVendor", "04e8"}, {"idProduct", "6866"}});
    kelda_test::AddUsbNode(root, "1-3:1.0", {{"bInterfaceNumber", "00"}});
    kelda_test::AddUsbNode(root, "1-5",
                           {{"idVendor", "abcd"}, {"idProduct", "0001"}, {"serial", "has,comma"}});
    kelda_test::AddUsbNode(root, "1-6", {{"idProduct", "0001"}});  // its vendor cannot be read
    usb::test::SetDeviceTreeRoot(root);
  }
  void TearDown() override { usb::test::SetDeviceTreeRoot({}); }

  std::wstring IdOf(DEVINST node) {
    ULONG length = 0;
    if (CM_Get_Device_ID_Size(&length, node, 0) != CR_SUCCESS) return L"?";
    std::wstring id(length + 1, L'\0');
    if (CM_Get_Device_IDW(node, id.data(), length + 1, 0) != CR_SUCCESS) return L"?";
    id.resize(length);
    return id;
  }

  std::string root;
};

TEST_F(CfgMgrTest, EachNodeHasItsWindowsFormIdAndItsParentIsTheNodeSysfsNamesItUnder) {
  struct Case {
    const wchar_t* id;      // as a caller may spell it
    const wchar_t* stored;  // as the tree gives it back
    const wchar_t* parent;  // empty: the top of the tree
  } cases[] = {
      {L"usb\\vid_04e8&pid_6860&mi_01\\1-4.2", L"USB\\VID_04E8&PID_6860&MI_01\\1-4.2",
       L"USB\\VID_04E8&PID_6860\\R58M1234567"},
      {L"USB\\VID_04E8&PID_6860\\R58M1234567", L"USB\\VID_04E8&PID_6860\\R58M1234567",
       L"USB\\VID_05E3&PID_0610\\1-4"},
      {L"USB\\VID_05E3&PID_0610\\1-4", L"USB\\VID_05E3&PID_0610\\1-4", L"USB\\ROOT_HUB\\USB1"},
      {L"USB\\VID_04E8&PID_6866&MI_00\\1-3", L"USB\\VID_04E8&PID_6866&MI_00\\1-3",
       L"USB\\VID_04E8&PID_6866\\1-3"},
      {L"USB\\VID_04E8&PID_6866\\1-3", L"USB\\VID_04E8&PID_6866\\1-3", L"USB\\ROOT_HUB\\USB1"},
      {L"USB\\VID_ABCD&PID_0001\\1-5", L"USB\\VID_ABCD&PID_0001\\1-5", L"USB\\ROOT_HUB\\USB1"},
      {L"USB\\ROOT_HUB&MI_00\\USB1", L"USB\\ROOT_HUB&MI_00\\USB1", L"USB\\ROOT_HUB\\USB1"},
      {L"USB\\ROOT_HUB\\USB1", L"USB\\ROOT_HUB\\USB1", L""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::string(c.id, c.id + wcslen(c.id)));
    DEVINST node = 0;
    ASSERT_EQ(CR_SUCCESS, CM_Locate_DevNodeW(&node, c.id, CM_LOCATE_DEVNODE_NORMAL));
    EXPECT_EQ(c.stored, IdOf(node));
    DEVINST parent = 0;
    if (*c.parent) {
      ASSERT_EQ(CR_SUCCESS, CM_Get_Parent(&parent, node, 0));
      EXPECT_EQ(c.parent, IdOf(parent));
    } else {
      EXPECT_EQ(CR_NO_SUCH_DEVNODE, CM_Get_Parent(&parent, node, 0));
      EXPECT_EQ(0u, parent);
    }
  }
}

TEST_F(CfgMgrTest, WhatCannotBeServedIsAnsweredWithTheConfigurationManagersCodes) {
  DEVINST node = 7;
  EXPECT_EQ(CR_NO_SUCH_DEVNODE, CM_Locate_DevNodeW(&node, L"USB\\VID_04E8&PID_6860&MI_01\\SIM-PHONE1", 0));
  EXPECT_EQ(0u, node) << "a phone that sysfs does not list";
  EXPECT_EQ(CR_NO_SUCH_DEVNODE, CM_Locate_DevNodeW(&node, L"USB\\VID_0000&PID_0001\\1-6", 0))
      << "a device whose ids cannot be read is no node";
  EXPECT_EQ(CR_SUCCESS, CM_Locate_DevNodeW(&node, L"", 0));
  EXPECT_EQ(L"HTREE\\ROOT\\0", IdOf(node)) << "an empty id names the invisible root";
  node = 7;
  EXPECT_EQ(CR_INVALID_DEVICE_ID, CM_Locate_DevNodeW(&node, L"USB\\VID 04E8", 0));
  EXPECT_EQ(CR_INVALID_FLAG, CM_Locate_DevNodeW(&node, L"USB\\ROOT_HUB\\USB1", 1));
  EXPECT_EQ(CR_INVALID_POINTER, CM_Locate_DevNodeW(nullptr, L"USB\\ROOT_HUB\\USB1", 0));

  DEVINST parent = 0;
  ULONG length = 0;
  wchar_t buffer[64];
  EXPECT_EQ(CR_INVALID_DEVNODE, CM_Get_Parent(&parent, 0, 0));
  EXPECT_EQ(CR_INVALID_DEVNODE, CM_Get_Device_ID_Size(&length, 99999, 0));
  EXPECT_EQ(CR_INVALID_DEVNODE, CM_Get_Device_IDW(99999, buffer, 64, 0));

  // Too small a buffer: what fits, no terminator.
  ASSERT_EQ(CR_SUCCESS, CM_Locate_DevNodeW(&node, L"USB\\ROOT_HUB\\USB1", 0));
  std::fill(std::begin(buffer), std::end(buffer), L'#');
  EXPECT_EQ(CR_BUFFER_SMALL, CM_Get_Device_IDW(node, buffer, 5, 0));
  EXPECT_EQ(std::wstring(L"USB\\R#"), std::wstring(buffer, 6));
  // Exactly the id's length: all of it, still without a terminator, and that is enough.
  ASSERT_EQ(CR_SUCCESS, CM_Get_Device_ID_Size(&length, node, 0));
  std::fill(std::begin(buffer), std::end(buffer), L'#');
  EXPECT_EQ(CR_SUCCESS, CM_Get_Device_IDW(node, buffer, length, 0));
  EXPECT_EQ(L'#', buffer[length]);

  // A device unplugged after it and its interface were located: both read as gone.
  DEVINST device = 0, interface = 0;
  ASSERT_EQ(CR_SUCCESS, CM_Locate_DevNodeW(&device, L"USB\\VID_04E8&PID_6866\\1-3", 0));
  ASSERT_EQ(CR_SUCCESS, CM_Locate_DevNodeW(&interface, L"USB\\VID_04E8&PID_6866&MI_00\\1-3", 0));
  std::filesystem::remove_all(root + "/1-3");
  EXPECT_EQ(CR_NO_SUCH_DEVNODE, CM_Get_Device_ID_Size(&length, device, 0));
  EXPECT_EQ(CR_NO_SUCH_DEVNODE, CM_Get_Parent(&parent, interface, 0));
}

TEST_F(CfgMgrTest, TheTreeWalksDownFromItsRootEachNodeBeforeItsChildrenAndNamesEachNodesDriver) {
  // Depth first, as a walk with CM_Get_Child, CM_Get_Sibling and CM_Get_Parent goes.
  std::vector<std::wstring> seen;
  DEVINST top = 0;
  ASSERT_EQ(CR_SUCCESS, CM_Locate_DevNodeW(&top, nullptr, 0));
  std::vector<DEVINST> path;  // the nodes above the current one
  DEVINST node = 0;
  ASSERT_EQ(CR_SUCCESS, CM_Get_Child(&node, top, 0));
  while (node) {
    seen.push_back(IdOf(node));
    DEVINST next = 0;
    if (CM_Get_Child(&next, node, 0) == CR_SUCCESS) {
      path.push_back(node);
      node = next;
      continue;
    }
    while (node && CM_Get_Sibling(&next, node, 0) != CR_SUCCESS) {
      node = path.empty() ? 0 : path.back();
      if (!path.empty()) path.pop_back();
    }
    if (node) node = next;
  }
  const std::vector<std::wstring> expected = {
      L"USB\\ROOT_HUB\\USB1",
      L"USB\\ROOT_HUB&MI_00\\USB1",
      L"USB\\VID_04E8&PID_6866\\1-3",
      L"USB\\VID_04E8&PID_6866&MI_00\\1-3",
      L"USB\\VID_05E3&PID_0610\\1-4",
      L"USB\\VID_05E3&PID_0610&MI_00\\1-4",
      L"USB\\VID_04E8&PID_6860\\R58M1234567",
      L"USB\\VID_04E8&PID_6860&MI_00\\1-4.2",
      L"USB\\VID_04E8&PID_6860&MI_01\\1-4.2",
      L"USB\\VID_ABCD&PID_0001\\1-5",
  };
  EXPECT_EQ(expected, seen);

  // The driver key and the description; the root has neither.
  kelda_test::AddUsbNode(root, "1-3", {{"idVendor", "04e8"}, {"idProduct", "6866"}, {"product", "Phone"}});
  DEVINST phone = 0;
  ASSERT_EQ(CR_SUCCESS, CM_Locate_DevNodeW(&phone, L"USB\\VID_04E8&PID_6866\\1-3", 0));
  wchar_t text[64] = {};
  ULONG length = sizeof(text), type = 0;
  ASSERT_EQ(CR_SUCCESS, CM_Get_DevNode_Registry_PropertyW(phone, CM_DRP_DRIVER, &type, text, &length, 0));
  EXPECT_EQ(std::wstring(L"kelda-usb\\1-3"), text);
  EXPECT_EQ(1u, type);
  EXPECT_EQ((wcslen(text) + 1) * sizeof(wchar_t), length);
  length = sizeof(text);
  ASSERT_EQ(CR_SUCCESS, CM_Get_DevNode_Registry_PropertyW(phone, CM_DRP_DEVICEDESC, nullptr, text, &length, 0));
  EXPECT_EQ(std::wstring(L"Phone"), text);
  length = 4;
  EXPECT_EQ(CR_BUFFER_SMALL, CM_Get_DevNode_Registry_PropertyW(phone, CM_DRP_DEVICEDESC, nullptr, text, &length, 0));
  EXPECT_EQ(6 * sizeof(wchar_t), length) << "the size it needs";
  length = sizeof(text);
  EXPECT_EQ(CR_NO_SUCH_VALUE, CM_Get_DevNode_Registry_PropertyW(top, CM_DRP_DRIVER, nullptr, text, &length, 0));
  DEVINST hub = 0;
  ASSERT_EQ(CR_SUCCESS, CM_Locate_DevNodeW(&hub, L"USB\\VID_05E3&PID_0610\\1-4", 0));
  length = sizeof(text);
  EXPECT_EQ(CR_NO_SUCH_VALUE, CM_Get_DevNode_Registry_PropertyW(hub, CM_DRP_DEVICEDESC, nullptr, text, &length, 0))
      << "a device without a product text";
  EXPECT_EQ(CR_INVALID_PROPERTY, CM_Get_DevNode_Registry_PropertyW(hub, 0x02, nullptr, text, &length, 0));
  DEVINST none = 0;
  EXPECT_EQ(CR_NO_SUCH_DEVNODE, CM_Get_Sibling(&none, top, 0));
  EXPECT_EQ(CR_NO_SUCH_DEVNODE, CM_Get_Parent(&none, top, 0));
}

}  // namespace
