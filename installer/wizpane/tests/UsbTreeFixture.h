// A USB tree laid out as sysfs lays it out, in the test's own folder: two buses, a hub, and
// the phones and other devices a test plugs in and out.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "platform/text/DebugOutput.h"
#include "platform/usb/CfgMgr.h"
#include "tests/support/FakeUsbTree.h"

namespace wizpane_test {

class UsbTreeFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    root = std::string(std::getenv("KELDA_ROOT")) + "/usb-tree-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // Bus 1 (four ports): a hub on port 2 (four ports). Bus 2 (two ports): nothing.
    kelda_test::AddUsbNode(root, "usb1",
                           {{"idVendor", "1d6b"}, {"idProduct", "0002"}, {"bDeviceClass", "09"}, {"maxchild", "4"},
                            {"product", "xHCI Host Controller"}, {"speed", "480"}});
    kelda_test::AddUsbNode(root, "usb2",
                           {{"idVendor", "1d6b"}, {"idProduct", "0003"}, {"bDeviceClass", "09"}, {"maxchild", "2"},
                            {"speed", "5000"}});
    kelda_test::AddUsbNode(root, "1-2",
                           {{"idVendor", "05e3"}, {"idProduct", "0610"}, {"bDeviceClass", "09"}, {"maxchild", "4"},
                            {"speed", "480"}, {"product", "USB2.0 Hub"}});
    win::usb::test::SetDeviceTreeRoot(root);
    win::test::SetDebugOutputSink([this](const std::wstring& line) {
      std::lock_guard<std::mutex> hold(_lock);
      _lines.push_back(line);
    });
  }
  void TearDown() override {
    win::test::SetDebugOutputSink(nullptr);
    win::usb::test::SetDeviceTreeRoot({});
  }

  // A device on the port path ("1-3", "1-2.1"), with its ids in sysfs's hexadecimal.
  void Plug(const std::string& where, const char* vendor, const char* product, const char* name = nullptr) {
    if (name)
      kelda_test::AddUsbNode(root, where,
                             {{"idVendor", vendor}, {"idProduct", product}, {"speed", "480"}, {"product", name}});
    else
      kelda_test::AddUsbNode(root, where, {{"idVendor", vendor}, {"idProduct", product}, {"speed", "480"}});
  }
  void Unplug(const std::string& where) { std::filesystem::remove_all(root + "/" + where); }

  // The debugger output since the last call.
  std::vector<std::wstring> TakeTrace() {
    std::lock_guard<std::mutex> hold(_lock);
    std::vector<std::wstring> lines;
    lines.swap(_lines);
    return lines;
  }

  std::string root;

 private:
  std::mutex _lock;
  std::vector<std::wstring> _lines;
};

}  // namespace wizpane_test
