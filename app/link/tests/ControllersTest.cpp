// The GUI-facing controllers and their pool on a real device main logic, with recording fakes
// for the sub logic's controls, the screen sharing and the main window. What the controllers
// say to a phone is read by the simulated phone on a real main channel.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/features/FeatureHost.h"
#include "app/features/SNotificationController.h"
#include "app/features/SRemoteSharedItemController.h"
#include "app/link/SConnectedDeviceController.h"
#include "app/link/SConnectionController.h"
#include "app/link/SControllerPool.h"
#include "app/link/SDeviceMainLogic.h"
#include "app/link/WLanController.h"
#include "app/link/tests/DeviceTestSupport.h"
#include "corvex/EnvironVar.h"

namespace {

using namespace device_test;

std::string N(const CString& text) { return win::WideToUtf8(text.GetString()); }

const CString kPhone = L"USB\\VID_04E8&PID_6860\\R3CN10ABCDE";

struct FakeControls : ISubLogicControls, CallRecord {
  void StartPSS(BYTE showUi) override { Add("StartPSS " + std::to_string(showUi)); }
  void StartMirroringThread() override { Add("StartMirroringThread"); }
  void StopMirroring() override { Add("StopMirroring"); }
  void OnPssConnectionFailed(int reason) override { Add("OnPssConnectionFailed " + std::to_string(reason)); }
  void StartHook() override { Add("StartHook"); }
  void StopHook() override { Add("StopHook"); }
  CString GetDeviceIP() override { return L"192.168.49.7"; }
  void SetIsDisconnectByUserBtn(BOOL on) override { Add("SetIsDisconnectByUserBtn " + std::to_string(on)); }
  void SetIsFinishApp(BOOL on) override { Add("SetIsFinishApp " + std::to_string(on)); }
};

// The sub logic of every device the controller makes; it works for the phone on the channel
// when the test gives one.
struct Shared {
  FakeControls controls;
  VexaDevice* channelDevice = nullptr;
};

class FakeSubLogic : public IDeviceSubLogic {
 public:
  FakeSubLogic(VexaDevice& device, Shared& shared) : _device(&device), _shared(shared) {}
  IDeviceDelegate* GetDeviceDelegate() override { return &_delegate; }
  VexaDevice* GetDevice() override { return _shared.channelDevice ? _shared.channelDevice : _device; }
  void OnDeviceGone() override { _device = nullptr; }
  void OnMainControlConnected() override {}
  void SetMediaShareDeviceIP(const CString&) override {}
  void SetRequestedStartKMS(int) override {}
  void StopKMS() override {}
  void StopPSS(int showUi) override { _shared.controls.Add("StopPSS " + std::to_string(showUi)); }
  void StopMainControl() override {}
  IFavoriteAppDownloads* GetFavoriteAppDownloads() override { return nullptr; }
  ISubLogicControls* GetControls() override { return &_shared.controls; }

