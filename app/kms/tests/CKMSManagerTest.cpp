// The keyboard-and-mouse manager on recording stand-ins: connecting within its wait and once at
// a time, disconnecting from each state, the hooks, the link's connection callbacks, the phone's
// display, and what reaches the main window on the UI thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <memory>
#include <thread>

#include "KmsManagerFakes.h"
#include "KmsTestSupport.h"
#include "app/kms/CKMSManager.h"
#include "app/kms/FileReceiveHandler.h"
#include "app/kms/FileSendHandler.h"
#include "app/link/DeviceInfo.h"
#include "app/link/VexaDevice.h"
#include "corvex/SUtil.h"

namespace {

using namespace kms_test;

std::string Text(const RECT& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
         std::to_string(r.bottom);
}

class ManagerFixture {
 public:
  explicit ManagerFixture(KmsManagerTimes times = {})
      : link(log),
        keyboard(log),
        mouse(log),
        device(log),
        window(log),
        gui(log),
        sender(static_cast<IKmsLink&>(link)),
        receiver(static_cast<IKmsLink&>(link)),
        manager(std::make_unique<CKMSManager>(link, keyboard, mouse, device, window, &sender, &receiver,
                                              nullptr, times)) {
    manager->SetGUIDelegate(&gui);
    log.Clear();
  }
  // The link answers each connect from its worker.
  void AnswerConnectWith(std::function<void(IMorvaneKeldaEventListener&)> answer) {
    link.onConnect = [this, answer] { answer(*link.listener.load()); };
  }
  std::vector<std::string> Only(const std::string& prefix) {
    std::vector<std::string> out;
    for (const std::string& l : log.Lines())
      if (l.rfind(prefix, 0) == 0) out.push_back(l);
    return out;
  }
  std::vector<std::string> Requests() {
    std::lock_guard<std::mutex> hold(link.lock);
    std::vector<std::string> out;
    for (const auto& s : link.sent)
      out.push_back(std::to_string(s.requestId) + " " + Member(Parse(s.text), "MSG").GetStr());
    return out;
  }

