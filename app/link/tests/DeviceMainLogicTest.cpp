// The device main logic on the real device controller and dispatcher, with recording fakes for
// the sub logic, the keyboard-and-mouse manager, the screen sharing and the main window. The
// test thread plays the UI thread: what the main logic posts arrives at RunInvokes.
#include "app/link/SDeviceMainLogic.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <condition_variable>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/features/SNuskLogManager.h"
#include "app/link/SObserverPool.h"
#include "app/link/SPssEventObserver.h"
#include "app/link/tests/DeviceTestSupport.h"
#include "corvex/EnvironVar.h"
#include "corvex/SUtil.h"
#include "platform/input/Clipboard.h"
#include "platform/input/GlobalMemory.h"

namespace {

using namespace device_test;
using namespace std::chrono_literals;

std::string N(const CString& text) { return win::WideToUtf8(text.GetString()); }

const CString kPhone = L"USB\\VID_04E8&PID_6860\\R3CN10ABCDE";
const CString kOther = L"USB\\VID_04E8&PID_6860\\R3CN10FGHIJ";

// One gate a fake can be held at until the test opens it.
struct Gate {
  void Wait() {
    std::unique_lock<std::mutex> hold(lock);
    changed.wait_for(hold, 30s, [&] { return open; });
  }
  void Open() {
    std::lock_guard<std::mutex> hold(lock);
    open = true;
    changed.notify_all();
  }
  std::mutex lock;
  std::condition_variable changed;
  bool open = false;
};

struct FakeFavorites : IFavoriteAppDownloads, CallRecord {
  void FAProcess(int command) override { Add("FAProcess " + std::to_string(command)); }
  void AddFTaskItem(const std::vector<CString>& texts) override { Add("AddFTaskItem " + Joined(texts)); }
  void AddFSingleItem(const std::vector<CString>& texts) override { Add("AddFSingleItem " + Joined(texts)); }
};

// Shared by the fakes of one test: every sub logic reports into one record.
struct SubLogicRecord : CallRecord {
  Gate* stopKmsGate = nullptr;  // StopKMS waits here when set
  FakeFavorites favorites;
  bool withFavorites = true;
};

class FakeSubLogic : public IDeviceSubLogic {
 public:
  FakeSubLogic(VexaDevice& device, SubLogicRecord& record) : _device(&device), _record(record) {
    _id = N(device.GetDeviceId());
  }
  ~FakeSubLogic() override { _record.Add("deleted " + _id); }
  IDeviceDelegate* GetDeviceDelegate() override { return &_delegate; }
  VexaDevice* GetDevice() override { return _device; }
  void OnDeviceGone() override {
    _record.Add("OnDeviceGone " + _id);
    _device = nullptr;
  }
  void OnMainControlConnected() override { _record.Add("OnMainControlConnected " + _id); }
  void SetMediaShareDeviceIP(const CString& address) override {
    _record.Add("SetMediaShareDeviceIP " + _id + " " + N(address));
  }
  void SetRequestedStartKMS(int requested) override {
    _record.Add("SetRequestedStartKMS " + _id + " " + std::to_string(requested));
  }
  void StopKMS() override {
    _record.Add("StopKMS " + _id);
    if (_record.stopKmsGate) _record.stopKmsGate->Wait();
  }
  void StopPSS(int showUi) override { _record.Add("StopPSS " + _id + " " + std::to_string(showUi)); }
  void StopMainControl() override { _record.Add("StopMainControl " + _id); }
  IFavoriteAppDownloads* GetFavoriteAppDownloads() override {
    return _record.withFavorites ? &_record.favorites : nullptr;
  }