 private:
  VexaDevice* _device;
  Shared& _shared;
  RecordingDelegate _delegate;
};

struct FakeFactory : IDeviceSubLogicFactory {
  std::unique_ptr<IDeviceSubLogic> CreateSubLogic(VexaDevice& device, ISubLogicNotifyInterface*,
                                                  IKMSConnectionInterface*) override {
    return std::make_unique<FakeSubLogic>(device, shared);
  }
  Shared shared;
};

struct FakeScreen : IControllerScreenSharing, CallRecord {
  void SetNotWFD(bool notWfd) override { Add("SetNotWFD " + std::to_string(notWfd)); }
  void SetPlatformVersion(int version) override { Add("SetPlatformVersion " + std::to_string(version)); }
  void EnsureHost() override { Add("EnsureHost"); }
};

struct FakeWindow : IMainLogicWindow, CallRecord {
  void PostCommand(int id) override { Add("PostCommand " + std::to_string(id)); }
  void SetViewMode(int) override {}
  void ShowConnectingPanel() override {}
  bool IsQuitting() override { return false; }
  bool IsSuspended() override { return false; }
  void ProceedToWifiConnection(const CString&) override {}
  bool PlaySystemSound(const wchar_t*) override { return true; }
};

struct ControllersTest : ::testing::Test {
  ControllersTest() {
    CreateSettingsKey();
    RegistryManager::CreateKey(CString(kSettingsKey) + L"\\ConnectedDeviceInfo");
    RegistryManager::CreateKey(CString(kSettingsKey) + L"\\AllowedDeviceList");
    logic = std::make_unique<SDeviceMainLogic>(DeviceMainLogicNeighbours{&factory, nullptr, nullptr, &window});
    pool = std::make_unique<SControllerPool>(*logic, ControllerPoolNeighbours{&window, &screen});
    device = pool->GetConnectedDeviceController();
    connection = pool->GetConnectionController();
  }
  ~ControllersTest() override {
    pool.reset();
    EXPECT_TRUE(logic->WaitForWorkers(30000));
    logic.reset();
    WLanController::Finalize();
  }
  // The phone's main channel came up: its sub logic is the connected one.
  void Connect() {
    logic->GetDeviceController().CreateDevice(kPhone, CString());
    logic->GetDeviceController().InvokeDeviceEvent(kPhone, DEVICE_EVENT_NETWORK_SEARCHED);
    ASSERT_TRUE(logic->WaitForWorkers(30000));
    ASSERT_NE(nullptr, logic->GetConnectedSubLogic());
  }
  // The connecting sub logic works for a phone on an open main channel.
  void OpenChannel() {
    ASSERT_TRUE(channel.Open(FastParameters(20000), ConnectionInfo::TYPE_USB, AUTH_STATE_AUTHENTICATED));
    factory.shared.channelDevice = channel.device.get();
    logic->GetDeviceController().CreateDevice(kPhone, CString());
    ASSERT_NE(nullptr, logic->GetConnectingSubLogic());
  }
  // The connected sub logic works for a phone on an open main channel.
  void ConnectChannel() {
    ASSERT_NO_FATAL_FAILURE(OpenChannel());
    logic->GetDeviceController().InvokeDeviceEvent(kPhone, DEVICE_EVENT_NETWORK_SEARCHED);
    ASSERT_TRUE(logic->WaitForWorkers(30000));
    ASSERT_NE(nullptr, logic->GetConnectedSubLogic());
    // The main logic asks the phone that came up for the keyboard-and-mouse link.
    const std::string kms = channel.Read();
    ASSERT_EQ(0u, kms.rfind("enc 1 {\"TYPE\":\"REQ\",\"MSG\":\"ChangeKMSState\"", 0)) << kms;
  }