  SDispatcher dispatcher;
  LogLines lines;
  CallLog log;
  RecordingKmsLink link;
  RecordingKeyboard keyboard;
  RecordingMouse mouse;
  RecordingDeviceLogic device;
  RecordingWindow window;
  RecordingGui gui;
  FileSendHandler sender;
  FileReceiveHandler receiver;
  std::unique_ptr<CKMSManager> manager;
};

TEST(CKMSManagerTest, ConstructionPlacesTheDefaultPhoneAndTheDestructorLeavesNothingRunning) {
  CallLog log;
  RecordingKmsLink link(log);
  RecordingKeyboard keyboard(log);
  RecordingMouse mouse(log);
  RecordingDeviceLogic device(log);
  RecordingWindow window(log);
  {
    SDispatcher dispatcher;
    CKMSManager manager(link, keyboard, mouse, device, window, nullptr, nullptr, nullptr);
    const RECT phone = manager.GetPhoneInfo()._phoneRect;
    EXPECT_EQ("-20000,-20000,-19280,-18720", Text(phone));
    EXPECT_EQ(50, manager.GetPhoneInfo()._margin.load());
    EXPECT_EQ(ST_DISCONNECTED, manager.GetCurrentStateType());
    EXPECT_EQ(1, manager.GetPopupOption());
    EXPECT_EQ(nullptr, manager.GetState(5));
    EXPECT_TRUE(log.Has("mouse.SetMoveInterval 30"));
    EXPECT_TRUE(log.Has("mouse.SetMouseSpeed 1.000000"));
    EXPECT_TRUE(log.Has("keyboard.SetPhoneInfo set"));
    log.Clear();
  }
  const std::vector<std::string> end = log.Lines();
  for (const char* step : {"mouse.Release", "keyboard.Release", "link.setEventListener null", "link.destroy"})
    EXPECT_NE(end.end(), std::find(end.begin(), end.end(), step)) << step;
}

TEST(CKMSManagerTest, AConnectThatTheLinkAnswersConnectsSendsTheTwoRequestsAndReachesTheWindow) {
  ManagerFixture f;
  DeviceInfo info;
  info._securedKmsSupport = 1;
  VexaDevice phone(L"phone-1", &info);
  f.manager->Initialize(L"10.0.0.2", &phone);
  f.AnswerConnectWith([](IMorvaneKeldaEventListener& l) { l.onConnected(1, L"10.0.0.2"); });

  EXPECT_EQ(1, f.manager->Connect());
  EXPECT_EQ(ST_CONNECTED, f.manager->GetCurrentStateType());
  EXPECT_TRUE(f.manager->IsConnected());
  EXPECT_EQ((std::vector<std::string>{"1 TerminalInfo", "2 FeatureList"}), f.Requests());
  // The link's answer runs on the connect worker, which may still be telling the device logic
  // when Connect has seen the state change.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!f.log.Has("device.KMSChannelConnected") && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  const std::vector<std::string> lines = f.log.Lines();
  auto at = [&](const std::string& s) { return std::find(lines.begin(), lines.end(), s) - lines.begin(); };
  // A secured phone's link gets the session key before the connect.
  EXPECT_LT(at("link.setSecurityKey 0"), at("link.connect 10.0.0.2 1"));
  EXPECT_LT(at("mouse.SetPaused 1"), at("link.connect 10.0.0.2 1"));
  // The device logic hears of the channel on the link's thread after the connect's wait ends,
  // so it and the mouse's enabling come in either order; both come.
  EXPECT_LT(at("device.KMSChannelConnected"), std::ptrdiff_t(lines.size()));
  EXPECT_LT(at("mouse.SetKmsEnabled 1"), std::ptrdiff_t(lines.size()));
  EXPECT_FALSE(f.log.Has("gui.KMS_Connected"));

  for (f.dispatcher.RunInvokes(); !f.log.Has("gui.KMS_Connected") && std::chrono::steady_clock::now() < until;
       f.dispatcher.RunInvokes())
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_TRUE(f.log.Has("gui.KMS_Connected"));
  EXPECT_EQ("mouse.SetPaused 0", f.Only("mouse.SetPaused").back());
}

TEST(CKMSManagerTest, TheTerminalInfoRequestAsksForTheItemsInTheirOrder) {
  ManagerFixture f;
  f.manager->Initialize(L"10.0.0.2", nullptr);
  f.manager->onConnected(0, L"127.0.0.1");
  std::lock_guard<std::mutex> hold(f.link.lock);
  ASSERT_EQ(2u, f.link.sent.size());
  const json::Object terminal = Parse(f.link.sent[0].text);
  EXPECT_EQ("REQ", Member(terminal, "TYPE").GetStr());
  std::string items;
  for (const json::Value& v : Member(terminal, "PARAM").GetArray()) items += v.GetStr() + " ";
  EXPECT_EQ("IMEI IMSI ModelName MouseSpeed Display ", items);
  EXPECT_NE(std::string::npos, f.link.sent[1].text.find("KMS_FT_SUPPORTED"));
}

TEST(CKMSManagerTest, AConnectThatFailsOrHearsNothingEndsDisconnected) {
  const std::pair<const char*, std::function<void(IMorvaneKeldaEventListener&)>> answers[] = {
      {"failed", [](IMorvaneKeldaEventListener& l) { l.onConnectFailed(0, L""); }},
      {"cannot connect",
       [](IMorvaneKeldaEventListener& l) { l.onError(-1995, const_cast<char*>("refused")); }},
      {"disconnected", [](IMorvaneKeldaEventListener& l) { l.onDisconnected(0, L""); }},
      {"silence", [](IMorvaneKeldaEventListener&) {}},
  };
  for (const auto& [name, answer] : answers) {
    SCOPED_TRACE(name);
    KmsManagerTimes times;
    times.connectWaitMs = 200;
    ManagerFixture f(times);
    f.manager->Initialize(L"10.0.0.2", nullptr);
    f.AnswerConnectWith(answer);
    EXPECT_EQ(0, f.manager->Connect());
    EXPECT_FALSE(f.manager->IsConnected());
    EXPECT_TRUE(f.lines.Contains("[MorvaneKelda Connection] KMS Fail (result = "));
    // The connect worker may still move the state on; the next connected callback decides.
    EXPECT_NE(ST_CONNECTED, f.manager->GetCurrentStateType());
  }
}

TEST(CKMSManagerTest, ASecondConnectWhileOneWaitsReturnsAtOnce) {
  ManagerFixture f;
  f.manager->Initialize(L"10.0.0.2", nullptr);
  auto first = std::async(std::launch::async, [&] { return f.manager->Connect(); });
  ASSERT_TRUE(f.log.WaitFor("link.connect 10.0.0.2 0"));
  EXPECT_EQ(0, f.manager->Connect());
  EXPECT_TRUE(f.lines.Contains("[ALARM] Anomaly detected - Another KMS connection in progress"));
  f.link.listener.load()->onConnected(0, L"");
  EXPECT_EQ(1, first.get());
  const std::vector<std::string> lines = f.log.Lines();
  EXPECT_EQ(1, int(std::count(lines.begin(), lines.end(), "link.connect 10.0.0.2 0")));
}

TEST(CKMSManagerTest, DisconnectFromEachState) {
  struct Row {
    int from;
    int result;
    bool linkClosed;
    bool hooksReleased;
  };
  // From ST_ACTIVE the link is closed too, so that no link stays up behind ST_DISCONNECTED.
  // ST_CONNECTING only unhooks: its own disconnect is the link's, and the move sender stays.
  const Row rows[] = {{ST_DISCONNECTED, 0, false, true},
                      {ST_CONNECTED, 1, true, true},
                      {ST_ACTIVE, 0, true, true},
                      {ST_CONNECTING, 0, false, false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.from);
    ManagerFixture f;
    f.manager->Initialize(L"10.0.0.2", nullptr);
    f.manager->RunHooks();
    f.manager->SetState(f.manager->GetState(row.from));
    f.log.Clear();
    EXPECT_EQ(row.result, f.manager->Disconnect());
    EXPECT_EQ(ST_DISCONNECTED, f.manager->GetCurrentStateType());
    EXPECT_EQ(!row.hooksReleased, f.manager->IsHooked());
    f.manager.reset();  // joins the workers
    EXPECT_EQ(row.linkClosed, f.log.Has("link.disconnect"));
    EXPECT_EQ(row.hooksReleased, f.log.Has("mouse.StopMouseMoveThread"));
    for (const char* step : {"link.setEventListener null", "keyboard.RemoveObserver", "mouse.RemoveObserver",
                             "keyboard.UnHook", "mouse.UnHook"})
      EXPECT_TRUE(f.log.Has(step)) << step;
  }
}

TEST(CKMSManagerTest, TheHooksStartAndStopAndTellTheWindow) {
  ManagerFixture f;
  f.manager->RunHooks();
  EXPECT_TRUE(f.manager->IsHooked());
  EXPECT_TRUE(f.manager->IsKmsHookRequested());
  EXPECT_EQ((std::vector<std::string>{"keyboard.RunHook", "mouse.RunHook", "mouse.StartMouseMoveThread"}),
            f.log.Lines());
  f.mouse.moveThreadRunning = true;
  f.manager->RunHooks();
  EXPECT_EQ(1u, f.Only("mouse.StartMouseMoveThread").size());
  f.manager->StopHooks();
  EXPECT_FALSE(f.manager->IsHooked());
  EXPECT_FALSE(f.manager->IsKmsHookRequested());
  f.log.Clear();
  f.dispatcher.RunInvokes();
  EXPECT_EQ(
      (std::vector<std::string>{"gui.KMS_HooksStarted", "gui.KMS_HooksStarted", "gui.KMS_HooksStopped"}),
      f.log.Lines());
  // Without the window the records are still taken and dropped.
  f.manager->SetGUIDelegate(nullptr);
  f.manager->RunHooks();
  f.log.Clear();
  f.dispatcher.RunInvokes();
  EXPECT_TRUE(f.log.Lines().empty());
}

TEST(CKMSManagerTest, ThePhoneEndingTheLinkWhileActiveBringsTheCursorBackFirst) {
  for (int from : {ST_ACTIVE, ST_CONNECTED}) {
    SCOPED_TRACE(from);
    ManagerFixture f;
    f.manager->SetState(f.manager->GetState(from));
    f.manager->onDisconnected(0, L"");
    std::vector<std::string> expected = {"device.DisconnectAllThreadStart 1"};
    if (from == ST_ACTIVE) expected.insert(expected.begin(), "mouse.SetCursorToPc");
    EXPECT_EQ(expected, f.log.Lines());
    EXPECT_EQ(from, f.manager->GetCurrentStateType());
  }
}

TEST(CKMSManagerTest, ErrorsOfTheLinkOverUsbAndWifi) {
  struct Row {
    int code;
    int connectionType;
    bool cableHandled;
  };
  const Row rows[] = {
      {-1992, ConnectionInfo::TYPE_USB, false},  // already disconnected: nothing more
      {-1994, ConnectionInfo::TYPE_USB, true},
      {-1995, ConnectionInfo::TYPE_USB, true},
      {-42, ConnectionInfo::TYPE_USB, true},
      {-1994, ConnectionInfo::TYPE_WIFI, false},  // over Wi-Fi only a log line
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.code) + " " + std::to_string(row.connectionType));
    ManagerFixture f;
    DeviceInfo info;
    VexaDevice phone(L"phone-7", &info);
    phone.GetConnectionInfo()._connectionType = row.connectionType;
    phone.GetConnectionInfo()._isConnected = 1;
    f.manager->Initialize(L"10.0.0.2", &phone);
    f.log.Clear();
    f.manager->onError(row.code, const_cast<char*>("x"));
    EXPECT_EQ(row.cableHandled, f.log.Has("device.OnCableDisconnected phone-7"));
    EXPECT_EQ(row.code != -1992 && !row.cableHandled,
              f.lines.Contains("KMS has encountered an error while using Wifi."));
    f.manager->Disconnect();
  }
}