 private:
  VexaDevice* _device;
  SubLogicRecord& _record;
  std::string _id;
  RecordingDelegate _delegate;
};

struct FakeFactory : IDeviceSubLogicFactory {
  std::unique_ptr<IDeviceSubLogic> CreateSubLogic(VexaDevice& device, ISubLogicNotifyInterface* notify,
                                                  IKMSConnectionInterface*) override {
    record.Add("created " + N(device.GetDeviceId()) + (notify ? " notify" : ""));
    return std::make_unique<FakeSubLogic>(device, record);
  }
  SubLogicRecord record;
};

struct FakeKms : IMainLogicKms, CallRecord {
  IKMSConnectionInterface* GetKMSConnectionInterface() override { return nullptr; }
  bool IsFileTransferRunning() override { return transferRunning; }
  void CancelFileTransmission() override { Add("kms CancelFileTransmission"); }
  void SendOfficeNotification(const CString& text) override { Add("kms SendOfficeNotification " + N(text)); }
  void SendOfficeShrRequest() override { Add("kms SendOfficeShrRequest"); }
  void SendOfficeShrStart() override { Add("kms SendOfficeShrStart"); }
  void SendOfficeShrInfo(int page) override { Add("kms SendOfficeShrInfo " + std::to_string(page)); }
  bool transferRunning = false;
};

struct FakeScreen : IMainLogicScreenSharing, CallRecord {
  void EnsureHost() override {}
  void SetFirstInterfaceState(int state) override { Add("pss state " + std::to_string(state)); }
  bool IsFileTransferRunning() override { return transferRunning; }
  void CancelFileTransferByDisconnection() override { Add("pss CancelFileTransfer"); }
  bool transferRunning = false;
};

struct FakeWindow : IMainLogicWindow, CallRecord {
  void PostCommand(int id) override { Add("PostCommand " + std::to_string(id)); }
  void SetViewMode(int mode) override { Add("SetViewMode " + std::to_string(mode)); }
  void ShowConnectingPanel() override { Add("ShowConnectingPanel"); }
  bool IsQuitting() override { return quitting; }
  bool IsSuspended() override { return false; }
  void ProceedToWifiConnection(const CString& id) override { Add("ProceedToWifiConnection " + N(id)); }
  bool PlaySystemSound(const wchar_t*) override { return true; }
  bool quitting = false;
};

// The main window's side: every broadcast as one line.
struct RecordingWindowDelegate : IDeviceMainLogicEventDelegate, AppEventDelegate, CallRecord {
  void DeviceMainLogicEvent_KmsStarted(SDeviceMainLogic*) override { Add("KmsStarted"); }
  void DeviceMainLogicEvent_RecentWifiDeviceAdded(CString name, CString id, int tablet) override {
    Add("RecentWifiDeviceAdded " + N(name) + " " + N(id) + " " + std::to_string(tablet));
  }
  void DeviceMainLogicEvent_WifiDeviceAdded(CString name, CString id, int tablet) override {
    Add("WifiDeviceAdded " + N(name) + " " + N(id) + " " + std::to_string(tablet));
  }
  void DeviceMainLogicEvent_WifiDeviceRemoved(SDeviceMainLogic*, CString id) override {
    Add("WifiDeviceRemoved " + N(id));
  }
  void DeviceMainLogicEvent_WifiInitFail(SDeviceMainLogic*, CString) override { Add("WifiInitFail"); }
  void DeviceMainLogicEvent_OnDeviceEvent(SDeviceMainLogic*, CString id, int event) override {
    Add("OnDeviceEvent " + N(id) + " " + std::to_string(event));
  }
  void DeviceMainLogicEvent_WifiConnectStatusChanged(SDeviceMainLogic*, CString id, int status) override {
    Add("WifiConnectStatusChanged " + N(id) + " " + std::to_string(status));
  }
  void DeviceMainLogicEvent_DeviceConnectionActivated(SDeviceMainLogic*, int activated) override {
    Add("DeviceConnectionActivated " + std::to_string(activated));
  }
  void DeviceMainLogicEvent_DisplayChanged(SDeviceMainLogic*, int vertical) override {
    Add("DisplayChanged " + std::to_string(vertical));
  }
  void DeviceMainLogicEvent_WlanConnected(SDeviceMainLogic*) override { Add("WlanConnected"); }
  void DeviceMainLogicEvent_DisconnectAllStarted(SDeviceMainLogic*) override { Add("DisconnectAllStarted"); }
  void DeviceMainLogicEvent_OnCallStateChanged(SDeviceMainLogic*, int state) override {
    Add("OnCallStateChanged " + std::to_string(state));
  }
  void DeviceMainLogicEvent_ShowDeviceAllowPopup(CString name, CString id) override {
    Add("ShowDeviceAllowPopup " + N(name) + " " + N(id));
  }
  void DeviceMainLogicEvent_OnCallForwardFailed(SDeviceMainLogic*, int code) override {
    Add("OnCallForwardFailed " + std::to_string(code));
  }
  void DeviceMainLogicEvent_WifiUnstable() override { Add("WifiUnstable"); }
  void OnAppEvent(int event) override { Add("OnAppEvent " + std::to_string(event)); }
};

// A phone-screen window: the two events the main logic sends.
struct PssWindow : IPssEventDelegate, CallRecord {
  void OnPlayNotificationSoundEvent() override { Add("OnPlayNotificationSoundEvent"); }
  void OnSrcStateChangedEvent() override {}
  void OnIdcDragStartEvent(int) override {}
  void OnIdcErrorEvent() override {}
  void OnIdcCallEvent() override {}
  void OnAutoDragDropEvent(BOOL) override {}
  void OnShowFileShareNotice() override {}
  void OnDisplayChanged(BOOL isVertical) override { Add("OnDisplayChanged " + std::to_string(isVertical)); }
  void OnDeviceScreenOn(int) override {}
  void OnDeviceScreenOff(int) override {}
  void OnTogglePSS() override {}
  void OnClipboardCopyEvent(int) override {}
  void OnPSSResolutionChangedEvent() override {}
  void OnWFDPausedEvent(BOOL) override {}
};

struct DeviceMainLogicTest : ::testing::Test {
  DeviceMainLogicTest() {
    CreateSettingsKey();
    DeviceMainLogicParameters parameters;
    // A reconnected phone looks for itself in a device list that no service gives here.
    parameters.deviceParameters.deviceListWaitMs = 200;
    parameters.deviceParameters.deviceListRetryMs = 50;
    logic = std::make_unique<SDeviceMainLogic>(DeviceMainLogicNeighbours{&factory, &kms, &screen, &window},
                                               std::move(parameters));
    logic->AddDeviceMainLogicEventDelegate(&gui);
    logic->AddDeviceMainLogicEventDelegate(&gui);  // registered once
    logic->SetAppEventDelegate(&gui);
  }
  ~DeviceMainLogicTest() override { End(); }
  void End() {
    if (!logic) return;
    EXPECT_TRUE(logic->WaitForWorkers(30000));
    logic.reset();
  }
  // What reached the windows through the dispatcher since the last call.
  std::vector<std::string> Delivered() {
    const size_t before = gui.Calls().size();
    dispatcher.RunInvokes();
    const std::vector<std::string> all = gui.Calls();
    return std::vector<std::string>(all.begin() + long(before), all.end());
  }
  VexaDevice* MakeDevice(const CString& id) {
    VexaDevice* device = logic->GetDeviceController().CreateDevice(id, CString());
    if (DeviceInfo* info = device->GetDeviceInfo()) {
      std::lock_guard<std::mutex> hold(info->_identityLock);
      info->_serialNumber = L"R3CN10ABCDE";
      info->_wifiMacAddress = L"AA:BB:CC:DD:EE:0F";
      info->_userFriendlyDisplayName = L"Kelda Phone";
      std::snprintf(info->_ipAddress, sizeof(info->_ipAddress), "192.168.49.7");
    }
    return device;
  }
  // The phone's main channel came up (the controller passes it on as device event 2).
  void Connect(const CString& id) {
    logic->GetDeviceController().InvokeDeviceEvent(id, DEVICE_EVENT_NETWORK_SEARCHED);
    ASSERT_TRUE(logic->WaitForWorkers(30000));
    Delivered();
  }

