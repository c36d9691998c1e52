// The IDC logic of a phone-screen slot: each channel event becomes one record on the UI thread,
// handed to the event handling; the desktop-mode visibility acts at once; the enable request
// with its watchdog and the symmetric mode go to the simulated phone
// (tests/phonesim/idc_phone.py) over a real channel.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/features/SCallLogic.h"
#include "app/screen/SIDCLogic.h"
#include "app/screen/tests/idc/IdcTestSupport.h"
#include "platform/text/Convert.h"
#include "tests/support/LoopbackListener.h"

namespace {

using namespace idc_test;

std::string U(const std::wstring& w) { return win::WideToUtf8(w); }

// Records each handled record as one line: the kind and the fields that kind carries.
class RecordingHandler : public IIdcEventHandler {
 public:
  void IdcEvent_Handle(SIDCLogic*, SIdcEventInvokeArgument* r) override {
    std::string line = std::to_string(r->kind);
    if (!r->resolution.empty() || r->port)
      line += " conn " + U(r->resolution) + " " + U(r->connectText5) + " " + U(r->connectText7) + " " +
              std::to_string(r->port) + " " + U(r->connectText2) + " [" + U(r->screenMode) + "]";
    if (!r->parameter.empty()) line += " param " + U(r->parameter);
    if (!r->url.empty()) line += " url " + U(r->url);
    if (r->eventValue) line += " value " + std::to_string(r->eventValue);
    if (r->sourceState) line += " state " + std::to_string(r->sourceState);
    if (r->errorCode) line += " error " + std::to_string(r->errorCode);
    if (r->count) line += " count " + std::to_string(r->count);
    if (r->sender) line += " sender";
    lines.push_back(line);
  }
  std::vector<std::string> lines;
};

class RecordingHost : public IIDCLogicHost {
 public:
  void UpdateEnabledCount(SIDCLogic*, int delta) override { calls.push_back("count " + std::to_string(delta)); }
  int GetAndroidMajorVersion(SIDCLogic*) override { return android; }
  int GetMainViewMode() override { return viewMode; }
  void SetMainViewMode(int mode) override {
    viewMode = mode;
    calls.push_back("view " + std::to_string(mode));
  }
  void SetMainStreamShown(bool shown) override { calls.push_back("shown " + std::to_string(shown)); }
  void ShowFirstStreamPlayer() override { calls.push_back("show player"); }
  SIDCLogic* GetFirstSlotLogic() override { return first; }
  void SetFirstSlotSinkState(int state) override { calls.push_back("sink " + std::to_string(state)); }