TEST(CKMSManagerTest, ThePhonesDisplayReplacesTheDefaultAndATurnRecentresTheCursor) {
  ManagerFixture f;
  f.manager->onReceiveDisplayResolution(0, 1080, 2340);
  EXPECT_EQ("-20000,-20000,-18920,-17660", Text(f.manager->GetPhoneInfo()._phoneRect.load()));
  EXPECT_EQ(2340, GetKmsPhoneResolution().Load().height);
  EXPECT_EQ(1080, GetKmsPhoneResolution().Load().width);
  EXPECT_TRUE(f.Only("mouse.SetCenterMouse").empty());  // orientation 2: the flag stays 0
  f.manager->SetDisplayInfo(2340, 1080, 1);
  EXPECT_EQ(1, f.manager->GetPhoneInfo()._orientation.load());
  f.manager->SetDisplayInfo(2340, 1080, 1);
  EXPECT_EQ(1u, f.Only("mouse.SetCenterMouse").size());
}

TEST(CKMSManagerTest, TheMouseSpeedFromThePhone) {
  const std::pair<double, const char*> rows[] = {{0.5, "mouse.SetMouseSpeed 0.500000"},
                                                 {10, "mouse.SetMouseSpeed 10.000000"},
                                                 {70, "mouse.SetMouseSpeed 1.200000"},
                                                 {0, nullptr},
                                                 {-3, nullptr}};
  for (const auto& [speed, line] : rows) {
    ManagerFixture f;
    f.manager->SetMouseSpeed(speed);
    EXPECT_EQ(line ? std::vector<std::string>{line} : std::vector<std::string>{}, f.log.Lines()) << speed;
  }
}

