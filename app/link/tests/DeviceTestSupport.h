// What the device object's tests share: a controller and a sub logic that record every call,
// the device's log lines, and a device whose main channel is open to the simulated phone
// (tests/phonesim/main_channel_phone.py) with a session key agreed with it.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/link/DeviceConstants.h"
#include "app/link/VexaDevice.h"
#include "app/link/tests/SocketTestSupport.h"
#include "corvex/EnvironVar.h"
#include "corvex/Log.h"
#include "corvex/RegistryManager.h"
#include "platform/text/Convert.h"
#include "platform/text/DebugOutput.h"

namespace device_test {

using namespace std::chrono_literals;

// Calls as texts ("IDevice_OnSaveNuskErrorCode 1002 0"), in order, with a wait for a count.
class CallRecord {
 public:
  void Add(std::string call) {
    {
      std::lock_guard<std::mutex> hold(_lock);
      _calls.push_back(call);
      _changed.notify_all();
    }
    if (then) then(call);
  }
  // What the recorder does after each call, on the caller's thread (as its real
  // implementation would); set before the calls begin.
  std::function<void(const std::string&)> then;
  std::vector<std::string> Calls() {
    std::lock_guard<std::mutex> hold(_lock);
    return _calls;
  }
  // Waits until count calls were made; false at the deadline.
  bool WaitForCount(size_t count, std::chrono::milliseconds timeout = 30s) {
    std::unique_lock<std::mutex> hold(_lock);
    return _changed.wait_for(hold, timeout, [&] { return _calls.size() >= count; });
  }
  // Waits until a call equal to call was made; false at the deadline.
  bool WaitFor(const std::string& call, std::chrono::milliseconds timeout = 30s) {
    std::unique_lock<std::mutex> hold(_lock);
    return _changed.wait_for(hold, timeout, [&] {
      for (const std::string& c : _calls)
        if (c == call) return true;
      return false;
    });
  }