  std::vector<std::string> calls;
  int android = 10;
  int viewMode = 0;
  SIDCLogic* first = nullptr;
};

struct SlotCase {
  const char* name;
  std::function<void(SIDCLogic&, CInterDevicesCommand*)> raise;
  const char* record;  // nullptr: the slot posts nothing
};

TEST(IdcLogic, EachChannelEventBecomesOneRecordForTheUserInterfaceThread) {
  SDispatcher dispatcher;
  RecordingHost host;
  RecordingHandler handler;
  SIDCLogic logic(&host);
  logic.SetEventHandler(&handler);
  CInterDevicesCommand* idc = &logic.GetCommand();
  const std::vector<SlotCase> cases = {
      {"ScrShrEnabled", [](SIDCLogic& l, auto* c) { l.IdcEvent_EvtScrShrEnabledReceived(c, L"1/&%1"); },
       "14 param 1/&%1 sender"},
      {"ScrShrDisabled", [](SIDCLogic& l, auto* c) { l.IdcEvent_EvtScrShrDisabledReceived(c); }, "15 sender"},
      {"RspConn",
       [](SIDCLogic& l, auto* c) { l.IdcEvent_RspConnReceived(c, L"1080x2340", L"Phone", L"name", 4100, L"AA", L"dex"); },
       "0 conn 1080x2340 Phone name 4100 AA [dex] sender"},
      {"FileShr", [](SIDCLogic& l, auto* c) { l.IdcEvent_EvtFileShrReceived(c, L"http://p:6007/a"); },
       "1 param http://p:6007/a sender"},
      {"MediaShr", [](SIDCLogic& l, auto* c) { l.IdcEvent_EvtMediaShrReceived(c, L"http://p/v.mp4"); },
       "2 url http://p/v.mp4 sender"},
      {"EventShr", [](SIDCLogic& l, auto* c) { l.IdcEvent_EvtEventShrReceived(c, CMD_SUB_DEVICE_SMS_EVENT, L"TYPE_ADD"); },
       "3 param TYPE_ADD value 22 sender"},
      {"Resolution", [](SIDCLogic& l, auto* c) { l.IdcEvent_EvtPSSResolutionChanged(c); }, "5 sender"},
      {"MouseIcon", [](SIDCLogic& l, auto* c) { l.IdcEvent_UpdateMouseIcon(c, 3); }, nullptr},
      // The limit on the number of items is applied later, on the UI thread.
      {"DragStart", [](SIDCLogic& l, auto* c) { l.IdcEvent_EvtDragStartReceived(c, 1500); }, "6 count 1500 sender"},
      {"DragBlock", [](SIDCLogic& l, auto* c) { l.IdcEvent_EvtDragBlockReceived(c); }, "8 sender"},
      {"DragCount", [](SIDCLogic& l, auto* c) { l.IdcEvent_EvtDragCountReceived(c, 4); }, "7 count 4 sender"},
      {"DefaultCount", [](SIDCLogic& l, auto* c) { l.IdcEvent_EvtDefaultDownloadCountReceived(c, 2); },
       "9 count 2 sender"},
      {"ClipboardStart", [](SIDCLogic& l, auto* c) { l.IdcEvent_EvtClipboardFileCopyStartReceived(c); }, "11 sender"},
      {"ClipboardCount", [](SIDCLogic& l, auto* c) { l.IdcEvent_EvtClipboardFileCopyCountReceived(c, 5); },
       "10 count 5 sender"},
      {"Disconn", [](SIDCLogic& l, auto* c) { l.IdcEvent_EvtDisconnReceived(c); }, "12 sender"},
      {"SrcState", [](SIDCLogic& l, auto* c) { l.IdcEvent_EvtSrcStateChangedReceived(c, 5); }, "13 state 5 sender"},
      {"URLShare", [](SIDCLogic& l, auto* c) { l.IdcEvent_EvtURLShareReceived(c, L"no url"); },
       "16 param no url sender"},
      {"Error", [](SIDCLogic& l, auto* c) { l.IdcEvent_ErrorOccurred(c, IDC_ERROR_ALIVE_FAILED); },
       "21 error 7 sender"},
      {"AddIdc", [](SIDCLogic& l, auto* c) { l.IdcEvent_EvtAddIdcReceived(c, 4200, 1); }, nullptr},
      {"EnabledHotspot", [](SIDCLogic& l, auto* c) { l.IdcEvent_EnabledHotspotReceived(c); }, "17 sender"},
      {"DisabledHotspot", [](SIDCLogic& l, auto* c) { l.IdcEvent_DisabledHotspotReceived(c); }, "19 sender"},
      {"OfficeShr",
       [](SIDCLogic& l, auto* c) { l.IdcEvent_EvtTaskShrReceived(c, CMD_SUB_OFFICE_SHR_START, L"doc.docx"); },
       "18 param doc.docx value 69 sender"},
      {"WFDPaused", [](SIDCLogic& l, auto* c) { l.IdcEvent_EvtWFDPaused(c, true); }, "22 value 1 sender"},
  };
  for (const SlotCase& c : cases) {
    handler.lines.clear();
    c.raise(logic, idc);
    // Nothing is handled on the raising thread.
    EXPECT_TRUE(handler.lines.empty()) << c.name;
    dispatcher.RunInvokes();
    if (c.record)
      EXPECT_EQ(handler.lines, std::vector<std::string>{c.record}) << c.name;
    else
      EXPECT_TRUE(handler.lines.empty()) << c.name;
  }
  // The grant and its withdrawal count on the sub logic and set the channel's handshake.
  EXPECT_EQ(host.calls, (std::vector<std::string>{"count 1", "count -1"}));
  EXPECT_TRUE(idc->IsScreenSharingEnabled());
  EXPECT_FALSE(idc->IsScreenSharingEnableRequested());
}

TEST(IdcLogic, RecordsAfterTheQuitAreDroppedUntilTheNextConnectResponse) {
  SDispatcher dispatcher;
  RecordingHandler handler;
  SIDCLogic logic;
  logic.SetEventHandler(&handler);
  CInterDevicesCommand* idc = &logic.GetCommand();
  logic.IdcEvent_EvtDragCountReceived(idc, 1);
  logic.StopReceiveMessage();
  // Posted before the quit, handled after it: dropped too.
  dispatcher.RunInvokes();
  logic.IdcEvent_EvtDragCountReceived(idc, 2);
  dispatcher.RunInvokes();
  EXPECT_TRUE(handler.lines.empty());
  logic.IdcEvent_RspConnReceived(idc, L"1x1", L"", L"", 1, L"", L"");
  logic.IdcEvent_EvtDragCountReceived(idc, 3);
  dispatcher.RunInvokes();
  ASSERT_EQ(handler.lines.size(), 2u);
  EXPECT_EQ(handler.lines[1], "7 count 3 sender");
  EXPECT_EQ(logic.IsDisconnecting(), 0);

  // Without an event handling the records are dropped quietly.
  logic.SetEventHandler(nullptr);
  logic.IdcEvent_EvtDragCountReceived(idc, 4);
  dispatcher.RunInvokes();
  EXPECT_EQ(handler.lines.size(), 2u);
}

TEST(IdcLogic, TheDesktopModeVisibilityActsOnTheWindowAtOnce) {
  struct Case {
    int code;
    int viewMode;
    std::vector<std::string> calls;
  };
  const std::vector<Case> cases = {
      {1, 0, {"shown 0", "view 1"}},
      {2, 0, {"shown 0", "view 1"}},
      {4, 0, {"shown 1", "show player"}},
      {4, 1, {}},  // the window is in the tray: the stream stays hidden
      {3, 0, {}},
  };
  SDispatcher dispatcher;
  RecordingHandler handler;
  for (const Case& c : cases) {
    RecordingHost host;
    host.viewMode = c.viewMode;
    SIDCLogic logic(&host);
    logic.SetEventHandler(&handler);
    logic.IdcEvent_UpdatePSSVisibility(&logic.GetCommand(), c.code);
    EXPECT_EQ(host.calls, c.calls) << "code " << c.code;
    dispatcher.RunInvokes();
    EXPECT_TRUE(handler.lines.empty()) << "code " << c.code;
  }
}

// A broadcast target that records each call.
class RecordingLogicDelegate : public IIDCLogicDelegate {
 public:
  explicit RecordingLogicDelegate(std::string name, std::vector<std::string>& out) : _name(std::move(name)), _out(out) {}
  void IDCLogic_PSSConnectStart(SIDCLogic*, int isCalling) override {
    _out.push_back(_name + " connect " + std::to_string(isCalling));
  }
  void IDCLogic_DeviceSimpleEvent(SIDCLogic*, const std::wstring& type) override {
    _out.push_back(_name + " simple " + U(type));
  }
  void IDCLogic_SrcStateChanged(SIDCLogic*) override { _out.push_back(_name + " src"); }
  void IDCLogic_MediaShareEvent(SIDCLogic*) override { _out.push_back(_name + " media"); }