  SDispatcher dispatcher;
  FakeFactory factory;
  FakeKms kms;
  FakeScreen screen;
  FakeWindow window;
  RecordingWindowDelegate gui;
  std::unique_ptr<SDeviceMainLogic> logic;
};

// The connection flags follow the device events, and each event reaches the windows on the UI
// thread, known or not.
TEST_F(DeviceMainLogicTest, DeviceEventsSetTheFlagsAndReachTheWindowsThroughTheDispatcher) {
  MakeDevice(kPhone);
  struct Case {
    int event;
    BOOL activatedBefore;
    BOOL activated;
    BOOL connectedBefore;
    BOOL connected;
  } cases[] = {
      {DEVICE_EVENT_USB_CONNECTING, FALSE, TRUE, TRUE, FALSE},
      {DEVICE_EVENT_CONNECTING, TRUE, TRUE, TRUE, FALSE},
      {DEVICE_EVENT_MAIN_CHANNEL_DISCONNECTED, TRUE, FALSE, TRUE, FALSE},
      {DEVICE_EVENT_DISCONNECTED, TRUE, FALSE, TRUE, TRUE},
      {DEVICE_EVENT_DEVICE_APP_FINISHED, TRUE, FALSE, FALSE, FALSE},
      {17, TRUE, FALSE, FALSE, FALSE},                               // TooManyDevices
      {DEVICE_EVENT_ERROR_WIFI, TRUE, FALSE, FALSE, FALSE},
      {DEVICE_EVENT_MAIN_CHANNEL_DESTROYED, TRUE, FALSE, TRUE, FALSE},
      {DEVICE_EVENT_MAIN_CHANNEL_DESTROYED, FALSE, FALSE, TRUE, TRUE},  // only after an activation
      {99, TRUE, TRUE, TRUE, TRUE},                                    // unprocessed, still passed on
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.event);
    logic->SetDeviceConnectionActivated(c.activatedBefore);
    logic->SetIsConnected(c.connectedBefore);
    Delivered();
    logic->OnDeviceEvent(kPhone, c.event);
    EXPECT_EQ(c.activated, logic->IsDeviceConnectionActivated());
    EXPECT_EQ(c.connected, logic->IsConnected());
    std::vector<std::string> expected;
    if (c.activated != c.activatedBefore) expected.push_back("DeviceConnectionActivated " + std::to_string(c.activated));
    expected.push_back("OnDeviceEvent " + N(kPhone) + " " + std::to_string(c.event));
    EXPECT_EQ(expected, Delivered());
  }
  logic->OnDeviceEvent(kPhone, DEVICE_EVENT_DISCONNECTED);
  EXPECT_FALSE(logic->IsAppFinished());
  logic->OnDeviceEvent(kPhone, DEVICE_EVENT_DEVICE_APP_FINISHED);
  EXPECT_TRUE(logic->IsAppFinished());
  EXPECT_NE(-1, logic->GetDeviceController().GetLastDisconnectTime());
  logic->OnDeviceEvent(kPhone, DEVICE_EVENT_DISCONNECTED);
  EXPECT_FALSE(logic->IsAppFinished());
  logic->OnDeviceEvent(kPhone, DEVICE_EVENT_SECURE_FAILED);
  logic->OnDeviceEvent(kPhone, DEVICE_EVENT_MAIN_CHANNEL_DISCONNECTED);
  EXPECT_EQ((std::vector<std::string>{"PostCommand 706"}), window.Calls());
  EXPECT_EQ((std::vector<std::string>{"pss state 3", "pss state 3"}), screen.Calls());
}

