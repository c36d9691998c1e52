// The walk of the USB tree: one item per controller, hub and port with the texts and records
// the walk learned, the counts, and each controller once however it is reached.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "installer/wizpane/pane/CDeviceTree.h"
#include "installer/wizpane/pane/CUSBEnumerator.h"
#include "installer/wizpane/tests/UsbTreeFixture.h"

namespace {

using namespace wizpane;
using wizpane_test::UsbTreeFixture;

class CUSBEnumeratorTest : public UsbTreeFixture {
 protected:
  // Every item below the root, indented by its depth.
  std::vector<std::wstring> Outline(const CDeviceTree& tree, HTREEITEM top) {
    std::vector<std::wstring> lines;
    std::function<void(HTREEITEM, int)> walk = [&](HTREEITEM item, int depth) {
      for (; item; item = tree.GetNextSiblingItem(item)) {
        lines.push_back(std::wstring(size_t(depth) * 2, L' ') + tree.GetItemText(item));
        walk(tree.GetChildItem(item), depth + 1);
      }
    };
    walk(tree.GetChildItem(top), 0);
    return lines;
  }
};

TEST_F(CUSBEnumeratorTest, EachControllerHubAndPortIsOneItemWithWhatTheWalkLearned) {
  Plug("1-2.3", "04e8", "6860", "Phone");
  Plug("1-4", "046d", "c077");
  CDeviceTree tree;
  HTREEITEM top = tree.InsertItem(L"My Computer", 0, CDeviceTree::TVI_ROOT);
  CUSBEnumerator walk;
  EXPECT_EQ(3, walk.ScanControllers(tree, top));
  const std::vector<std::wstring> expected = {
      // Each controller reached as HCD0 and HCD1 and again through its interface: once.
      L"xHCI Host Controller",
      L"  RootHub",
      L"    [Port1] NoDeviceConnected",
      L"    [Port2] DeviceConnected :  USB2.0 Hub",
      L"      [Port1] NoDeviceConnected",
      L"      [Port2] NoDeviceConnected",
      L"      [Port3] DeviceConnected :  Phone",
      L"      [Port4] NoDeviceConnected",
      L"    [Port3] NoDeviceConnected",
      L"    [Port4] DeviceConnected",
      // Its root hub has no product text, so the controller goes by its fallback.
      L"HCD1",
      L"  RootHub",
      L"    [Port1] NoDeviceConnected",
      L"    [Port2] NoDeviceConnected",
  };
  EXPECT_EQ(expected, Outline(tree, top));
  EXPECT_EQ(1, walk.hubCount) << "the hub counts as a device and as a hub";
  EXPECT_EQ(2u, CUSBEnumerator::ControllersListed());

  // The records: the controller's key, the hubs' kinds, the ports' connections.
  HTREEITEM controller = tree.GetChildItem(top);
  const auto* c = static_cast<const ControllerRecord*>(RecordOf(tree, controller));
  ASSERT_EQ(UsbItemRecord::kController, c->kind);
  EXPECT_EQ(L"kelda-usb\\usb1", c->driverKey);
  EXPECT_EQ(0u, c->vendorId) << "the node's id is no PCI id";
  HTREEITEM rootHub = tree.GetChildItem(controller);
  const auto* r = static_cast<const HubRecord*>(RecordOf(tree, rootHub));
  EXPECT_EQ(UsbItemRecord::kRootHub, r->kind);
  EXPECT_EQ(L"USB#HUB#usb1", r->hubName);
  EXPECT_FALSE(r->connection);
  ASSERT_TRUE(r->capabilities);
  EXPECT_FALSE(r->capabilitiesEx) << "a request that fails leaves its block out";
  HTREEITEM empty = tree.GetChildItem(rootHub);
  const auto* e = static_cast<const DeviceRecord*>(RecordOf(tree, empty));
  EXPECT_EQ(UsbItemRecord::kDevice, e->kind);
  EXPECT_EQ(1u, e->connection.ConnectionIndex);
  EXPECT_EQ(0u, e->connection.ConnectionStatus);
  EXPECT_EQ(0, e->connection.DeviceDescriptor.idVendor);
  HTREEITEM hub = tree.GetNextSiblingItem(empty);
  const auto* h = static_cast<const HubRecord*>(RecordOf(tree, hub));
  EXPECT_EQ(UsbItemRecord::kExternalHub, h->kind);
  ASSERT_TRUE(h->connection);
  EXPECT_EQ(2u, h->connection->ConnectionIndex);
  HTREEITEM phone = tree.GetNextSiblingItem(tree.GetNextSiblingItem(tree.GetChildItem(hub)));
  const auto* p = static_cast<const DeviceRecord*>(RecordOf(tree, phone));
  EXPECT_EQ(0x04E8, p->connection.DeviceDescriptor.idVendor);
  EXPECT_EQ(0x6860, p->connection.DeviceDescriptor.idProduct);

  // The next walk: the earlier count is the previous one.
  walk.ReleaseWalk(tree);
  EXPECT_EQ(0u, CUSBEnumerator::ControllersListed());
  EXPECT_EQ(0u, tree.GetCount());
  Unplug("1-4");
  top = tree.InsertItem(L"My Computer", 0, CDeviceTree::TVI_ROOT);
  EXPECT_EQ(2, walk.ScanControllers(tree, top));
  EXPECT_EQ(3, walk.previousDeviceCount);
  EXPECT_EQ(2u, CUSBEnumerator::ControllersListed()) << "a released walk lets every controller in again";
  walk.ReleaseWalk(tree);
}

TEST_F(CUSBEnumeratorTest, AFailedInsertionLeavesThatPartOutAndTheWalkGoesOn) {
  CDeviceTree tree;
  HTREEITEM top = tree.InsertItem(L"My Computer", 0, CDeviceTree::TVI_ROOT);
  tree.failInsertions = true;
  CUSBEnumerator walk;
  EXPECT_EQ(0, walk.ScanControllers(tree, top));
  EXPECT_EQ(1u, tree.GetCount());
  EXPECT_EQ(0u, CUSBEnumerator::ControllersListed()) << "a controller without an item is not listed";
  walk.ReleaseWalk(tree);
}

TEST_F(CUSBEnumeratorTest, ANodeIsFoundByItsDriverKeyWithoutRegardToCase) {
  Plug("1-2.3", "04e8", "6860", "Phone");
  EXPECT_EQ(L"Phone", CUSBEnumerator::FindDeviceNodeText(L"KELDA-USB\\1-2.3", false).value_or(L"?"));
  EXPECT_EQ(L"USB\\VID_04E8&PID_6860\\1-2.3", CUSBEnumerator::FindDeviceNodeText(L"kelda-usb\\1-2.3", true).value_or(L"?"));
  EXPECT_FALSE(CUSBEnumerator::FindDeviceNodeText(L"kelda-usb\\usb2", false)) << "no description";
  EXPECT_FALSE(CUSBEnumerator::FindDeviceNodeText(L"kelda-usb\\9-9", true));
}

}  // namespace