 private:
  std::string _name;
  std::vector<std::string>& _out;
};

TEST(IdcLogic, BroadcastsReachEachDelegateOnceInOrder) {
  std::vector<std::string> out;
  RecordingLogicDelegate a("a", out), b("b", out);
  SIDCLogic logic;
  logic.Call_IdcSrcStateChanged();  // nobody listens yet
  logic.AddDelegate(&a);
  logic.AddDelegate(&b);
  logic.AddDelegate(&a);
  logic.Call_IdcScrShrEnabled();
  logic.Call_IdcDeviceSimpleEvent(L"TYPE_ADD");
  logic.Call_IdcSrcStateChanged();
  logic.Call_IdcMediaShareEvent();
  EXPECT_EQ(out, (std::vector<std::string>{"a connect 0", "b connect 0", "a simple TYPE_ADD", "b simple TYPE_ADD",
                                           "a src", "b src", "a media", "b media"}));
}

// --- Against the simulated phone ------------------------------------------------------------

class IdcLogicPhoneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UseSessionKey();
    const std::string ports = _phone.Command("listen");
    ASSERT_EQ(ports.rfind("ports ", 0), 0u) << ports;
    const size_t blank = ports.find(' ', 6);
    _idcPort = std::stoi(ports.substr(6, blank - 6));
    _commandPort = std::stoi(ports.substr(blank + 1));
    kelda_test::LoopbackListener probe;
    _serverPort = probe.Port();
  }
  SIDCLogicSettings Settings() {
    SIDCLogicSettings s;
    s.enableWatchdog = 20ms;
    s.firstFrameWait = 20s;
    s.channel.mainServerPort = _serverPort;
    s.channel.fileSharePort = 0;
    s.channel.connectThreadPause = 1ms;
    s.channel.connectPause = 5ms;
    s.channel.sendPause = 5ms;
    return s;
  }
  // Starts the logic's channel and lets the phone answer its CONNECT.
  void Connect(SIDCLogic& logic, SDispatcher& dispatcher, RecordingHandler& handler) {
    ASSERT_TRUE(logic.GetCommand().Start(L"127.0.0.2", _idcPort, L"PC", L"USB", _serverPort));
    ASSERT_EQ(_phone.Command("accept"), "accepted 127.0.0.1");
    ASSERT_EQ(_phone.Command("read").rfind("frame enc ", 0), 0u);
    ASSERT_EQ(_phone.Command("send 1 CONNECT DUETTO_CONN RESPONSE " + std::to_string(_commandPort) +
                             "/&%BT/&%AA:BB/&%false/&%1080x2340/&%Phone/&%USB/&%name"),
              "sent");
    ASSERT_TRUE(RunUntil(dispatcher, handler, 1));
  }
  // The UI thread's loop until the handler has seen count records.
  static bool RunUntil(SDispatcher& dispatcher, RecordingHandler& handler, size_t count) {
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (handler.lines.size() < count && std::chrono::steady_clock::now() < deadline) {
      dispatcher.RunInvokes();
      std::this_thread::sleep_for(2ms);
    }
    return handler.lines.size() >= count;
  }

  Phone _phone;
  int _idcPort = 0, _commandPort = 0, _serverPort = 0;
};