// The events that need their device are dropped, unseen by the windows, for an unknown id;
// an activation to the value it has posts nothing.
TEST_F(DeviceMainLogicTest, EventsOfAnUnknownDeviceAndUnchangedActivationsPostNothing) {
  for (int event : {DEVICE_EVENT_SECURE_CONFIRM, DEVICE_EVENT_DEVICE_NAME_RECEIVED, DEVICE_EVENT_NETWORK_SEARCHED}) {
    logic->OnDeviceEvent(kOther, event);
    EXPECT_TRUE(Delivered().empty()) << event;
  }
  EXPECT_FALSE(logic->IsConnected());
  logic->SetDeviceConnectionActivated(FALSE);
  EXPECT_TRUE(Delivered().empty());
  logic->SetDeviceConnectionActivated(TRUE);
  logic->SetDeviceConnectionActivated(TRUE);
  EXPECT_EQ((std::vector<std::string>{"DeviceConnectionActivated 1"}), Delivered());
}

// The main channel came up: the windows hear it at once on the device's thread, the phone is
// remembered in the settings, its sub logic becomes the connected one and is asked for the
// keyboard-and-mouse link; the discovery stop on its own thread leaves the connection active.
TEST_F(DeviceMainLogicTest, NetworkSearchedMakesTheSubLogicTheConnectedOne) {
  VexaDevice* device = MakeDevice(kPhone);
  ASSERT_NE(nullptr, device);
  ASSERT_NE(nullptr, logic->GetConnectingSubLogic());
  logic->OnDeviceEvent(kOther, SDeviceMainLogic::kEventQrClientDetected);
  ASSERT_TRUE(logic->IsQrClientDetected());
  logic->GetDeviceController().InvokeDeviceEvent(kPhone, DEVICE_EVENT_NETWORK_SEARCHED);
  // Broadcast on this thread, before any record is delivered.
  EXPECT_TRUE(gui.WaitFor("OnDeviceEvent " + N(kPhone) + " 2", 0s));
  ASSERT_TRUE(logic->WaitForWorkers(30000));
  EXPECT_TRUE(logic->IsConnected());
  EXPECT_FALSE(logic->IsQrClientDetected());
  EXPECT_TRUE(logic->IsDeviceConnectionActivated());
  EXPECT_EQ(nullptr, logic->GetConnectingSubLogic());
  ASSERT_NE(nullptr, logic->GetConnectedSubLogic());
  EXPECT_EQ(device, logic->GetConnectedSubLogic()->GetDevice());
  EXPECT_EQ((std::vector<std::string>{"created " + N(kPhone) + " notify", "OnMainControlConnected " + N(kPhone),
                                      "SetMediaShareDeviceIP " + N(kPhone) + " 192.168.49.7",
                                      "SetRequestedStartKMS " + N(kPhone) + " 1"}),
            factory.record.Calls());
  EXPECT_EQ(CString(L"aa:bb:cc:dd:ee:0f"), EnvironVar::GetAutoConnectDeviceMacAddress(1));
}

