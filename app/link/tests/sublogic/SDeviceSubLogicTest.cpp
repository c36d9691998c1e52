// The device sub logic over a recording main-logic host and recording neighbours, on a real
// device record, the real settings, usage store and clipboard; and once inside a real main
// logic through its factory.
#include "app/link/SDeviceSubLogic.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "app/features/SCallLogic.h"
#include "app/features/SNotificationLogic.h"
#include "app/features/SNuskLogManager.h"
#include "app/link/DeviceInfo.h"
#include "app/link/SConnectedDeviceController.h"
#include "app/link/SConnectionController.h"
#include "app/link/SControllerPool.h"
#include "app/link/SDeviceMainLogic.h"
#include "app/link/VexaDevice.h"
#include "app/link/WLanController.h"
#include "app/link/tests/DeviceTestSupport.h"
#include "corvex/EnvironVar.h"
#include "platform/input/Clipboard.h"
#include "platform/input/GlobalMemory.h"
#include "platform/text/Convert.h"
#include "toolkit/core/SDispatcher.h"

namespace {

using namespace device_test;

std::string N(const CString& text) { return win::WideToUtf8(text.GetString()); }

const CString kPhone = L"USB\\VID_04E8&PID_6860\\R3CN10ABCDE";

struct NoPhone : features::INuskLogDeviceLink {
  bool IsConnected() override { return false; }
  void SendMainControlMessage_NuskLog(MorvaneKeldaMain::MainMsgNuskLog&) override {}
};

struct FakeHost : ISubLogicHost, CallRecord {
  DeviceInfo* GetDeviceInfo(const CString&) override { return withInfo ? &info : nullptr; }
  void DisconnectAllThreadStart(BOOL useThread) override { Add("DisconnectAllThreadStart " + std::to_string(useThread)); }
  void UnstableWifiDetected() override { Add("UnstableWifiDetected"); }
  void SetConnectionType(int type) override { Add("SetConnectionType " + std::to_string(type)); }
  void WaitForDisconnectionThread() override { Add("WaitForDisconnectionThread"); }
  SNotificationLogic* GetNotificationLogic() override { return notifications.get(); }
  SNuskLogManager* GetNuskLogManager() override { return &usageLog; }
  int GetNuskConnectionKind() override { return connectionKind; }
  CString GetPathForMTP(const CString& id) override { return L"mtp:" + id; }
  void Disconnect(const CString& id) override { Add("Disconnect " + N(id)); }

