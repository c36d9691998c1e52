// A phone device for link-up tests: on the scripted connectivity library or on the real one,
// with a controller and a sub logic that record, and the simulated phone's main channel
// (tests/phonesim/main_channel_phone.py) to authenticate against.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "app/link/VexaDevice.h"
#include "app/link/VexaDeviceController.h"
#include "app/link/tests/DeviceTestSupport.h"
#include "app/link/tests/ScriptedConnlib.h"
#include "platform/usb/CfgMgr.h"

namespace device_test {

// The machine as the controller's start-up sees it: driver and service installed, nothing to
// restart.
inline DriverStartupEnvironment InstalledDriverEnvironment() {
  DriverStartupEnvironment e;
  e.isUsbDriverInstalled = [] { return 1; };
  e.isLatestDriver = [] { return 1; };
  e.isConnServiceInstalled = [] { return 1; };
  e.startProcess = [](const std::string&, const std::vector<std::string>&) -> HANDLE {
    ADD_FAILURE() << "nothing is to be restarted";
    return nullptr;
  };
  return e;
}

// Whether wanted occurs in events in its order, other events between them allowed.
inline bool InOrder(const std::vector<int>& events, const std::vector<int>& wanted) {
  size_t at = 0;
  for (int e : events)
    if (at < wanted.size() && e == wanted[at]) ++at;
  return at == wanted.size();
}

// A device whose USB tree is empty (its device id is its interface's), on the scripted library
// unless the real one is asked for.
struct LinkUp {
  enum Library { SCRIPTED, REAL };
  LinkUp(const wchar_t* id, VexaDeviceParameters parameters, Library which = SCRIPTED, int32_t stack = 7)
      : id(id) {
    if (which == SCRIPTED) scripted.emplace();
    const std::string tree = std::string(std::getenv("KELDA_ROOT")) + "/usb-devices";
    mkdir(tree.c_str(), 0700);
    win::usb::test::SetDeviceTreeRoot(tree);
    device = std::make_unique<VexaDevice>(CString(id), &info, parameters);
    device->SetController(&controller);
    controller.device = device.get();
    device->SetDeviceDelegate(&delegate);
    device->SetStackHandle(stack);
  }
  ~LinkUp() {
    End();
    win::usb::test::SetDeviceTreeRoot({});
  }
  // The device destroyed (its threads joined).
  void End() {
    controller.device = nullptr;
    device.reset();
  }
  ScriptedConnlib& library() { return *scripted; }
  // The device events, in order.
  std::vector<int> Events() {
    std::vector<int> events;
    const std::string prefix = win::WideToUtf8(id) + " ";
    for (const std::string& call : controller.Calls())
      if (call.rfind(prefix, 0) == 0) events.push_back(std::stoi(call.substr(prefix.size())));
    return events;
  }
  bool WaitLines(const std::string& part, size_t count) { return log.WaitForCount(part, count); }
  bool ConnectEnded(size_t count = 1) {
    return WaitLines("[VexaDevice::ConnectingRelaxisThread] <---", count);
  }
  // The log texts that contain marker.
  std::vector<std::string> Lines(const std::string& marker) { return log.Containing(marker); }

  const std::wstring id;
  DeviceLog log;
  std::optional<ScriptedConnlib> scripted;
  RecordingController controller;
  RecordingDelegate delegate;
  DeviceInfo info;
  std::unique_ptr<VexaDevice> device;
};

// The simulated phone's main channel, listening on the loopback.
struct MainChannelPhone {
  link_test::Peer phone{{}, {KELDA_SOURCE_DIR "/tests/phonesim/main_channel_phone.py"}};

  // The phone takes the connection and authenticates without showing a pass key.
  ::testing::AssertionResult AcceptAndAuthenticate() {
    const std::string accepted = phone.Command("accept", 30s);
    if (accepted.rfind("accepted 127.0.0.1", 0) != 0) return ::testing::AssertionFailure() << accepted;
    const std::string authed = phone.Command("auth false", 30s);
    if (authed.rfind("authed ", 0) != 0) return ::testing::AssertionFailure() << authed;
    return ::testing::AssertionSuccess();
  }
  // The PC's TerminalInfo, and the phone's answer.
  ::testing::AssertionResult ExchangeTerminalInfo() {
    const std::string request = phone.Command("terminfo", 30s);
    if (request.rfind("terminfo ok ", 0) != 0) return ::testing::AssertionFailure() << request;
    if (phone.Command("termresp ok") != "sent") return ::testing::AssertionFailure() << "no answer sent";
    return ::testing::AssertionSuccess();
  }
};


// Waits that the phone never lets run out, and the link-up's retries without pauses.
inline VexaDeviceParameters QuickLinkUp() {
  VexaDeviceParameters p = GenerousWaits();
  p.deviceListRetryMs = 5;
  p.portOpenRetryMs = 1;
  return p;
}

// The simulated phone as the service lists it: an interface that no sysfs tree holds, so its
// device id is its interface's instance id.
inline constexpr wchar_t kSimulatedPhoneId[] = L"USB\\VID_04E8&PID_6860&MI_01\\Sim-Phone1";

// A device on the scripted library.
struct ScriptedLinkUp : LinkUp {
  explicit ScriptedLinkUp(const wchar_t* id = kSimulatedPhoneId, VexaDeviceParameters parameters = QuickLinkUp())
      : LinkUp(id, parameters) {}
};

// A scripted link-up whose main channel reaches the simulated phone; the device goes first.
struct PhoneLinkUp : MainChannelPhone {
  std::unique_ptr<ScriptedLinkUp> link;

  ::testing::AssertionResult Make(const wchar_t* id) {
    const int port = phone.Listen();
    if (port <= 0) return ::testing::AssertionFailure() << "the phone does not listen";
    VexaDeviceParameters p = QuickLinkUp();
    p.mainChannelPort = port;
    CreateSettingsKey();
    link = std::make_unique<ScriptedLinkUp>(id, p);
    return ::testing::AssertionSuccess();
  }
};

}  // namespace device_test