// After a QR-discovered client the Wi-Fi progress goes out for every id, until the next main
// channel comes up.
TEST_F(DeviceMainLogicTest, QrClientMakesWifiStatusGoOutForEveryId) {
  MakeDevice(kPhone);
  logic->OnDeviceEvent(kOther, DEVICE_EVENT_CONNECTING);
  EXPECT_EQ((std::vector<std::string>{"OnDeviceEvent " + N(kOther) + " 1"}), Delivered());
  logic->OnDeviceEvent(kOther, SDeviceMainLogic::kEventQrClientDetected);
  Delivered();
  logic->OnDeviceEvent(kOther, DEVICE_EVENT_CONNECTING);
  logic->OnDeviceEvent(kOther, DEVICE_EVENT_ERROR_WIFI_NODE_REFUSED);
  EXPECT_EQ((std::vector<std::string>{"OnDeviceEvent " + N(kOther) + " 1", "WifiConnectStatusChanged " + N(kOther) + " 2",
                                      "DeviceConnectionActivated 0", "OnDeviceEvent " + N(kOther) + " 36",
                                      "WifiConnectStatusChanged " + N(kOther) + " 5"}),
            Delivered());
  Connect(kPhone);
  logic->OnDeviceEvent(kOther, DEVICE_EVENT_CONNECTING);
  EXPECT_EQ((std::vector<std::string>{"OnDeviceEvent " + N(kOther) + " 1"}), Delivered());
}

// The refused Wi-Fi phone's handshake clear makes the process's discovery controller although
// no discovery ran; it ends with the main logic, not among the statics at exit.
TEST_F(DeviceMainLogicTest, TheWifiControllerItMadeEndsWithTheMainLogic) {
  DeviceLog log;
  MakeDevice(kPhone);
  logic->OnDeviceEvent(kOther, SDeviceMainLogic::kEventQrClientDetected);
  logic->OnDeviceEvent(kOther, DEVICE_EVENT_ERROR_WIFI_NODE_REFUSED);
  EXPECT_EQ(1u, log.Containing("[WLANAUTOCON] WLanController constructor (+)").size());
  EXPECT_TRUE(log.Containing("[WLANAUTOCON] WLanController destructor (+)").empty());
  End();
  EXPECT_EQ(1u, log.Containing("[WLANAUTOCON] WLanController destructor (+)").size());
}

// A device that is neither the connected nor the connecting one takes only its own sub logic.
TEST_F(DeviceMainLogicTest, DestroyingAnotherDeviceLeavesBothSubLogicsInPlace) {
  MakeDevice(kPhone);
  Connect(kPhone);
  MakeDevice(kOther);
  const auto connected = logic->GetConnectedSubLogic();
  ASSERT_NE(nullptr, connected);
  MakeDevice(L"USB\\VID_04E8&PID_6860\\THIRD");
  logic->GetDeviceController().RemoveDevice(kOther);
  EXPECT_TRUE(factory.record.WaitFor("deleted " + N(kOther), 0s));
  EXPECT_EQ(connected, logic->GetConnectedSubLogic());
  EXPECT_NE(nullptr, logic->GetConnectingSubLogic());
  // The connected one's device going tells its sub logic first.
  logic->GetDeviceController().RemoveDevice(kPhone);
  EXPECT_EQ(nullptr, logic->GetConnectedSubLogic());
  EXPECT_TRUE(factory.record.WaitFor("OnDeviceGone " + N(kPhone), 0s));
}

// Application events 0 to 3 reach the main window; the dispatcher-ready one comes once the
// dispatcher runs.
TEST_F(DeviceMainLogicTest, AppEventsAreForwardedInRangeOnly) {
  for (int event : {-1, 0, 1, 2, 3, 4}) logic->OnAppEvent(event);
  EXPECT_EQ((std::vector<std::string>{"OnAppEvent 0", "OnAppEvent 1", "OnAppEvent 2", "OnAppEvent 3"}), gui.Calls());
  logic->OnPostInitInstance();
  EXPECT_EQ((std::vector<std::string>{"OnAppEvent 3"}), Delivered());
}