TEST_F(IdcLogicPhoneTest, AnOldPhoneThatDoesNotAnswerTheEnableRequestIsTakenAsGranting) {
  SDispatcher dispatcher;
  RecordingHost host;
  RecordingHandler handler;
  SIDCLogic logic(&host, Settings());
  logic.SetEventHandler(&handler);
  Connect(logic, dispatcher, handler);
  EXPECT_EQ(handler.lines[0].rfind("0 conn 1080x2340 Phone name ", 0), 0u) << handler.lines[0];

  // A newer phone gets no watchdog; an Android 8 phone does.
  host.android = 10;
  logic.SendEnableScrShrCommand();
  EXPECT_TRUE(logic.GetCommand().IsScreenSharingEnableRequested());
  host.android = 8;
  logic.SendEnableScrShrCommand();
  for (int i = 0; i < 2; ++i) {
    const std::string sent = _phone.NextCommand();
    EXPECT_NE(sent.find(" SCR_SHR ENABLE_SCR_SHR EVENT 0/&%0/&%1920/&%1080"), std::string::npos) << sent;
  }
  ASSERT_TRUE(RunUntil(dispatcher, handler, 2));
  EXPECT_EQ(handler.lines[1], "14 param 1/&%1 sender");
  EXPECT_EQ(host.calls, std::vector<std::string>{"count 1"});
  EXPECT_FALSE(logic.GetCommand().IsScreenSharingEnableRequested());

  // The phone's own answer still counts, after the watchdog's.
  ASSERT_EQ(_phone.Command("send 2 SCR_SHR SCR_SHR_ENABLED EVENT 1/&%1"), "sent");
  ASSERT_TRUE(RunUntil(dispatcher, handler, 3));
  EXPECT_EQ(handler.lines[2], "14 param 1/&%1 sender");
  EXPECT_EQ(host.calls, (std::vector<std::string>{"count 1", "count 1"}));
}

TEST_F(IdcLogicPhoneTest, TheFirstFrameTurnsTheSymmetricModeOnForTheFirstSlot) {
  SDispatcher dispatcher;
  RecordingHost host;
  RecordingHandler handler;
  SIDCLogic logic(&host, Settings());
  host.first = &logic;
  logic.SetEventHandler(&handler);
  Connect(logic, dispatcher, handler);
  SCallLogic::GetInstance()->SetSymmetricInterrupted(1);
  ASSERT_TRUE(logic.StartSendSymmetricOnMessage());
  logic.SignalFirstFrame();
  const std::string sent = _phone.NextCommand();
  EXPECT_NE(sent.find(" SKIN_ACT REMOVE_BLACKSCREEN_REQUEST EVENT true"), std::string::npos) << sent;
  // The wait ends with the call's outgoing mark cleared and the sink state symmetric: a next
  // one can start then.
  bool ended = logic.StartSendSymmetricOnMessage();
  for (const auto deadline = std::chrono::steady_clock::now() + 20s;
       !ended && std::chrono::steady_clock::now() < deadline; ended = logic.StartSendSymmetricOnMessage())
    std::this_thread::sleep_for(1ms);
  ASSERT_TRUE(ended) << "the wait for the first frame never ended";
  EXPECT_EQ(SCallLogic::GetInstance()->IsOutgoingCall(), 0);
  EXPECT_EQ(host.calls, std::vector<std::string>{"sink 9"});
}

TEST(IdcLogicSymmetric, AFirstFrameThatNeverComesSendsNothingAndStillClearsTheCallMark) {
  RecordingHost host;
  SIDCLogicSettings settings;
  settings.firstFrameWait = 1ms;
  SIDCLogic logic(&host, settings);
  host.first = &logic;
  SCallLogic::GetInstance()->SetSymmetricInterrupted(1);
  logic.SendSymmetricOnMessage();
  EXPECT_TRUE(host.calls.empty());
  EXPECT_EQ(SCallLogic::GetInstance()->IsOutgoingCall(), 0);
}

}  // namespace