 private:
  std::mutex _lock;
  std::condition_variable _changed;
  std::vector<std::string> _calls;
};

// The texts of a list as "a|b|c".
inline std::string Joined(const std::vector<CString>& list) {
  std::string out;
  for (size_t i = 0; i < list.size(); ++i) out += (i ? "|" : "") + win::WideToUtf8(list[i].GetString());
  return out;
}

class RecordingDelegate : public IDeviceDelegate, public CallRecord {
 public:
  void IDevice_OnDisconnected() override { Add("IDevice_OnDisconnected"); }
  void IDevice_OnMainControlDisconnected() override { Add("IDevice_OnMainControlDisconnected"); }
  void IDevice_OnAppFinished() override { Add("IDevice_OnAppFinished"); }
  void IDevice_OnAppStartIndication(int v) override {
    Add("IDevice_OnAppStartIndication " + std::to_string(v));
  }
  void IDevice_OnAppFinishedByReason(CString reason) override {
    Add("IDevice_OnAppFinishedByReason " + win::WideToUtf8(reason.GetString()));
  }
  void IDevice_OnMainNotificationEvent(std::vector<CString> list) override {
    Add("IDevice_OnMainNotificationEvent " + Joined(list));
  }
  void IDevice_OnMainNotificationParameterEvent(CString text, std::vector<CString> list) override {
    Add("IDevice_OnMainNotificationParameterEvent " + win::WideToUtf8(text.GetString()) + " " + Joined(list));
  }
  void IDevice_Reserved7(CString) override { Add("IDevice_Reserved7"); }
  void IDevice_OnMainClipboardData(std::vector<CString>) override { Add("IDevice_OnMainClipboardData"); }
  void IDevice_OnMainFileTransferData(int) override { Add("IDevice_OnMainFileTransferData"); }
  void IDevice_OnMainMouseCursorData(int, int) override { Add("IDevice_OnMainMouseCursorData"); }
  void IDevice_OnMainFavorAppListEvent(std::vector<CString>) override {
    Add("IDevice_OnMainFavorAppListEvent");
  }
  void IDevice_OnMediaOpenEvent(CString) override { Add("IDevice_OnMediaOpenEvent"); }
  void IDevice_OnMainControlEvent(int code) override {
    Add("IDevice_OnMainControlEvent " + std::to_string(code));
  }
  void IDevice_OnMusicStreamingEvent(std::vector<CString>) override { Add("IDevice_OnMusicStreamingEvent"); }
  void IDevice_Reserved15(CString, CString, CString) override { Add("IDevice_Reserved15"); }
  void IDevice_Reserved16() override { Add("IDevice_Reserved16"); }
  void IDevice_Reserved17(int, int) override { Add("IDevice_Reserved17"); }
  void IDevice_OnBatteryInfo(int level) override { Add("IDevice_OnBatteryInfo " + std::to_string(level)); }
  void IDevice_OnDisconnectStart() override { Add("IDevice_OnDisconnectStart"); }
  void IDevice_OnMissingCheckConnect() override { Add("IDevice_OnMissingCheckConnect"); }
  void IDevice_OnSaveNuskErrorCode(int code, int value) override {
    Add("IDevice_OnSaveNuskErrorCode " + std::to_string(code) + " " + std::to_string(value));
  }
  void IDevice_OnWaitForDisconnectionThreadTermination() override {
    Add("IDevice_OnWaitForDisconnectionThreadTermination");
  }
  void IDevice_OnSetConnectionType(int type) override {
    Add("IDevice_OnSetConnectionType " + std::to_string(type));
  }
};

// Records the device events as "<device id> <event>". Ends a device-list search as the
// controller does: the search no longer counted as running, the device-list event signalled.
class RecordingController : public IDeviceControllerInterface, public CallRecord {
 public:
  void OnPreDeviceDestroy(VexaDevice*) override { Add("OnPreDeviceDestroy"); }
  void StopFindingAllDevices() override {
    Add("StopFindingAllDevices");
    if (VexaDevice* searching = device) searching->SetIsDeviceFindingActive(0);
    win::SetEvent(g_deviceListEvent);
  }
  void InvokeDeviceEvent(CString deviceId, int deviceEvent) override {
    Add(win::WideToUtf8(deviceId.GetString()) + " " + std::to_string(deviceEvent));
  }
  bool IsValidMtpConnectionForAppStart() override { return true; }
  void InsertDeviceSuid(CString suid, CString deviceId) override {
    Add("InsertDeviceSuid " + win::WideToUtf8(suid.GetString()) + " " +
        win::WideToUtf8(deviceId.GetString()));
  }
  // The device whose search StopFindingAllDevices ends.
  std::atomic<VexaDevice*> device{nullptr};
};

inline constexpr wchar_t kSettingsKey[] = L"Software\\Morvane\\Morvane Kelda";
// The current user's settings key and its sub-keys, which a fresh test folder does not have
// yet: the main program's start-up makes them before anything writes a setting.
inline void CreateSettingsKey() { EnvironVar::CreateSettingRegistryKey(); }

// The texts of the log lines written while it lives (what follows "[Class::Method-(line)] ").
class DeviceLog {
 public:
  DeviceLog() {
    win::test::SetDebugOutputSink([this](const std::wstring& line) {
      const size_t end = line.find(L")] ");
      std::string text = win::WideToUtf8(end == std::wstring::npos ? line : line.substr(end + 3));
      while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
      std::lock_guard<std::mutex> hold(_lock);
      _texts.push_back(std::move(text));
      _changed.notify_all();
    });
  }
  ~DeviceLog() { win::test::SetDebugOutputSink({}); }
  std::vector<std::string> Texts() {
    std::lock_guard<std::mutex> hold(_lock);
    return _texts;
  }
  // The texts that contain part.
  std::vector<std::string> Containing(const std::string& part) {
    std::vector<std::string> out;
    for (const std::string& t : Texts())
      if (t.find(part) != std::string::npos) out.push_back(t);
    return out;
  }
  // Waits until a line contains part; false at the deadline.
  bool WaitFor(const std::string& part, std::chrono::milliseconds timeout = 30s) {
    std::unique_lock<std::mutex> hold(_lock);
    return _changed.wait_for(hold, timeout, [&] {
      for (const std::string& t : _texts)
        if (t.find(part) != std::string::npos) return true;
      return false;
    });
  }
  // Waits until count lines contain part; false at the deadline.
  bool WaitForCount(const std::string& part, size_t count, std::chrono::milliseconds timeout = 30s) {
    std::unique_lock<std::mutex> hold(_lock);
    return _changed.wait_for(hold, timeout, [&] {
      size_t n = 0;
      for (const std::string& t : _texts) n += t.find(part) != std::string::npos;
      return n >= count;
    });
  }
  // Lets the private lines through, as the support switch does.
  static void ShowPrivateLines() {
    CreateSettingsKey();
    RegistryManager::SetValue(kSettingsKey, L"IsLoggerRunning", CString(L"TRUE"));
    corvex::ReloadLogSettings();
  }