  PhoneChannel channel;  // goes last: the main logic's sub logic may still point at its device
  SDispatcher dispatcher;
  FakeFactory factory;
  FakeScreen screen;
  FakeWindow window;
  std::unique_ptr<SDeviceMainLogic> logic;
  std::unique_ptr<SControllerPool> pool;
  SConnectedDeviceController* device = nullptr;
  SConnectionController* connection = nullptr;
};

// Without a phone every question has its default and no command reaches anything.
TEST_F(ControllersTest, WithoutAPhoneEveryOperationAnswersItsDefault) {
  EXPECT_EQ(CString(), device->GetDeviceIP());
  EXPECT_EQ(0, device->GetDeviceWidth());
  EXPECT_EQ(0, device->GetDeviceHeight());
  EXPECT_EQ(CString(), device->GetUserFriendlyDisplayName());
  EXPECT_EQ(CString(), device->GetConnectingDeviceUserFriendlyName());
  EXPECT_EQ(CString(), device->GetDevicePlatformVersion());
  EXPECT_EQ(0, device->IsUnsupportRotationDevice());
  EXPECT_EQ(1, device->IsSrcSupportWFD());
  EXPECT_EQ(1, device->IsSrcSupportZEP());
  EXPECT_EQ(0, device->IsSrcSupportExClipboard());
  device->PssOn();
  device->PssStopMirroring();
  device->KmsOn();
  device->SendMainRequest_AlarmOff(L"k");
  device->SendMainRequest_RequestRemoveNoti(L"x", L"k");
  device->SendMainRequest_NotifyFinishApp();
  connection->SetIsDisconnectByUserBtn(TRUE);
  EXPECT_TRUE(factory.shared.controls.Calls().empty());
  EXPECT_TRUE(screen.Calls().empty());
  EXPECT_TRUE(window.Calls().empty());
}

// The phone's record answers the questions; the not-supported-device test mode makes the phone
// look like one that supports neither Wi-Fi Display nor the ZEP mode.
TEST_F(ControllersTest, PropertiesComeFromTheConnectedPhonesRecord) {
  ASSERT_NO_FATAL_FAILURE(ConnectChannel());
  DeviceInfo& info = channel.info;
  info._width = 1080;
  info._height = 2340;
  info._userFriendlyDisplayName = L"Kelda Phone";
  info._platformVersion = L"9";
  info._unsupportedRotation = 1;
  info._extendedClipboard = 1;
  info._wfdSupport = 1;
  info._zepSupport = 0;
  EXPECT_EQ(CString(L"192.168.49.7"), device->GetDeviceIP());
  EXPECT_EQ(1080, device->GetDeviceWidth());
  EXPECT_EQ(2340, device->GetDeviceHeight());
  EXPECT_EQ(CString(L"Kelda Phone"), device->GetUserFriendlyDisplayName());
  // Connected, so nothing is connecting any more.
  EXPECT_EQ(CString(), device->GetConnectingDeviceUserFriendlyName());
  EXPECT_EQ(CString(L"9"), device->GetDevicePlatformVersion());
  EXPECT_EQ(1, device->IsUnsupportRotationDevice());
  EXPECT_EQ(1, device->IsSrcSupportExClipboard());
  EXPECT_EQ(1, device->IsSrcSupportWFD());
  EXPECT_EQ(0, device->IsSrcSupportZEP());
  EnvironVar::SetNotSupportDeviceTest(1);
  EXPECT_EQ(0, device->IsSrcSupportWFD());
  EXPECT_EQ(0, device->IsSrcSupportZEP());
  EnvironVar::SetNotSupportDeviceTest(0);
  EXPECT_EQ(1, device->IsSrcSupportWFD());
}

// What the phone reads for each request, and which requests a phone that supports neither Wi-Fi
// Display nor the ZEP mode does not get.
TEST_F(ControllersTest, MainRequestsReachThePhoneByItsSupport) {
  ASSERT_NO_FATAL_FAILURE(ConnectChannel());
  channel.info._wfdSupport = 0;
  channel.info._zepSupport = 0;
  device->SendMainRequest_MissedCall(L"missed");
  device->SendMainRequest_SmsMessage(L"sms", L"text");
  device->SendMainRequest_General(L"pkg", L"a", L"b");
  device->SendMainRequest_SendReplyNotification(L"r1", L"r2", L"r3");
  std::string reply = channel.Read();
  EXPECT_EQ(0u, reply.rfind("enc 2 ", 0)) << reply;
  EXPECT_NE(std::string::npos, reply.find(R"("NotiInfo":"19/&%r1)")) << reply;
  const struct {
    std::function<void()> send;
    std::string expected;
  } cases[] = {
      {[&] { device->SendMainRequest_AlarmOff(L"alarm"); }, R"("NotiInfo":"2/&%alarm")"},
      {[&] { device->SendMainRequest_TimerOff(L"timer"); }, R"("NotiInfo":"9/&%timer")"},
      {[&] { device->SendMainRequest_AlarmSnooze(L"snooze"); }, R"("NotiInfo":"101/&%snooze")"},
      {[&] { device->SendMainRequest_MissedCall(L"missed"); }, R"("NotiInfo":"0/&%missed")"},
      {[&] { device->SendMainRequest_VideoUrlShare(L"http://x/"); }, R"("MSG":"VideoDashboardRequest")"},
  };
  channel.info._zepSupport = 1;
  int id = 3;
  for (const auto& k : cases) {
    SCOPED_TRACE(k.expected);
    k.send();
    const std::string text = channel.Read();
    EXPECT_EQ(0u, text.rfind("enc " + std::to_string(id++) + " ", 0)) << text;
    EXPECT_NE(std::string::npos, text.find(k.expected)) << text;
    EXPECT_EQ(std::string::npos, text.find("http")) << text;
  }
}

// The finish button tells a connected phone only; the removal waits for the delayed-message timer.
TEST_F(ControllersTest, FinishAppOnlyWhileConnectedAndTheRemovalIsDelayed) {
  ASSERT_NO_FATAL_FAILURE(ConnectChannel());
  logic->SetIsConnected(FALSE);
  device->SendMainRequest_NotifyFinishApp();
  logic->SetIsConnected(TRUE);
  device->SendMainRequest_NotifyFinishApp();
  EXPECT_EQ(R"(enc 2 {"TYPE":"NOTI","MSG":"FinishApp","PARAM":"BY_USER_USER_FINISH_BUTTON"})", channel.Read());
  device->SendMainRequest_RequestRemoveNoti(L"extra", L"key");
  const std::string removal = channel.Read();
  EXPECT_EQ(0u, removal.rfind("enc 3 ", 0)) << removal;
  EXPECT_NE(std::string::npos, removal.find(R"("NotiInfo":"99)")) << removal;
  EXPECT_NE(std::string::npos, removal.find("key")) << removal;
  EXPECT_NE(std::string::npos, removal.find("extra")) << removal;
}

// The screen-sharing start by the phone's state: the hooks stop first; an idle phone is asked
// to share, one that is still connecting is a failed connection. The run-time permission hint
// is posted once, for a phone from version 6 on.
TEST_F(ControllersTest, PssOnStartsByThePhonesStateAndHintsThePermissionOnce) {
  ASSERT_NO_FATAL_FAILURE(ConnectChannel());
  EnvironVar::SetRunTimePermissionVlaue(0);
  channel.info._platformVersion = L"7.1";
  channel.info._wfdSupport = 0;
  device->PssOn();
  EXPECT_EQ((std::vector<std::string>{"StopHook", "StartPSS 1"}), factory.shared.controls.Calls());
  EXPECT_EQ((std::vector<std::string>{"SetNotWFD 1", "SetPlatformVersion 7"}), screen.Calls());
  EXPECT_EQ((std::vector<std::string>{"PostCommand 2037"}), window.Calls());
  EXPECT_EQ(1, EnvironVar::GetRunTimePermissionVlaue());

  ASSERT_EQ(1, channel.device->SendMainControlMessage_RequestMainChangePssState());
  ASSERT_EQ(PSS_CONNECTING, channel.device->GetPssStatus());
  device->PssOn();
  EXPECT_EQ((std::vector<std::string>{"StopHook", "StartPSS 1", "StopHook", "OnPssConnectionFailed 1"}),
            factory.shared.controls.Calls());
  EXPECT_EQ((std::vector<std::string>{"PostCommand 2037"}), window.Calls());

  device->PssStartMirroring();
  device->PssStopMirroring();
  device->KmsOn();
  device->HotspotOn();
  device->HotspotOff();
  const std::vector<std::string> calls = factory.shared.controls.Calls();
  EXPECT_EQ((std::vector<std::string>{"StartMirroringThread", "StopMirroring", "StartHook"}),
            std::vector<std::string>(calls.end() - 3, calls.end()));
  EXPECT_EQ("EnsureHost", screen.Calls().back());
  EXPECT_EQ((std::vector<std::string>{"PostCommand 2037", "PostCommand 2019", "PostCommand 2020"}), window.Calls());
}

// The connecting phone's name, and the user's answer while it waits because it is connected
// with another PC: only a finish tells the phone.
TEST_F(ControllersTest, TheConnectingPhoneIsToldToFinishOnlyWhenTheUserChoseIt) {
  ASSERT_NO_FATAL_FAILURE(OpenChannel());
  channel.info._userFriendlyDisplayName = L"Other Phone";
  EXPECT_EQ(CString(L"Other Phone"), device->GetConnectingDeviceUserFriendlyName());
  EXPECT_EQ(CString(), device->GetUserFriendlyDisplayName());
  connection->SetMainConnectedOtherDeviceWaitingFinish(FALSE);
  connection->SetMainConnectedOtherDeviceWaitingFinish(TRUE);
  EXPECT_EQ(R"(enc 1 {"TYPE":"NOTI","MSG":"FinishApp","PARAM":"FINISH_APP_TO_CONNECT_OTHERDEVICE"})", channel.Read());
}

// A failed phone screen is stopped for the codes below 300 only; the state follows the device.
TEST_F(ControllersTest, PssConnectionErrorStopsTheScreenSharingBelow300) {
  EXPECT_EQ(SConnectedDeviceController::kPssDisconnected, device->GetPssStatus());
  ASSERT_NO_FATAL_FAILURE(ConnectChannel());
  for (int code : {0, 299, 300, 404}) device->PssConnectionError(code);
  EXPECT_EQ((std::vector<std::string>{"StopPSS 1", "StopPSS 1"}), factory.shared.controls.Calls());
  ASSERT_EQ(1, channel.device->SendMainControlMessage_RequestMainChangePssState());
  EXPECT_EQ(PSS_CONNECTING, device->GetPssStatus());
}

// The connection controller's forwarders: the marks reach the connected sub logic, the connect
// check is stored, and a pass-key answer for a device that went answers nothing.
TEST_F(ControllersTest, ConnectionControllerForwardsToTheMainLogic) {
  DeviceLog log;
  connection->SecureConfirmApproval(L"1234", 1);
  EXPECT_EQ(1u, log.Containing("[SECURE]").size());
  EXPECT_EQ(1u, log.Containing("ERROR pDevice is NULL").size());
  connection->WACLibJoinChannel();
  EXPECT_EQ(1u, log.Containing("NetworkDiscoveryManager is NULL.").size());

  const BOOL valid = connection->CheckValidToConnect();
  EXPECT_EQ(valid, logic->IsValidToConnect());
  connection->SetConnectionType(1);
  EXPECT_EQ(1, connection->GetConnectionType());
  connection->SetAutoConnectionStop(TRUE);
  EXPECT_TRUE(logic->IsAutoConnectionStop());

  ASSERT_NO_FATAL_FAILURE(Connect());
  EXPECT_TRUE(connection->IsDeviceConnectionActivated());
  connection->SetIsDisconnectByUserBtn(TRUE);
  connection->SetIsFinishApp(FALSE);
  EXPECT_EQ((std::vector<std::string>{"SetIsDisconnectByUserBtn 1", "SetIsFinishApp 0"}),
            factory.shared.controls.Calls());
}

// The pool makes each controller once and, registered, is the features' host until it goes.
TEST_F(ControllersTest, PoolMakesEachControllerOnceAndHostsTheFeatures) {
  EXPECT_EQ(device, pool->GetConnectedDeviceController());
  EXPECT_EQ(connection, pool->GetConnectionController());
  EXPECT_NE(nullptr, pool->GetTaskController());
  EXPECT_EQ(pool->GetTaskController(), pool->GetTaskController());
  features::SetFeatureHost(pool.get());
  features::IFeatureHost* host = features::GetFeatureHost();
  ASSERT_EQ(pool.get(), host);
  EXPECT_EQ(logic->GetNotificationLogic(), host->GetNotificationLogic());
  EXPECT_EQ(logic->GetNuskLogManager(), host->GetNuskLogManager());
  SNotificationController* notifications = host->GetNotificationController();
  ASSERT_NE(nullptr, notifications);
  EXPECT_EQ(notifications, host->GetNotificationController());
  SRemoteSharedItemController* items = host->GetRemoteSharedItemController();
  ASSERT_NE(nullptr, items);
  EXPECT_EQ(items, host->GetRemoteSharedItemController());
  EXPECT_NE(nullptr, host->GetRemoteShareItemEventObserver());
  host->SendMainRequest_General(L"pkg", L"a", L"b");  // no phone: nothing
  pool.reset();
  EXPECT_EQ(nullptr, features::GetFeatureHost());
}

}  // namespace