  DeviceInfo info;
  std::unique_ptr<SNotificationLogic> notifications;
  bool withInfo = true;
  int connectionKind = 0;
  NoPhone phone;
  SNuskLogManager usageLog{phone};
};

struct FakeKms : ISubLogicKms, CallRecord {
  void RunHooks() override { Add("RunHooks"); }
  void ReleaseHooks() override { Add("ReleaseHooks"); }
  bool HasClipboardFileDrop() override { return fileDrop; }
  void StartClipboardFileTransfer() override { Add("StartClipboardFileTransfer"); }
  int GetAllClipboardFiles(HDROP, UINT, std::vector<CString>&) override { return 0; }
  bool fileDrop = false;
};

struct FakeScreen : ISubLogicScreenSharing, CallRecord {
  void SetFileTransferData(int value) override { Add("SetFileTransferData " + std::to_string(value)); }
  bool SendOfficeStateCommand(const CString& text) override {
    if (withInterface) Add("SendOfficeStateCommand " + N(text));
    return withInterface;
  }
  bool SendIDCMessage_ClipboardData(const CString&) override { return false; }
  void DeviceScreenOn(int value) override { Add("DeviceScreenOn " + std::to_string(value)); }
  int GetPortFromUrl(const CString&) override { return 0; }
  int GetSinkState() override { return sinkState; }
  void DeviceScreenOff() override { Add("DeviceScreenOff"); }
  void SendSymmetricOnMessage() override { Add("SendSymmetricOnMessage"); }
  bool IsFrameVisible() override { return frameVisible; }
  bool IsFrameMinimized() override { return frameMinimized; }
  void ClearFrameCallWord() override { Add("ClearFrameCallWord"); }
  bool withInterface = false;
  int sinkState = 0;
  bool frameVisible = true;
  bool frameMinimized = false;
};

struct FakeWindow : ISubLogicWindow, CallRecord {
  void SetAppStartIndication(int value) override { Add("SetAppStartIndication " + std::to_string(value)); }
  bool IsEnablePSSOn() override { return pssOn; }
  bool pssOn = true;
};

struct FakeModes : ISubLogicModes, CallRecord {
  void OnMainControlEvent(int code) override { Add("OnMainControlEvent " + std::to_string(code)); }
  void StartPSS(BYTE showUi) override { Add("StartPSS " + std::to_string(showUi)); }
  void StartMirroringThread() override { Add("StartMirroringThread"); }
  void StopMirroring() override { Add("StopMirroring"); }
  void StopKMS() override { Add("StopKMS"); }
  void StopPSS(int sendIdle) override { Add("StopPSS " + std::to_string(sendIdle)); }
  void StopMainControl() override { Add("StopMainControl"); }
};

struct FakeNotify : ISubLogicNotifyInterface, CallRecord {
  void Call_DisconnectAllByReason(CString, int) override {}
  void Call_DisplayChanged(int) override {}
  void Call_KmsStarted() override {}
  void Call_OnCallStateChanged(int state) override { Add("Call_OnCallStateChanged " + std::to_string(state)); }
  void Call_SendOfficeNotification(CString text) override { Add("Call_SendOfficeNotification " + N(text)); }
  void Call_SendOfficeShrRequest() override {}
  void Call_SendOfficeShrStart() override {}
  void Call_SendOfficeShrInfo(CString) override {}
  void Call_DisconnectDevice(CString) override {}
  void Call_FavoriteAppDownload(std::vector<std::vector<CString>>) override {}
  void Call_Reserved10(int) override {}
  void Call_Reserved11(CString, int, int) override {}
};

struct SDeviceSubLogicTest : ::testing::Test {
  SDeviceSubLogicTest() {
    CreateSettingsKey();
    std::lock_guard<std::mutex> hold(host.info._identityLock);
    host.info._userFriendlyDisplayName = L"Kelda Phone";
    host.info._modelName = L"SM-X900";
    host.info._wifiMacAddress = L"AA:BB:CC:DD:EE:0F";
    std::snprintf(host.info._ipAddress, sizeof(host.info._ipAddress), "192.168.49.7");
  }
  SubLogicNeighbours Neighbours() { return {&kms, &screen, &window, &modes}; }