 private:
  std::mutex _lock;
  std::condition_variable _changed;
  std::vector<std::string> _texts;
};

// Times short enough for a test: the keep-alive every 50 ms; an answer is waited for as given.
inline VexaDeviceParameters FastParameters(DWORD answerWaitMs) {
  VexaDeviceParameters p;
  p.checkConnectDueMs = 50;
  p.checkConnectAnswerWaitMs = answerWaitMs;
  p.delayedMessageDueMs = 50;
  p.stopThreadJoinMs = 20000;
  p.disconnectingPollMs = 50;
  p.pssStopWaitMs = 2000;
  return p;
}

// Waits that the answering phone never lets run out.
inline VexaDeviceParameters GenerousWaits() {
  VexaDeviceParameters p = FastParameters(60000);
  p.authMessageWaitMs = 20000;
  p.authenticationWaitMs = 60000;
  p.terminalInfoWaitUsbMs = 60000;
  p.terminalInfoWaitWifiMs = 60000;
  return p;
}

// A device with its main channel open to the simulated phone. Members go in reverse order, so
// the device goes first, while its controller, delegate and phone still listen.
struct PhoneChannel {
  link_test::Peer phone{{}, {KELDA_SOURCE_DIR "/tests/phonesim/main_channel_phone.py"}};
  RecordingController controller;
  RecordingDelegate delegate;
  DeviceInfo info;
  int port = 0;
  std::unique_ptr<VexaDevice> device;

  // Makes the device (with the phone's port) and opens the channel; keyed: the security object
  // holds the session key agreed with the phone.
  ::testing::AssertionResult Open(VexaDeviceParameters parameters, int connectionType,
                                  int authenticationState, bool keyed = true) {
    port = phone.Listen();
    if (port <= 0) return ::testing::AssertionFailure() << "the phone does not listen";
    parameters.mainChannelPort = port;
    device = std::make_unique<VexaDevice>(L"R5CT0012345", &info, parameters);
    device->SetController(&controller);
    device->SetDeviceDelegate(&delegate);
    return Reopen(connectionType, authenticationState, keyed);
  }

  // Opens the channel (again) on the same port.
  ::testing::AssertionResult Reopen(int connectionType, int authenticationState, bool keyed = true) {
    std::unique_ptr<SCryptoPPManager> security;
    if (keyed) {
      security = std::make_unique<SCryptoPPManager>();
      const std::string pcIdentity = "pc-identity", phoneIdentity = "R5CT0012345";
      security->SetPcIdentity(pcIdentity);
      security->SetPhoneIdentity(phoneIdentity);
      const std::string pcKey = security->GeneratePublicKey();
      const std::string reply = phone.Command("key " + link_test::Hex(pcIdentity) + " " +
                                              link_test::Hex(phoneIdentity) + " " + pcKey);
      if (reply.rfind("key ", 0) != 0) return ::testing::AssertionFailure() << "key agreement: " << reply;
      security->GenerateSharedSecret(reply.substr(4));
      security->GenerateSessionKey();
      if (!security->IsSessionKeyReady()) return ::testing::AssertionFailure() << "no session key";
    }
    if (!device->OpenChannelForTest(L"127.0.0.1", std::move(security), connectionType, authenticationState,
                                    20s))
      return ::testing::AssertionFailure() << "the channel does not open";
    const std::string accepted = phone.Command("accept");
    if (accepted.rfind("accepted", 0) != 0) return ::testing::AssertionFailure() << "accept: " << accepted;
    return ::testing::AssertionSuccess();
  }

  std::string Read() { return phone.Command("read", 30s); }
};

}  // namespace device_test