TEST(CKMSManagerTest, SettingTheCurrentStateAgainWritesNoLine) {
  ManagerFixture f;
  f.manager->SetState(f.manager->GetState(ST_CONNECTED));
  EXPECT_TRUE(f.lines.Contains("State changed, ST_DISCONNECTED => ST_CONNECTED"));
  const int before = f.lines.Count("State changed");
  f.manager->SetState(f.manager->GetState(ST_CONNECTED));
  EXPECT_EQ(before, f.lines.Count("State changed"));
}

TEST(CKMSManagerTest, TheLinksSmallerCallbacks) {
  ManagerFixture f;
  SUtil::_isKMSDisconnecting = 1;
  f.manager->onDisconnectCompletedFromPC(0, L"");
  EXPECT_EQ(0, SUtil::_isKMSDisconnecting);
  f.manager->onPrintLog(L"socket up");
  EXPECT_TRUE(f.lines.Contains("[MorvaneKelda NativeFramework] socket up"));
  f.receiver.SetReceiveOption(false);
  EXPECT_FALSE(f.manager->queryFileReceiveOption());
}

TEST(CKMSManagerTest, AnInterruptedLinkCancelsTheRunningTransfers) {
  ManagerFixture f;
  f.sender.SetRunning(true);
  f.receiver.SetRunning(true);
  EXPECT_TRUE(f.manager->IsFileTransferRunning());
  f.manager->onConnectionInterrupted(0, L"");
  EXPECT_FALSE(f.sender.IsRunning());
  EXPECT_FALSE(f.receiver.IsRunning());
  EXPECT_FALSE(f.manager->IsFileTransferRunning());
  std::lock_guard<std::mutex> hold(f.link.lock);
  EXPECT_EQ(1, f.link.cancelSends);
  EXPECT_EQ(1, f.link.cancelReceives);
}

}  // namespace
