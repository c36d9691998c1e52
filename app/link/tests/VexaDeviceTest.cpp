// The device object's life and its events: construction and destruction without a channel,
// device events with and without a sub logic, the main socket's errors, the stop on its own
// thread, and a destruction that must not wait out the keep-alive.
#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <thread>

#include "app/link/VexaDevice.h"
#include "app/link/tests/DeviceTestSupport.h"

namespace {

using namespace device_test;

const char kId[] = "R5CT0012345";

std::string Event(int e) { return std::string(kId) + " " + std::to_string(e); }

TEST(VexaDeviceTest, MadeAndDestroyedWithoutAChannelRemovesItsPortsLastFirst) {
  DeviceLog log;
  DeviceInfo info;
  RecordingController controller;
  {
    VexaDevice device(L"R5CT0012345", &info);
    device.SetController(&controller);
    EXPECT_EQ(9u, device.GetPortTable().size());
    EXPECT_EQ(RELAXIS_DISCONNECTED, device.GetMainSocketStatus());
    EXPECT_EQ(AUTH_STATE_NONE, device.GetAuthenticationState());
    EXPECT_EQ(ConnectionInfo::TYPE_NONE, device.GetConnectionInfo()._connectionType);
  }
  std::vector<std::string> lifecycle;
  for (const std::string& t : log.Texts())
    if (t.find("New Device is Creating") != std::string::npos || t.find("in destructor") != std::string::npos ||
        t.find("try_join_for") != std::string::npos || t.find("port") != std::string::npos ||
        t.find("Device is deleted") != std::string::npos)
      lifecycle.push_back(t);
  const std::vector<std::string> expected = {
      "[MorvaneKelda Connection] New Device is Creating...",
      "StopMainControl in destructor",
      "_stopMainControlThread try_join_for successful",
      "[MorvaneKelda Connection] 6007 port will be removed",
      "[MorvaneKelda Connection] 15000 port will be removed",
      "[MorvaneKelda Connection] 7236 port will be removed",
      "[MorvaneKelda Connection] 19001 port will be removed",
      "[MorvaneKelda Connection] 19000 port will be removed",
      "[MorvaneKelda Connection] 38001 port will be removed",
      "[MorvaneKelda Connection] 7246 port will be removed",
      "[MorvaneKelda Connection] 30831 port will be removed",
      "[MorvaneKelda Connection] 30830 port will be removed",
      "[MorvaneKelda Connection] All portInfos removed!",
      "[MorvaneKelda MTP] Device is deleted.",
  };
  EXPECT_EQ(expected, lifecycle);
  // A channel that never came up is not torn down: no event at all.
  EXPECT_TRUE(controller.Calls().empty());
  EXPECT_EQ(1u, log.Containing("RELAXIS_DISCONNECTED").size());
}

TEST(VexaDeviceTest, DeviceEventsReachTheSubLogicAndTheControllerOnceEach) {
  struct Case {
    int event;
    const char* line;          // the event's own line, or null
    const char* delegateCall;  // with a sub logic attached, or null
    bool wifiRefresh;
  } cases[] = {
      {6, "> DeviceEvent::Disconnected", "IDevice_OnDisconnected", false},
      {15, "> DeviceEvent::DeviceAppFinished", "IDevice_OnAppFinished", false},
      {18, "> DeviceEvent::MainChannelDisconnected", "IDevice_OnMainControlDisconnected", false},
      {23, "> DeviceEvent::ErrorWifi", nullptr, true},
      {35, "> DeviceEvent::ErrorWifi", nullptr, true},
      {36, "> DeviceEvent::ErrorWifi", nullptr, true},
      {1, nullptr, nullptr, false},
      {31, nullptr, nullptr, false},
      {39, nullptr, nullptr, false},
  };
  std::vector<int> wifiStates;
  std::mutex wifiLock;
  for (const bool withDelegate : {false, true}) {
    for (const bool withWifiList : {false, true}) {
      for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.event) + (withDelegate ? " with" : " without") + " a sub logic" +
                     (withWifiList ? ", with" : ", without") + " a Wi-Fi list");
        VexaDevice::SetWifiAutoConnectionState(withWifiList ? std::function<void(int)>([&](int state) {
          std::lock_guard<std::mutex> hold(wifiLock);
          wifiStates.push_back(state);
        })
                                                            : std::function<void(int)>());
        wifiStates.clear();
        DeviceInfo info;
        RecordingController controller;
        RecordingDelegate delegate;
        VexaDevice device(L"R5CT0012345", &info);
        device.SetController(&controller);
        if (withDelegate) device.SetDeviceDelegate(&delegate);
        DeviceLog log;
        device.InvokeDeviceEvent(c.event);
        EXPECT_EQ(std::vector<std::string>{Event(c.event)}, controller.Calls());
        std::vector<std::string> calls;
        if (withDelegate && c.delegateCall) calls.push_back(c.delegateCall);
        EXPECT_EQ(calls, delegate.Calls());
        if (c.line) {
          EXPECT_EQ(1u, log.Containing(c.line).size());
        }
        EXPECT_EQ(c.wifiRefresh && withWifiList ? std::vector<int>{5} : std::vector<int>{}, wifiStates);
        const std::vector<std::string> texts = log.Texts();
        ASSERT_FALSE(texts.empty());
        EXPECT_EQ("[MorvaneKelda Connection](+) event = " + std::to_string(c.event), texts.front());
        EXPECT_EQ("[MorvaneKelda Connection](-)event = " + std::to_string(c.event), texts.back());
        EXPECT_EQ(1u, log.Containing("Get InvokeDeviceEvent (deviceId = R5CT0012345, event = " +
                                     std::to_string(c.event) + ",")
                          .size());
      }
    }
  }
  VexaDevice::SetWifiAutoConnectionState({});
}