  SDispatcher dispatcher;  // the observer pool posts to it
  FakeHost host;
  FakeKms kms;
  FakeScreen screen;
  FakeWindow window;
  FakeModes modes;
  FakeNotify notify;
  VexaDevice device{kPhone, &host.info};
  SDeviceSubLogic logic{device, host, Neighbours()};
};

// The getters read the phone's record and fall back to their defaults without one.
TEST_F(SDeviceSubLogicTest, GettersReadTheRecordOrGiveTheirDefaults) {
  host.info._deviceType = 2;
  host.info._hardwareMenuKey = 0;
  host.info._simState = 5;
  EXPECT_EQ("192.168.49.7", N(logic.GetDeviceIP()));
  EXPECT_EQ("Kelda Phone", N(logic.GetUserFriendlyDisplayName()));
  EXPECT_EQ(2, logic.GetDeviceType());
  EXPECT_EQ(0, logic.HasHardWareMenuKey());
  EXPECT_EQ(5, logic.GetSimState());
  EXPECT_EQ("mtp:" + N(kPhone), N(logic.GetPathForMTP()));
  host.info._userFriendlyDisplayName.Empty();
  EXPECT_EQ("SM-X900", N(logic.GetUserFriendlyDisplayName())) << "the model name stands in";

  host.withInfo = false;
  EXPECT_EQ("", N(logic.GetDeviceIP()));
  EXPECT_EQ("", N(logic.GetUserFriendlyDisplayName()));
  EXPECT_EQ(0, logic.GetDeviceType());
  EXPECT_EQ(1, logic.HasHardWareMenuKey());
  EXPECT_EQ(0, logic.GetSimState());
}

// The platform version's first two characters give the major version, which decides the
// play-video-on-PC and audio-path settings.
TEST_F(SDeviceSubLogicTest, AndroidVersionSetsPlayVideoAndAudioPath) {
  struct Case {
    const wchar_t* platform;
    int version;
    int playVideo;
    DWORD audioPath;
  } cases[] = {
      // An empty text only enables play-video-on-PC (the version stays as it was).
      {L"", 0, 1, 1}, {L"10", 10, 0, 1}, {L"", 10, 1, 1}, {L"6.0.1", 6, 0, 0},
      {L"5", 5, 1, 0}, {L"7.1", 7, 0, 1}, {L"x9", 0, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(N(c.platform));
    EnvironVar::SetPlayVideoOnPCEnable(0);
    EnvironVar::SetAudioPath(1);
    host.info._platformVersion = c.platform;
    logic.CheckAndroidVersion();
    EXPECT_EQ(c.version, logic.GetAndroidVersion());
    EXPECT_EQ(c.playVideo, EnvironVar::GetPlayVideoOnPCEnable());
    EXPECT_EQ(c.audioPath, EnvironVar::GetAudioPath());
  }
}

// The status line keeps its member order and names the connection.
TEST_F(SDeviceSubLogicTest, StatusJsonNamesTheConnection) {
  for (int type : {int(ConnectionInfo::TYPE_USB), int(ConnectionInfo::TYPE_WIFI)}) {
    device.GetConnectionInfo()._connectionType = type;
    EXPECT_EQ(std::string("{\"Project\":\"MorvaneKelda\",\"Version\":\"") + N(EnvironVar::GetMorvaneKeldaVersion()) +
                  "\",\"Status\":\"Connected\",\"DeviceName\":\"Kelda Phone\",\"ConnectionType\":\"" +
                  (type == ConnectionInfo::TYPE_USB ? "USB" : "WiFi") + "\",\"MacAddress\":\"AA:BB:CC:DD:EE:0F\"}",
              N(logic.MakeJsonStatus()));
  }
}

// A usage error is stored with the prefix of the connection kind.
TEST_F(SDeviceSubLogicTest, UsageErrorsCarryTheConnectionKindsPrefix) {
  host.connectionKind = 1;
  logic.IDevice_OnSaveNuskErrorCode(NUSK_AUTHENTICATION_FAILED, 0);
  host.connectionKind = 0;
  logic.IDevice_OnSaveNuskErrorCode(NUSK_MAIN_SOCKET_ERROR, 10054);
  std::ifstream store(win::WideToUtf8(SNuskLogManager::StorePath().str()), std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(store)), std::istreambuf_iterator<char>());
  EXPECT_EQ("Vexa89&&&321001&&&\r\nVexa89&&&31100510054&&&\r\n", text);
}

// The device's reports that belong to the main logic, the main window and the modes go there.
TEST_F(SDeviceSubLogicTest, ReportsReachTheMainLogicWindowAndModes) {
  logic.IDevice_OnDisconnectStart();
  logic.IDevice_OnMissingCheckConnect();
  logic.IDevice_OnSetConnectionType(1);
  logic.IDevice_OnWaitForDisconnectionThreadTermination();
  logic.DisconnectDevice();
  EXPECT_EQ((std::vector<std::string>{"DisconnectAllThreadStart 1", "UnstableWifiDetected", "SetConnectionType 1",
                                      "WaitForDisconnectionThread", "Disconnect " + N(kPhone)}),
            host.Calls());
  logic.IDevice_OnAppStartIndication(1);
  EXPECT_EQ(std::vector<std::string>{"SetAppStartIndication 1"}, window.Calls());
  logic.IDevice_OnMainControlEvent(8);
  logic.StopKMS();
  logic.StopPSS(0);
  logic.StopMainControl();
  EXPECT_EQ((std::vector<std::string>{"OnMainControlEvent 8", "StopKMS", "StopPSS 0", "StopMainControl"}),
            modes.Calls());
  logic.StartHook();
  EXPECT_EQ(1, logic.IsHookRunning());
  logic.StopHook();
  EXPECT_EQ(0, logic.IsHookRunning());
  EXPECT_EQ((std::vector<std::string>{"RunHooks", "ReleaseHooks"}), kms.Calls());
}

// A file-transfer value reaches the keyboard handler; only a file drop on the clipboard starts
// the transfer.
TEST_F(SDeviceSubLogicTest, FileTransferStartsOnlyForAFileDrop) {
  logic.IDevice_OnMainFileTransferData(3);
  EXPECT_TRUE(kms.Calls().empty());
  kms.fileDrop = true;
  logic.IDevice_OnMainFileTransferData(0);
  EXPECT_EQ((std::vector<std::string>{"SetFileTransferData 3", "SetFileTransferData 0"}), screen.Calls());
  EXPECT_EQ(std::vector<std::string>{"StartClipboardFileTransfer"}, kms.Calls());
}

// The main channel's going starts disconnect-all and drops the phone's later lists; its coming
// back lets them through and hands the call logic the phone's call-forward version.
TEST_F(SDeviceSubLogicTest, MainChannelDownDropsListsUntilItComesBack) {
  logic.IDevice_OnMainFavorAppListEvent({L"a", L"b"});
  EXPECT_EQ(2u, logic.GetLastFavorAppList().size()) << "a two-entry list is the header";
  logic.IDevice_OnMainFavorAppListEvent({L"c", L"d", L"e"});
  logic.IDevice_OnMainFavorAppListEvent({L"c", L"d", L"e", L"f"});
  EXPECT_EQ("a", N(logic.GetLastFavorAppList()[0])) << "three or four entries are ignored";

  logic.IDevice_OnMainControlDisconnected();
  EXPECT_EQ(1, logic.IsMainControlDisconnected());
  EXPECT_EQ(std::vector<std::string>{"DisconnectAllThreadStart 1"}, host.Calls());
  logic.IDevice_OnMainFavorAppListEvent({L"x", L"y"});
  EXPECT_EQ("a", N(logic.GetLastFavorAppList()[0])) << "dropped while the channel is down";

  host.info._callForwardVersion = L"41";
  host.info._platformVersion = L"10";
  logic.OnMainControlConnected();
  EXPECT_EQ(0, logic.IsMainControlDisconnected());
  EXPECT_EQ("41", N(SCallLogic::GetInstance()->GetCallInfo()._callForwardVersion));
  EXPECT_EQ(10, logic.GetAndroidVersion());
  logic.IDevice_OnMainFavorAppListEvent({L"x", L"y"});
  EXPECT_EQ("x", N(logic.GetLastFavorAppList()[0]));
}

// The office notice goes over the keyboard-and-mouse link while it runs, else as an
// inter-device command, else nowhere.
TEST_F(SDeviceSubLogicTest, OfficeNoticeTakesTheFirstWayThatExists) {
  logic.SetNotifyInterface(&notify);
  logic.Call_SendOfficeStateNotification(L"page=1");
  EXPECT_TRUE(notify.Calls().empty());
  EXPECT_TRUE(screen.Calls().empty()) << "neither way exists: only the failure line";
  screen.withInterface = true;
  logic.Call_SendOfficeStateNotification(L"page=2");
  logic.SetKmsConnected(1);
  logic.Call_SendOfficeStateNotification(L"page=3");
  EXPECT_EQ(std::vector<std::string>{"SendOfficeStateCommand page=2"}, screen.Calls());
  EXPECT_EQ(std::vector<std::string>{"Call_SendOfficeNotification page=3"}, notify.Calls());
}

// Each flash asks the windows for the main window: that counts the notifications that got through.
struct CountingWindows : features::INotificationWindows {
  HWND GetMainWindow() override {
    ++asked;
    return nullptr;
  }
  HWND GetPhoneScreenWindow() override { return nullptr; }
  std::atomic<int> asked{0};
};

// Notifications reach the notification logic only while the main channel is up, the user wants
// them and the main logic has the logic.
TEST_F(SDeviceSubLogicTest, NotificationsPassOnlyWhileWanted) {
  logic.IDevice_OnMainNotificationEvent({L"id", L"text"});  // no notification logic: dropped
  CountingWindows windows;
  host.notifications = std::make_unique<SNotificationLogic>();
  host.notifications->SetWindows(&windows);
  host.notifications->SetActive(1);
  EnvironVar::SetIsCheckReceiveNotice(0);
  logic.IDevice_OnMainNotificationEvent({L"id", L"text"});
  EXPECT_EQ(0, windows.asked) << "notices are switched off";
  EnvironVar::SetIsCheckReceiveNotice(1);
  logic.IDevice_OnMainNotificationEvent({L"id", L"text"});
  logic.IDevice_OnMainNotificationParameterEvent(L"REMOVE", {L"key"});
  EXPECT_EQ(2, windows.asked);
  logic.IDevice_OnMainControlDisconnected();
  logic.IDevice_OnMainNotificationEvent({L"id", L"text"});
  logic.IDevice_OnMainNotificationParameterEvent(L"REMOVE", {L"key"});
  EXPECT_EQ(2, windows.asked) << "the main channel is down";
  host.notifications.reset();
}

// The enable count never goes below 0.
TEST_F(SDeviceSubLogicTest, EnabledCountStopsAtZero) {
  logic.UpdateEnabledCount(false);
  EXPECT_EQ(0, logic.GetEnabledCount());
  logic.UpdateEnabledCount(true);
  logic.UpdateEnabledCount(true);
  logic.UpdateEnabledCount(false);
  EXPECT_EQ(1, logic.GetEnabledCount());
}

// The phone's clipboard text lands on the PC's clipboard.
TEST_F(SDeviceSubLogicTest, PhoneClipboardTextLandsOnThePcClipboard) {
  logic.IDevice_OnMainClipboardData({L"TXT", L"one\ntwo", L"", L""});
  ASSERT_TRUE(win::OpenClipboard(nullptr));
  HANDLE block = win::GetClipboardData(win::CF_UNICODETEXT);
  ASSERT_NE(nullptr, block);
  const auto* text = static_cast<const wchar_t*>(win::GlobalLock(block));
  ASSERT_NE(nullptr, text);
  EXPECT_EQ(std::wstring(L"one\r\ntwo"), std::wstring(text));
  win::GlobalUnlock(block);
  win::CloseClipboard();
}

// A device that goes leaves the sub logic without one; what needs it does nothing.
TEST_F(SDeviceSubLogicTest, GoneDeviceIsForgotten) {
  logic.OnDeviceGone();
  EXPECT_EQ(nullptr, logic.GetDevice());
  logic.MusicStreamingLogic_SendControl(L"PLAY");
  EXPECT_NE(std::string::npos, N(logic.MakeJsonStatus()).find("\"ConnectionType\":\"WiFi\""))
      << "without a device there is no USB connection to name";
}

// --- The call-state reaction --------------------------------------------------------------------

struct CallStateTest : SDeviceSubLogicTest {
  CallStateTest() {
    logic.SetNotifyInterface(&notify);
    SDeviceSubLogic::ResetCallStatesForTest();
    SCallLogic::GetInstance()->SetSymmetricInterrupted(0);
  }
  ~CallStateTest() override { SCallLogic::GetInstance()->SetSymmetricInterrupted(0); }
  // The phone reports the state; the screen's sink state is the given one meanwhile.
  void Report(const wchar_t* state, int sinkState) {
    screen.sinkState = sinkState;
    device.SetCallTextsForTest({state, L"0101234567", L"Ada", L"AMR-WB", L"VOICE", L"1"});
    logic.OnCallStateChanged(0);
  }
};

TEST_F(CallStateTest, StateTextsMatchInAnyCaseAndOthersAreIdle) {
  const std::pair<const wchar_t*, int> cases[] = {
      {L"Idle", 0}, {L"Ringing", 1}, {L"RINGING", 1}, {L"offhook", 2}, {L"Offhook", 2}, {L"Busy", 0}, {L"", 0}};
  for (const auto& [text, state] : cases) EXPECT_EQ(state, SDeviceSubLogic::CallStateFromText(text)) << N(text);
}

// A call that rings while the phone screen is shared hands the phone its screen back; when it
// ends untaken, sharing resumes.
TEST_F(CallStateTest, RingingWhileSharingGivesThePhoneItsScreenUntilIdle) {
  device.SetPssStatusForTest(2);
  Report(L"Ringing", SDeviceSubLogic::kSinkStateWorkSink);
  EXPECT_EQ(SDeviceSubLogic::kSinkStateWorkSink, SDeviceSubLogic::GetSavedSinkState());
  EXPECT_EQ(std::vector<std::string>{"DeviceScreenOn 0"}, screen.Calls());
  EXPECT_EQ(1, SCallLogic::GetInstance()->GetCallInfo()._callState);
  Report(L"Idle", 5);
  EXPECT_EQ((std::vector<std::string>{"DeviceScreenOn 0", "DeviceScreenOff", "ClearFrameCallWord"}), screen.Calls());
  EXPECT_EQ((std::vector<std::string>{"Call_OnCallStateChanged 1", "Call_OnCallStateChanged 0"}), notify.Calls());
}

// Ringing changes nothing on the screen when the frame is hidden or sharing is not enabled, and
// the idle after it leaves the phone screen alone while the keyboard-and-mouse hooks run.
TEST_F(CallStateTest, RingingLeavesAHiddenFrameAndIdleRespectsTheHooks) {
  device.SetPssStatusForTest(2);
  screen.frameVisible = false;
  Report(L"Ringing", SDeviceSubLogic::kSinkStateWorkSink);
  window.pssOn = false;
  screen.frameVisible = true;
  Report(L"Idle", 3);
  Report(L"Ringing", 3);
  EXPECT_EQ(std::vector<std::string>{"ClearFrameCallWord"}, screen.Calls());
  window.pssOn = true;
  Report(L"Idle", 3);
  Report(L"Ringing", 3);
  logic.StartHook();
  Report(L"Idle", 3);
  EXPECT_EQ((std::vector<std::string>{"ClearFrameCallWord", "ClearFrameCallWord", "DeviceScreenOn 0",
                                      "ClearFrameCallWord"}),
            screen.Calls())
      << "with the hooks on, the phone keeps its screen";
}

// A call placed from the phone while both screens work returns to symmetric mode afterwards.
TEST_F(CallStateTest, OutgoingCallWhileSymmetricReturnsToSymmetric) {
  device.SetPssStatusForTest(2);
  Report(L"Offhook", SDeviceSubLogic::kSinkStateSymmetricWork);
  EXPECT_EQ(1, SCallLogic::GetInstance()->IsOutgoingCall());
  Report(L"Idle", SDeviceSubLogic::kSinkStateWorkSink);
  EXPECT_EQ((std::vector<std::string>{"DeviceScreenOn 0", "DeviceScreenOff", "SendSymmetricOnMessage",
                                      "ClearFrameCallWord"}),
            screen.Calls());
}

// The same state twice is handled once; without sharing only the call logic and the main
// logic follow; the main channel's going forgets the last state.
TEST_F(CallStateTest, DuplicatesAndCallsWithoutSharing) {
  Report(L"Ringing", 3);
  Report(L"ringing", 3);
  Report(L"Offhook", 3);
  EXPECT_TRUE(screen.Calls().empty()) << "the phone screen is not shared";
  EXPECT_EQ((std::vector<std::string>{"Call_OnCallStateChanged 1", "Call_OnCallStateChanged 2"}), notify.Calls());
  EXPECT_EQ(2, SCallLogic::GetInstance()->GetCallInfo()._callState);
  EXPECT_EQ("Ada", N(SCallLogic::GetInstance()->GetCallerName()));
  EXPECT_EQ(2, SDeviceSubLogic::GetLastCallState());
  logic.IDevice_OnMainControlDisconnected();
  EXPECT_EQ(0, SDeviceSubLogic::GetLastCallState());
  logic.OnDeviceGone();
  Report(L"Ringing", 3);
  EXPECT_EQ(2u, notify.Calls().size()) << "no device: nothing follows";
}

// Inside a real main logic: the factory gives every device its sub logic, which answers the
// device and reaches the main logic.
TEST(SDeviceSubLogicFactoryTest, MainLogicGivesEveryDeviceItsSubLogic) {
  CreateSettingsKey();
  SDispatcher dispatcher;
  SDeviceSubLogicFactory factory;
  FakeNotify unused;
  {
    SDeviceMainLogic logic(DeviceMainLogicNeighbours{&factory, nullptr, nullptr, nullptr});
    factory.SetMainLogic(logic);
    VexaDevice* device = logic.GetDeviceController().CreateDevice(kPhone, CString());
    ASSERT_NE(nullptr, device);
    auto* subLogic = dynamic_cast<SDeviceSubLogic*>(device->GetDeviceDelegate());
    ASSERT_NE(nullptr, subLogic);
    EXPECT_EQ(static_cast<ISubLogicNotifyInterface*>(&logic), subLogic->GetNotifyInterface());
    EXPECT_EQ(device, subLogic->GetDevice());
    subLogic->IDevice_OnSetConnectionType(1);
    EXPECT_EQ(1, logic.GetConnectionType());
    if (DeviceInfo* info = logic.GetDeviceInfo(kPhone)) {
      std::snprintf(info->_ipAddress, sizeof(info->_ipAddress), "192.168.49.9");
      EXPECT_EQ("192.168.49.9", N(subLogic->GetDeviceIP()));
    } else {
      ADD_FAILURE() << "the controller keeps no record";
    }
    EXPECT_TRUE(logic.WaitForWorkers(30000));
  }
  WLanController::Finalize();
}

// The windows' controllers reach the connected phone's real sub logic: the hooks go to the
// keyboard-and-mouse manager, the screen sharing's start and stop to the modes, the phone's
// address comes from its record and the disconnection's marks stay on the sub logic.
TEST(SDeviceSubLogicFactoryTest, ControllersDriveTheConnectedSubLogic) {
  CreateSettingsKey();
  SDispatcher dispatcher;
  FakeKms kms;
  FakeModes modes;
  SDeviceSubLogicFactory factory(nullptr, SubLogicNeighbours{&kms, nullptr, nullptr, &modes});
  {
    SDeviceMainLogic logic(DeviceMainLogicNeighbours{&factory, nullptr, nullptr, nullptr});
    factory.SetMainLogic(logic);
    SControllerPool pool(logic, ControllerPoolNeighbours{});
    SConnectedDeviceController* controller = pool.GetConnectedDeviceController();
    SConnectionController* connection = pool.GetConnectionController();
    ASSERT_NE(nullptr, logic.GetDeviceController().CreateDevice(kPhone, CString()));
    logic.GetDeviceController().InvokeDeviceEvent(kPhone, DEVICE_EVENT_NETWORK_SEARCHED);
    ASSERT_TRUE(logic.WaitForWorkers(30000));
    auto* subLogic = dynamic_cast<SDeviceSubLogic*>(logic.GetConnectedSubLogic().get());
    ASSERT_NE(nullptr, subLogic);
    const std::vector<std::string> modesBefore = modes.Calls();

    controller->KmsOn();
    EXPECT_EQ(1, subLogic->IsHookRunning());
    // No screen sharing yet: the hooks come off and the sharing starts, showing its window.
    controller->PssOn();
    EXPECT_EQ(0, subLogic->IsHookRunning());
    controller->PssStartMirroring();
    controller->PssStopMirroring();
    EXPECT_EQ((std::vector<std::string>{"RunHooks", "ReleaseHooks"}), kms.Calls());
    std::vector<std::string> modesAfter = modes.Calls();
    modesAfter.erase(modesAfter.begin(), modesAfter.begin() + std::ptrdiff_t(modesBefore.size()));
    EXPECT_EQ((std::vector<std::string>{"StartPSS 1", "StartMirroringThread", "StopMirroring"}), modesAfter);

    if (DeviceInfo* info = logic.GetDeviceInfo(kPhone))
      std::snprintf(info->_ipAddress, sizeof(info->_ipAddress), "192.168.49.9");
    EXPECT_EQ("192.168.49.9", N(controller->GetDeviceIP()));

    EXPECT_EQ(0, subLogic->IsDisconnectByUserBtn());
    EXPECT_EQ(0, subLogic->IsFinishApp());
    connection->SetIsDisconnectByUserBtn(TRUE);
    connection->SetIsFinishApp(TRUE);
    EXPECT_EQ(1, subLogic->IsDisconnectByUserBtn());
    EXPECT_EQ(1, subLogic->IsFinishApp());
    connection->SetIsFinishApp(FALSE);
    EXPECT_EQ(0, subLogic->IsFinishApp());
    EXPECT_EQ(1, subLogic->IsDisconnectByUserBtn());
  }
  WLanController::Finalize();
}

}  // namespace