// A version mismatch is stored for the usage log under the kind of the last connection.
TEST_F(DeviceMainLogicTest, MismatchedVersionStoresTheUsageRecordOfTheConnectionKind) {
  VexaDevice* device = MakeDevice(kPhone);
  auto stored = [] {
    std::ifstream in(N(SNuskLogManager::StorePath()), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  logic->OnDeviceEvent(kPhone, 27);
  EXPECT_NE(std::string::npos, stored().find("311004"));
  device->GetConnectionInfo()._connectionType = ConnectionInfo::TYPE_WIFI;
  logic->OnDeviceEvent(kPhone, DEVICE_EVENT_DEVICE_NAME_RECEIVED);
  EXPECT_EQ(1, logic->GetNuskConnectionKind());
  EXPECT_TRUE(logic->GetNuskLogManager()->IsEnabled());
  logic->OnDeviceEvent(kPhone, 27);
  EXPECT_NE(std::string::npos, stored().find("321004"));
}

// A second disconnect-all request while one runs still schedules the reconnection and tells
// the windows, but starts no second procedure.
TEST_F(DeviceMainLogicTest, DisconnectAllRunsOnceAndReconnectsTheScheduledPhone) {
  MakeDevice(kPhone);
  Connect(kPhone);
  Gate gate;
  factory.record.stopKmsGate = &gate;
  logic->Call_DisconnectAllByReason(kPhone, 0);
  ASSERT_TRUE(factory.record.WaitFor("StopKMS " + N(kPhone)));
  EXPECT_TRUE(logic->IsDisconnectAllRunning());
  EXPECT_TRUE(logic->GetDeviceController().GetDeviceNotifier().IsDisconnecting());
  logic->Call_DisconnectAllByReason(kPhone, 1);
  EXPECT_TRUE(logic->IsReconnectionScheduled());
  gate.Open();
  ASSERT_TRUE(logic->WaitForWorkers(30000));
  EXPECT_FALSE(logic->IsDisconnectAllRunning());
  EXPECT_FALSE(logic->GetDeviceController().GetDeviceNotifier().IsDisconnecting());
  EXPECT_FALSE(logic->IsReconnectionScheduled());  // the reconnection was made
  int stops = 0;
  for (const std::string& call : factory.record.Calls()) stops += call == "StopKMS " + N(kPhone);
  EXPECT_EQ(1, stops);
  EXPECT_TRUE(factory.record.WaitFor("StopPSS " + N(kPhone) + " 0", 0s));
  EXPECT_TRUE(factory.record.WaitFor("StopMainControl " + N(kPhone), 0s));
  EXPECT_EQ((std::vector<std::string>{"DisconnectAllStarted", "DisconnectAllStarted"}),
            [&] {
              std::vector<std::string> started;
              for (const std::string& call : gui.Calls())
                if (call == "DisconnectAllStarted") started.push_back(call);
              return started;
            }());
  EXPECT_TRUE(window.WaitFor("SetViewMode 1", 0s));
  EXPECT_EQ(CString(L"USB"), EnvironVar::GetConnectedDeviceConnType());
}

// While the program exits, disconnect-all ends after the switch to tray mode: no discovery
// restart and no reconnection. A running transfer is cancelled first.
TEST_F(DeviceMainLogicTest, DisconnectAllWhileExitingStopsAfterTheTrayMode) {
  window.quitting = true;
  kms.transferRunning = true;
  logic->Call_DisconnectAllByReason(kPhone, 1);
  ASSERT_TRUE(logic->WaitForWorkers(30000));
  EXPECT_EQ((std::vector<std::string>{"SetViewMode 1"}), window.Calls());
  EXPECT_EQ((std::vector<std::string>{"kms CancelFileTransmission"}), kms.Calls());
  EXPECT_TRUE(logic->IsReconnectionScheduled());
  // A cable removal cancels the scheduled reconnection.
  logic->OnDeviceEvent(kPhone, DEVICE_EVENT_CABLE_DISCONNECTED);
  EXPECT_FALSE(logic->IsReconnectionScheduled());
}

// The phone's favourite-app lists: a pair is a task, five or more records a single item,
// anything else only marks the download.
TEST_F(DeviceMainLogicTest, FavoriteAppListsAreFedByTheirSize) {
  MakeDevice(kPhone);
  Connect(kPhone);
  struct Case {
    size_t records;
    std::vector<std::string> calls;
  } cases[] = {
      {0, {}},
      {1, {}},
      {2, {"FAProcess 2", "AddFTaskItem r0|r1"}},
      {3, {}},
      {4, {}},
      {5, {"AddFSingleItem r0|r1|r2|r3|r4"}},
  };
  size_t seen = 0;
  for (const Case& c : cases) {
    std::vector<std::vector<CString>> records;
    for (size_t i = 0; i < c.records; ++i) records.push_back({CString(("r" + std::to_string(i)).c_str())});
    logic->Call_FavoriteAppDownload(records);
    const std::vector<std::string> all = factory.record.favorites.Calls();
    EXPECT_EQ(c.calls, std::vector<std::string>(all.begin() + long(seen), all.end())) << c.records;
    seen = all.size();
  }
  EXPECT_TRUE(logic->IsFavoriteAppDownload());
}

// The sub logic's reports reach the windows and the keyboard-and-mouse manager on its thread.
TEST_F(DeviceMainLogicTest, SubLogicReportsAreBroadcastOnTheCallersThread) {
  logic->Call_DisplayChanged(1);
  logic->Call_KmsStarted();
  logic->Call_OnCallStateChanged(2);
  logic->OnCallForwardFailed(7);
  EXPECT_EQ((std::vector<std::string>{"DisplayChanged 1", "KmsStarted", "OnCallStateChanged 2", "OnCallForwardFailed 7"}),
            gui.Calls());
  // The phone-screen windows hear theirs through the observer pool, on the UI thread.
  PssWindow pss;
  SPssEventObserver* observer = SObserverPool::GetInstance()->GetPssEventObserver();
  observer->AddDelegate(&pss);
  logic->Call_DisplayChanged(0);
  logic->PlayNotificationSound();
  EXPECT_TRUE(pss.Calls().empty());
  dispatcher.RunInvokes();
  observer->RemoveDelegate(&pss);
  EXPECT_EQ((std::vector<std::string>{"OnDisplayChanged 1", "OnDisplayChanged 0", "OnPlayNotificationSoundEvent"}),
            pss.Calls());
  logic->Call_SendOfficeNotification(L"doc");
  logic->Call_SendOfficeShrRequest();
  logic->Call_SendOfficeShrStart();
  logic->Call_SendOfficeShrInfo(L"12");
  EXPECT_EQ((std::vector<std::string>{"kms SendOfficeNotification doc", "kms SendOfficeShrRequest",
                                      "kms SendOfficeShrStart", "kms SendOfficeShrInfo 12"}),
            kms.Calls());
}

// The allow list is compared exactly: a phone on it connects through the main window, one that
// differs in letter case makes the window ask the user.
TEST_F(DeviceMainLogicTest, AllowListIsComparedExactly) {
  EnvironVar::SaveAllowedDevice(L"AA:BB:CC:DD:EE:0F", L"Kelda Phone");
  logic->OnCheckAllowedDeviceList(L"AA:BB:CC:DD:EE:0F");
  EXPECT_TRUE(logic->IsAllowedDevice());
  EXPECT_EQ((std::vector<std::string>{"ProceedToWifiConnection AA:BB:CC:DD:EE:0F"}), window.Calls());
  EXPECT_TRUE(Delivered().empty());
  logic->OnCheckAllowedDeviceList(L"aa:bb:cc:dd:ee:0f");
  EXPECT_FALSE(logic->IsAllowedDevice());
  EXPECT_EQ((std::vector<std::string>{"ShowDeviceAllowPopup  aa:bb:cc:dd:ee:0f"}), Delivered());
}

// A discovered phone: the one connected last while auto-connection is stopped is announced as
// the recent one; otherwise as any other, and with auto-connect on it is noted for it.
TEST_F(DeviceMainLogicTest, WifiDeviceAddedAnnouncesTheRecentPhone) {
  const CString id = L"aa:bb:cc:dd:ee:0f";
  CString upper = id;
  upper.MakeUpper();
  EnvironVar::SetAutoConnectDeviceMacAddress(SUtil::HashSHA(upper), 1);
  EnvironVar::SetIsAutoConnect(1);
  logic->SetAutoConnectionStop(TRUE);
  logic->OnDeviceAdded(std::make_unique<_devInfo>(_devInfo{4, id}).get());
  EXPECT_EQ((std::vector<std::string>{"RecentWifiDeviceAdded  " + N(id) + " 0"}), Delivered());
  EXPECT_TRUE(logic->GetAddedDeviceList().empty());
  logic->SetAutoConnectionStop(FALSE);
  logic->Call_WifiDeviceAdded(id);
  logic->Call_WifiDeviceAdded(L"other");
  EXPECT_EQ((std::vector<CString>{id, L"other"}), logic->GetAddedDeviceList());
  const std::vector<std::string> calls = gui.Calls();
  EXPECT_EQ((std::vector<std::string>{"WifiDeviceAdded  " + N(id) + " 0", "WifiDeviceAdded  other 0"}),
            std::vector<std::string>(calls.end() - 2, calls.end()));
  logic->OnDeviceRemoved(std::make_unique<_devInfo>(_devInfo{4, id}).get());
  EXPECT_EQ((std::vector<std::string>{"WifiDeviceRemoved " + N(id)}), Delivered());
  EXPECT_EQ((std::vector<CString>{L"other"}), logic->GetAddedDeviceList());
}

// The Wi-Fi connect while a connection is active connects nothing; the mode switch only
// records the mode; the Wi-Fi notices reach the windows.
TEST_F(DeviceMainLogicTest, WifiConnectWhileActiveAndTheWifiNotices) {
  logic->SetDeviceConnectionActivated(TRUE);
  logic->ConnectToWifiDevice(L"aa:bb", L"Phone", 0);
  EXPECT_TRUE(window.Calls().empty());
  logic->SetConnectionType(1);
  EXPECT_EQ(1, logic->GetConnectionType());
  Delivered();
  logic->WlanNotifier_Connected(0);
  logic->WlanNotifier_Disconnected(0);
  logic->WlanNotifier_ConnectionAttemptFailed(L"why");
  logic->UnstableWifiDetected();
  logic->InvokeWifiDeviceConnectStatusEvent(L"aa:bb", 4);
  EXPECT_EQ((std::vector<std::string>{"WlanConnected", "WifiUnstable", "WifiConnectStatusChanged aa:bb 4"}),
            Delivered());
  // The library's failure stops the discovery on the UI thread, which deactivates the
  // connection (delivered at the next run).
  logic->OnInitWLanLibFail();
  EXPECT_EQ((std::vector<std::string>{"WifiInitFail"}), Delivered());
  EXPECT_EQ((std::vector<std::string>{"DeviceConnectionActivated 0"}), Delivered());
}

}  // namespace

namespace {

// A driver that does not install: the application hears of the installation and of its
// failure, and the USB side counts as started until it is stopped.
TEST(DeviceMainLogicStartTest, AFailedDriverStartReportsEventOneAndStaysStarted) {
  CreateSettingsKey();
  SDispatcher dispatcher;
  DeviceMainLogicParameters parameters;
  parameters.driverEnvironment.isUsbDriverInstalled = [] { return 0; };
  parameters.driverEnvironment.isLatestDriver = [] { return 1; };
  parameters.driverEnvironment.isConnServiceInstalled = [] { return 1; };
  parameters.driverEnvironment.installWaitMs = 30000;
  SDeviceMainLogic logic({}, std::move(parameters));
  RecordingWindowDelegate gui;
  gui.then = [&](const std::string& call) {
    if (call == "OnAppEvent 0") logic.GetDeviceController().DriverInstallComplete(FALSE);
  };
  logic.SetAppEventDelegate(&gui);
  EXPECT_EQ(0, logic.StartDevice(TRUE));
  EXPECT_EQ((std::vector<std::string>{"OnAppEvent 0", "OnAppEvent 1"}), gui.Calls());
  EXPECT_TRUE(logic.IsStartDevice());
  EXPECT_FALSE(logic.GetDeviceController().IsDriverInited());
  // Started already: nothing more happens.
  EXPECT_EQ(0, logic.StartDevice(TRUE));
  EXPECT_EQ(2u, gui.Calls().size());
  logic.StopDevice();
  EXPECT_FALSE(logic.IsStartDevice());
  logic.SetAppEventDelegate(nullptr);
}

}  // namespace

namespace {

// The auto-connection timer fires 5 s after it is armed. Without a connection it arms itself
// again; with one it counts, and after more than ten tries it gives the noted phones up.
TEST(DeviceMainLogicTimerTest, AutoConnectionTimerRetriesThenGivesUp) {
  CreateSettingsKey();
  SDispatcher dispatcher;
  DeviceLog log;
  auto clock = std::make_shared<win::test::FakeClock>();
  DeviceMainLogicParameters parameters;
  parameters.clock = clock;
  SDeviceMainLogic logic({}, std::move(parameters));
  EnvironVar::SetIsAutoConnect(1);
  logic.Call_WifiDeviceAdded(L"aa:bb");
  ASSERT_EQ(1u, logic.GetAddedDeviceList().size());
  SWaitableTimer* timer = logic.GetAutoConnectionTimer();
  ASSERT_TRUE(timer->Start());
  clock->Advance(4999);
  clock->Advance(1);
  ASSERT_TRUE(log.WaitFor("[Auto Connection]Cannot Find Any Deivces :("));
  // Armed again by itself: the next expiry comes 5 s later.
  logic.SetDeviceConnectionActivated(TRUE);
  clock->Advance(5000);
  ASSERT_TRUE(log.WaitFor("[Auto Connection]Device already connected. Retry Cnt = 0"));
  for (int retry = 1; retry <= SDeviceMainLogic::kMaxAutoConnectionRetries; ++retry) {
    ASSERT_TRUE(timer->Start());
    clock->Advance(5000);
    ASSERT_TRUE(log.WaitFor("[Auto Connection]Device already connected. Retry Cnt = " + std::to_string(retry)));
  }
  EXPECT_EQ(1u, logic.GetAddedDeviceList().size());
  ASSERT_TRUE(timer->Start());
  clock->Advance(5000);
  ASSERT_TRUE(log.WaitFor("[Auto Connection]Stop Trying to connect. Other device already connected."));
  EXPECT_TRUE(logic.GetAddedDeviceList().empty());
}

}  // namespace

namespace {

// The clipboard gets the text as Unicode text with every line ending a carriage return and a
// line feed, whichever ending the text had.
TEST(DeviceMainLogicClipboardTest, TextGoesOnTheClipboardWithWindowsLineEnds) {
  CreateSettingsKey();
  SDispatcher dispatcher;
  SDeviceMainLogic logic;
  logic.SetClipboardText(L"one\r\ntwo\nthree\r");
  ASSERT_TRUE(win::OpenClipboard(nullptr));
  HANDLE block = win::GetClipboardData(win::CF_UNICODETEXT);
  ASSERT_NE(nullptr, block);
  const auto* text = static_cast<const wchar_t*>(win::GlobalLock(block));
  ASSERT_NE(nullptr, text);
  EXPECT_EQ(std::wstring(L"one\r\ntwo\r\nthree"), std::wstring(text));
  win::GlobalUnlock(block);
  win::CloseClipboard();
}

}  // namespace