TEST(VexaDeviceTest, SocketErrorsGoToTheUsageLogAndFourOfThemEndTheChannel) {
  struct Case {
    int code;
    const char* line;  // the code's own line, or null
    bool disconnects;
  } cases[] = {
      {10004, nullptr, true},
      {10053, "ERROR : WSAECONNABORTED 10053 : Software caused connection abort.", true},
      {10054,
       "ERROR : WSAECONNRESET 10054 : Connection reset by peer. An existing connection was forcibly closed by the "
       "remote host.",
       true},
      {10060, "ERROR : WSAETIMEDOUT 10060 : Connection timed out.", true},
      {10061, nullptr, false},
      {10035, nullptr, false},
      {0, nullptr, false},
      {-1, nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    DeviceInfo info;
    RecordingController controller;
    RecordingDelegate delegate;
    VexaDevice device(L"R5CT0012345", &info);
    device.SetController(&controller);
    device.SetDeviceDelegate(&delegate);
    DeviceLog log;
    device.onError(c.code, 0);
    std::vector<std::string> calls = {"IDevice_OnSaveNuskErrorCode 1005 " + std::to_string(c.code)};
    if (c.disconnects) calls.push_back("IDevice_OnMainControlDisconnected");
    EXPECT_EQ(calls, delegate.Calls());
    EXPECT_EQ(c.disconnects ? std::vector<std::string>{Event(18)} : std::vector<std::string>{}, controller.Calls());
    EXPECT_EQ(1u, log.Containing("[MorvaneKelda Connection] onError! code = " + std::to_string(c.code)).size());
    EXPECT_EQ(c.line ? 1u : 0u, log.Containing("ERROR : ").size());
    if (c.line) {
      EXPECT_EQ(1u, log.Containing(c.line).size());
    }
  }
}

TEST(VexaDeviceTest, ASecondStopByThreadJoinsTheFirstInsteadOfStartingAnother) {
  PhoneChannel c;
  ASSERT_TRUE(c.Open(FastParameters(5000), ConnectionInfo::TYPE_USB, AUTH_STATE_AUTHENTICATED));
  DeviceLog log;
  c.device->StopMainControlByThread();
  c.device->StopMainControlByThread();
  EXPECT_EQ(1u, log.Containing("MainChannel stop thread starting").size());
  EXPECT_EQ(1u, log.Containing("MainChannel stop thread already active. Try Join [In]").size());
  EXPECT_EQ(1u, log.Containing("MainChannel stop thread joined. [Out]").size());
  // The first stop ran to its end before the second call returned.
  EXPECT_EQ(std::vector<std::string>({Event(31), Event(6)}), c.controller.Calls());
  EXPECT_EQ(std::vector<std::string>{"IDevice_OnDisconnected"}, c.delegate.Calls());
  EXPECT_EQ(RELAXIS_DISCONNECTED, c.device->GetMainSocketStatus());
  EXPECT_EQ("eof", c.Read());
  // A third call finds no stop thread and starts a new one, which finds nothing to stop.
  c.device->StopMainControlByThread();
  EXPECT_EQ(2u, log.Containing("MainChannel stop thread starting").size());
  c.device.reset();
  EXPECT_EQ(std::vector<std::string>({Event(31), Event(6), Event(6)}), c.controller.Calls());
}

// The keep-alive waits a minute for the phone's answer; the destructor must not.
TEST(VexaDeviceTest, DestroyedWhileTheKeepAliveWaitsReturnsAtOnce) {
  PhoneChannel c;
  ASSERT_TRUE(c.Open(FastParameters(60000), ConnectionInfo::TYPE_WIFI, AUTH_STATE_AUTHENTICATED));
  DeviceLog log;
  c.device->StartCheckConnect();
  ASSERT_EQ(0u, c.Read().rfind("clear 1 {\"TYPE\":\"REQ\",\"MSG\":\"CheckConnect\"", 0));
  auto destroyed = std::async(std::launch::async, [&] { c.device.reset(); });
  // Far below the minute that one unanswered request waits.
  ASSERT_EQ(std::future_status::ready, destroyed.wait_for(30s));
  EXPECT_TRUE(c.delegate.Calls().empty());
  EXPECT_EQ(std::vector<std::string>{Event(31)}, c.controller.Calls());
  EXPECT_EQ(1u, log.Containing("WaitForSingleObject() returns WAIT_OBJECT_0.").size());
}

}  // namespace

namespace {

using namespace device_test;

TEST(VexaDeviceRemovalTest, ARemovedPhoneIsACableLostOnlyWhileItsChannelIsUp) {
  for (const bool connected : {false, true}) {
    SCOPED_TRACE(connected);
    PhoneChannel c;
    if (connected) {
      ASSERT_TRUE(c.Open(FastParameters(20000), ConnectionInfo::TYPE_USB, AUTH_STATE_AUTHENTICATED));
    } else {
      c.device = std::make_unique<VexaDevice>(L"R5CT0012345", &c.info, FastParameters(20000));
      c.device->SetController(&c.controller);
      c.device->SetDeviceDelegate(&c.delegate);
    }
    c.device->GetConnectionInfo()._isUsbThreadRunning = 1;
    DeviceLog log;
    c.device->OnRemove();
    EXPECT_EQ(connected ? std::vector<std::string>{"R5CT0012345 16"} : std::vector<std::string>{},
              c.controller.Calls());
    EXPECT_EQ(0, c.device->GetConnectionInfo()._isUsbThreadRunning);
    EXPECT_EQ(1u, log.Containing("[MorvaneKelda Connection] Device is disconnected by OnRemove").size());
    EXPECT_TRUE(c.delegate.Calls().empty());
  }
}

}  // namespace
