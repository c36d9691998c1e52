// The main control channel's connect, authentication and TerminalInfo exchange, and what the
// device makes of the phone's messages afterwards, end to end against the simulated phone
// (tests/phonesim/main_channel_phone.py), which plays the phone's side from the byte layouts.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <sstream>
#include <thread>

#include "app/link/SocketManager.h"
#include "app/link/VexaDevice.h"
#include "app/link/tests/DeviceTestSupport.h"
#include "corvex/SUtil.h"
#include "platform/net/Net.h"

namespace {

using namespace device_test;

const char kDevice[] = "R5CT0012345";

std::string Base64Of(const CString& text) {
  return SCryptoPPManager::Base64Encode(win::WideToUtf8(text.GetString()));
}

std::string Event(int id) { return std::string(kDevice) + " " + std::to_string(id); }

bool Has(const std::vector<std::string>& calls, const std::string& call) {
  return std::find(calls.begin(), calls.end(), call) != calls.end();
}

size_t Count(const std::vector<std::string>& calls, const std::string& call) {
  return size_t(std::count(calls.begin(), calls.end(), call));
}

// Waits that a failing case runs out of quickly; the answering phone never lets them run out.
VexaDeviceParameters ShortWaits() {
  VexaDeviceParameters p = FastParameters(60000);
  p.authMessageWaitMs = 20000;
  p.authenticationWaitMs = 20000;
  p.terminalInfoWaitUsbMs = 1500;
  p.terminalInfoWaitWifiMs = 1500;
  p.otherDeviceWaitMs = 1500;
  return p;
}

// A device that connects to the simulated phone on its own connect thread.
struct Connect {
  link_test::Peer phone{{}, {KELDA_SOURCE_DIR "/tests/phonesim/main_channel_phone.py"}};
  RecordingController controller;
  RecordingDelegate delegate;
  DeviceInfo info;
  std::unique_ptr<VexaDevice> device;
  std::thread thread;
  std::atomic<int> result{-1};

  ~Connect() {
    if (thread.joinable()) thread.join();
    device.reset();
  }

  ::testing::AssertionResult Start(VexaDeviceParameters parameters, int connectionType) {
    const int port = phone.Listen();
    if (port <= 0) return ::testing::AssertionFailure() << "the phone does not listen";
    parameters.mainChannelPort = port;
    std::strcpy(info._ipAddress, "192.168.49.1");
    device = std::make_unique<VexaDevice>(CString(L"R5CT0012345"), &info, parameters);
    device->SetController(&controller);
    device->SetDeviceDelegate(&delegate);
    thread = std::thread([this, connectionType] {
      result = device->StartMainControlWithType(connectionType, CString(L"127.0.0.1"));
    });
    const std::string accepted = phone.Command("accept");
    if (accepted.rfind("accepted", 0) != 0) return ::testing::AssertionFailure() << "accept: " << accepted;
    return ::testing::AssertionSuccess();
  }
  // What StartMainControlWithType returned.
  int Result() {
    if (thread.joinable()) thread.join();
    return result;
  }
  std::string Command(const std::string& line) { return phone.Command(line, 60s); }
};

// Authenticated without a pass key over USB and accepted by the phone: the channel is up.
::testing::AssertionResult ConnectWithoutPassKey(Connect& c) {
  if (auto started = c.Start(GenerousWaits(), ConnectionInfo::TYPE_USB); !started) return started;
  const std::string authed = c.Command("auth false");
  if (authed.rfind("authed ", 0) != 0) return ::testing::AssertionFailure() << authed;
  const std::string request = c.Command("terminfo");
  if (request.rfind("terminfo ok ", 0) != 0) return ::testing::AssertionFailure() << request;
  if (c.Command("termresp ok") != "sent" || c.Result() != TRUE)
    return ::testing::AssertionFailure() << "the phone's TerminalInfo was not taken";
  const std::string keepAlive = c.Command("read");
  if (keepAlive.find(R"({"TYPE":"REQ","MSG":"CheckConnect")") == std::string::npos)
    return ::testing::AssertionFailure() << "no clear CheckConnect: " << keepAlive;
  return ::testing::AssertionSuccess();
}

TEST(MainControlConnectTest, WithoutPassKeyOverUsbTheChannelComesUpAndTheTerminalInfoLands) {
  Connect c;
  ASSERT_TRUE(c.Start(GenerousWaits(), ConnectionInfo::TYPE_USB));
  EXPECT_EQ(0u, c.Command("auth false").rfind("authed ", 0));
  const std::string request = c.Command("terminfo");
  ASSERT_EQ(0u, request.rfind("terminfo ok ", 0)) << request;
  for (const char* member : {R"("SinkType":"Windows")", R"("SinkIP":"127.0.0.1")", R"("KmsVer":"KMS_3.2")",
                             R"("ConnectedSourceIP":"127.0.0.1")", R"("SinkEncryptVersion":"2")",
                             R"("SinkIDCConnectBeforehand":true)"})
    EXPECT_NE(std::string::npos, request.find(member)) << member;
  ASSERT_EQ("sent", c.Command("termresp ok"));
  EXPECT_EQ(TRUE, c.Result());
  EXPECT_EQ(RELAXIS_CONNECTED, c.device->GetMainSocketStatus());
  EXPECT_EQ(AUTH_STATE_AUTHENTICATED, c.device->GetAuthenticationState());
  EXPECT_EQ(std::vector<std::string>({Event(40)}), c.controller.Calls());  // no pass key asked for
  EXPECT_EQ(CString(L"Galaxy Tab"), c.device->GetDeviceName());
  // The phone's values in its record.
  EXPECT_EQ(CString(L"SM-X910"), c.info._modelName);
  EXPECT_EQ(CString(L"R52W1234567"), c.info._serialNumber);
  EXPECT_EQ(CString(L"Ana's tablet"), c.info._userFriendlyDisplayName);
  EXPECT_EQ(2960, c.info._width);
  EXPECT_EQ(1848, c.info._height);
  EXPECT_EQ(CString(L"H"), c.info._orientation);
  EXPECT_EQ(2, c.info._deviceType);
  EXPECT_EQ(1, c.info._securedKmsSupport);
  EXPECT_EQ(12, c.info._apkVersion.fourth);
  EXPECT_EQ(1, c.info._isVersion3211OrLater);
  EXPECT_EQ(12, c.device->GetPhoneAppVersion().fourth);
  EXPECT_EQ(CString(L"a0:b1:c2:d3:e4:f5"), c.device->GetPhoneWifiAddress());
  EXPECT_EQ(1, c.device->GetSourceEncryptFlag());
  // The keep-alive runs, in clear.
  const std::string keepAlive = c.Command("read");
  EXPECT_EQ(0u, keepAlive.rfind("clear ", 0)) << keepAlive;
  EXPECT_NE(std::string::npos, keepAlive.find(R"({"TYPE":"REQ","MSG":"CheckConnect")")) << keepAlive;
}

TEST(MainControlConnectTest, EncryptedMessagesOfAConnectedPhoneReachTheSubLogic) {
  Connect c;
  ASSERT_TRUE(ConnectWithoutPassKey(c));
  struct Case {
    const char* text;
    std::string call;
  } cases[] = {
      {R"({"TYPE":"RESP","MSG":"ChangePSSState","RESULT":true})", "IDevice_OnMainControlEvent 0"},
      {R"({"TYPE":"NOTI","MSG":"Battery_Info","PARAM":{"Level":57}})", "IDevice_OnBatteryInfo 57"},
      {R"({"MSG":"VideoNotiRemove"})", "IDevice_OnMainNotificationEvent 99|android.duetto.noti.VIDEO"},
      {R"({"TYPE":"REQ","MSG":"CallForward","PARAM":{"Action":"PHOTO","JSONObject":{"Uri":"http://ipaddr:6006/p?h=ipaddr"}}})",
       "IDevice_OnMainControlEvent 10"},
      {R"({"TYPE":"REQ","MSG":"CallForward","PARAM":{"Action":"photo","JSONObject":{"Uri":"http://ipaddr/x"}}})", ""},
      {R"({"TYPE":"RESP","MSG":"TerminalInfo","RESULT":true,"PARAM":{"ModelName":"other"}})", ""},
  };
  size_t calls = 0;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.text);
    ASSERT_EQ("sent", c.Command(std::string("send enc ") + k.text));
    if (k.call.empty()) continue;
    ASSERT_TRUE(c.delegate.WaitForCount(++calls));
    EXPECT_EQ(k.call, c.delegate.Calls().back());
  }
  // A battery notice after the ignored ones: they were read and dropped, in order.
  ASSERT_EQ("sent", c.Command(R"(send enc {"TYPE":"NOTI","MSG":"Battery_Info","PARAM":{"Level":3}})"));
  ASSERT_TRUE(c.delegate.WaitForCount(++calls));
  EXPECT_EQ("IDevice_OnBatteryInfo 3", c.delegate.Calls().back());
  // Both places of the phone's address filled; a lower-case action only names itself.
  EXPECT_EQ(CString(L"http://192.168.49.1:6006/p?h=192.168.49.1"), c.device->GetCallPhotoAddress());
  EXPECT_EQ(CString(L"photo"), c.device->GetLastCallAction());
  // A TerminalInfo on a connected channel changes nothing.
  EXPECT_EQ(CString(L"SM-X910"), c.info._modelName);
  EXPECT_EQ(RELAXIS_CONNECTED, c.device->GetMainSocketStatus());
}

// The phone's messages that end the main control.
TEST(MainControlConnectTest, ARefusedScreenShareAndAFinishedAppStopTheChannel) {
  struct Case {
    const char* text;
    std::vector<std::string> calls;
    std::vector<std::string> events;
  } cases[] = {
      {R"({"TYPE":"RESP","MSG":"ChangePSSState","RESULT":false})",
       {"IDevice_OnMainControlEvent 1", "IDevice_OnDisconnected"},
       {Event(40), Event(31), Event(6)}},
      {R"({"TYPE":"NOTI","MSG":"FinishApp","PARAM":"BY_USER"})",
       {"IDevice_OnAppFinishedByReason BY_USER", "IDevice_OnAppFinished", "IDevice_OnDisconnected"},
       {Event(40), Event(15), Event(31), Event(6)}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.text);
    Connect c;
    ASSERT_TRUE(ConnectWithoutPassKey(c));
    ASSERT_EQ("sent", c.Command(std::string("send enc ") + k.text));
    ASSERT_TRUE(c.controller.WaitFor(Event(6)));
    EXPECT_EQ(k.calls, c.delegate.Calls());
    EXPECT_EQ(k.events, c.controller.Calls());
    EXPECT_EQ(0u, c.Command("untileof").rfind("eof after ", 0));
    EXPECT_EQ(RELAXIS_DISCONNECTED, c.device->GetMainSocketStatus());
  }
}

TEST(MainControlConnectTest, ThePassKeyIsConfirmedBeforeOrAfterThePhonesLastStepOrTheConnectFails) {
  enum Answer { CONFIRM_BEFORE, CONFIRM_AFTER, CANCEL, NO_ANSWER };
  struct Case {
    const char* name;
    int connectionType;
    const char* show;
    Answer answer;
    int result;
    std::vector<std::string> lines;
    size_t secureFailed;  // events 39
  } cases[] = {
      {"confirmed first", ConnectionInfo::TYPE_USB, "true", CONFIRM_BEFORE, TRUE,
       {"waiting for SEQ3", "Already checked confirm popup", "confirm popup checked YES"}, 0},
      {"confirmed after the phone", ConnectionInfo::TYPE_USB, "true", CONFIRM_AFTER, TRUE,
       {"Waiting for user confirm on popup", "SEQ3 ok "}, 0},
      {"cancelled", ConnectionInfo::TYPE_USB, "true", CANCEL, FALSE, {"CANCEL"}, 2},
      {"not answered", ConnectionInfo::TYPE_USB, "true", NO_ANSWER, FALSE,
       {"g_authenticationEvent returns WAIT_TIMEOUT"}, 1},
      {"over Wi-Fi the user is asked whatever the phone says", ConnectionInfo::TYPE_WIFI, "false", CONFIRM_AFTER, TRUE,
       {"Waiting for user confirm on popup", "SEQ3 ok "}, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Connect c;
    DeviceLog log;
    VexaDeviceParameters p = GenerousWaits();
    if (k.answer == NO_ANSWER) p.authenticationWaitMs = 8000;
    ASSERT_TRUE(c.Start(p, k.connectionType));
    // The PC's SEQ1: its identity, its name, "USB" on either path and "PC".
    std::vector<std::string> seq1;
    std::stringstream words(c.Command("seq1in"));
    for (std::string w; words >> w;) seq1.push_back(w);
    ASSERT_EQ(5u, seq1.size());
    EXPECT_EQ(Base64Of(SUtil::HashSHA(VexaDevice::GetPcEthernetAddress())), seq1[1]);
    EXPECT_EQ(Base64Of(SUtil::GetHostName()), seq1[2]);
    EXPECT_EQ(Base64Of(CString(L"USB")), seq1[3]);
    EXPECT_EQ(Base64Of(CString(L"PC")), seq1[4]);
    ASSERT_EQ("sent", c.Command(std::string("seq1 ") + k.show));
    ASSERT_EQ("seq2 ok", c.Command("seq2in"));
    ASSERT_EQ("sent", c.Command("seq2 good"));
    ASSERT_EQ("seq3 proof-ok verified-true", c.Command("seq3in"));
    ASSERT_TRUE(c.controller.WaitFor(Event(38)));
    // The user sees the digits the phone shows.
    EXPECT_EQ("passkey " + win::WideToUtf8(c.device->GetPassKey().GetString()), c.Command("passkey"));
    EXPECT_EQ(6, c.device->GetPassKey().GetLength());
    if (k.answer == CONFIRM_BEFORE) {
      c.device->SecureConfirm(CString(L"code"), 1);
      ASSERT_EQ("sent", c.Command("seq3"));
    } else if (k.answer == CONFIRM_AFTER) {
      ASSERT_EQ("sent", c.Command("seq3"));
      ASSERT_TRUE(log.WaitFor("Waiting for user confirm on popup"));
      c.device->SecureConfirm(CString(L"code"), 1);
    } else {
      ASSERT_EQ("sent", c.Command("seq3"));
      ASSERT_TRUE(log.WaitFor("Waiting for user confirm on popup"));
      if (k.answer == CANCEL) c.device->SecureConfirm(CString(L"code"), 0);
    }
    if (k.result == TRUE) {
      ASSERT_EQ(0u, c.Command("terminfo").rfind("terminfo ok ", 0));
      ASSERT_EQ("sent", c.Command("termresp ok"));
    } else {
      EXPECT_EQ("eof after 0", c.Command("untileof"));  // no TerminalInfo
    }
    EXPECT_EQ(k.result, c.Result());
    for (const std::string& line : k.lines) EXPECT_EQ(1u, log.Containing(line).size()) << line;
    EXPECT_EQ(k.secureFailed, Count(c.controller.Calls(), Event(39)));
  }
}

TEST(MainControlConnectTest, AConnectThatGoesWrongReturnsFalseAndLeavesTheChannelDown) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> script;  // phone commands and the answer's start
    std::function<void(Connect&, DeviceLog&)> then;
    std::string line;
    bool authFails;  // usage code 1001 and event 39
    std::vector<std::string> moreEvents;
  } cases[] = {
      {"a phone that never answers",
       {{"seq1in", "seq1 "}, {"seq1in", "seq1 "}, {"seq1in", "seq1 "}},
       {},
       "Try 3: WaitForSingleObject() g_authMessageEvent returns WAIT_TIMEOUT",
       true,
       {}},
      {"a wrong proof",
       {{"seq1in", "seq1 "}, {"seq1 false", "sent"}, {"seq2in", "seq2 ok"}, {"seq2 badhmac", "sent"}},
       {},
       "deviceHMAC verification: isVerified : FAILED",
       true,
       {Event(40)}},
      {"a key off the curve",
       {{"seq1in", "seq1 "}, {"seq1 false", "sent"}, {"seq2in", "seq2 ok"}, {"seq2 offcurve", "sent"}},
       {},
       "deviceHMAC verification: isVerified : FAILED",
       true,
       {Event(40)}},
      {"interrupted while the phone is silent",
       {{"seq1in", "seq1 "}},
       [](Connect& c, DeviceLog&) { c.device->InterruptAuthentication(); },
       "AUTH_FAILED.",
       true,
       {}},
      {"a TerminalInfo before the authentication",
       {{"seq1in", "seq1 "},
        {R"(send clear {"TYPE":"RESP","MSG":"TerminalInfo","RESULT":true,"PARAM":{"ModelName":"fake"}})", "sent"}},
       [](Connect& c, DeviceLog& log) {
         ASSERT_TRUE(log.WaitFor("Received unknown message while connecting main channel"));
         c.device->InterruptAuthentication();
         EXPECT_EQ(CString(), c.info._modelName);
       },
       "Received unknown message while connecting main channel",
       true,
       {}},
      {"SEQ3 without SEQ2",
       {{"seq1in", "seq1 "}, {"seq1 false", "sent"}, {"seq2in", "seq2 ok"}, {"seq3", "sent"}},
       {},
       "SEQ3 out of order",
       true,
       {Event(40)}},
      {"SEQ2 twice",
       {{"auth true", "authed "}, {"seq2 good", "sent"}},
       {},
       "SEQ2 out of order",
       true,
       {Event(40), Event(38)}},
      {"no TerminalInfo answer",
       {{"auth false", "authed "}, {"terminfo", "terminfo ok"}},
       {},
       "WaitForSingleObject() returns WAIT_TIMEOUT.",
       false,
       {Event(40)}},
      {"a refused TerminalInfo",
       {{"auth false", "authed "}, {"terminfo", "terminfo ok"}, {"termresp refused", "sent"}},
       {},
       "WaitForSingleObject() returns WAIT_TIMEOUT.",
       false,
       {Event(40), Event(31), Event(6)}},
      {"connected to another device, the user gives up on it",
       {{"auth false", "authed "}, {"terminfo", "terminfo ok"}, {"termresp other", "sent"}},
       [](Connect& c, DeviceLog&) {
         ASSERT_TRUE(c.controller.WaitFor(Event(33)));
         c.device->SetConnectedOtherDeviceWaitingFinish(true);
         const std::string finish = c.Command("read");
         EXPECT_NE(std::string::npos, finish.find(R"("MSG":"FinishApp")")) << finish;
         EXPECT_EQ(0u, finish.rfind("enc ", 0)) << finish;
       },
       "SetConnectedOtherDeviceWaitingFinish TRUE",
       false,
       {Event(40), Event(33)}},
      {"connected to another device, nobody chooses",
       {{"auth false", "authed "}, {"terminfo", "terminfo ok"}, {"termresp other", "sent"}},
       {},
       "No answer about the other device",
       false,
       {Event(40), Event(33)}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Connect c;
    DeviceLog log;
    VexaDeviceParameters p = ShortWaits();
    if (k.script.size() == 3 && k.authFails) {  // the silent phone: each SEQ1 waited for briefly
      p.authMessageWaitMs = 300;
      p.authenticationWaitMs = 2000;
    }
    ASSERT_TRUE(c.Start(p, ConnectionInfo::TYPE_USB));
    for (const auto& [command, answer] : k.script) ASSERT_EQ(0u, c.Command(command).rfind(answer, 0)) << command;
    if (k.then) k.then(c, log);
    EXPECT_EQ(FALSE, c.Result());
    // Nothing more from the PC: the channel is closed.
    EXPECT_EQ("eof after 0", c.Command("untileof"));
    EXPECT_EQ(RELAXIS_DISCONNECTED, c.device->GetMainSocketStatus());
    EXPECT_EQ(1u, log.Containing(k.line).size()) << k.line;
    std::vector<std::string> events = k.moreEvents;
    if (k.authFails) events.push_back(Event(39));
    EXPECT_EQ(events, c.controller.Calls());
    EXPECT_EQ(k.authFails, Has(c.delegate.Calls(), "IDevice_OnSaveNuskErrorCode 1001 0"));
    EXPECT_EQ(k.authFails ? 1u : 0u, log.Containing("AUTH_FAILED.").size() +
                                         log.Containing("g_authenticationEvent returns WAIT_TIMEOUT").size());
  }
}

// After authentication only encrypted texts count, and a clear CheckConnect only keeps the
// channel alive; what cannot be read is a log line and nothing else.
TEST(MainControlConnectTest, AConnectedChannelDropsWhatIsNotItsOwnEncryptedWord) {
  // The oversized text arrives in larger reads than the product's, or it would take half a
  // minute; the size is read when the receive thread starts, so it is set before the connect
  // and put back after the device has gone.
  struct ChunkSize {
    const int saved = g_receiveChunkSize.exchange(1 << 20);
    ~ChunkSize() { g_receiveChunkSize = saved; }
  } chunkSize;
  Connect c;
  ASSERT_TRUE(ConnectWithoutPassKey(c));
  DeviceLog log;
  struct Case {
    std::string command;
    const char* line;
  } cases[] = {
      {R"(send clear {"TYPE":"NOTI","MSG":"Battery_Info","PARAM":{"Level":57}})", "Decrypt failure, dropped"},
      {R"(send clear {"TYPE":"RESP","MSG":"CheckConnect","RESULT":false})",
       "CheckConnect in clear without RESULT true is ignored"},
      {R"(send clear {"TYPE":"RESP","MSG":"CheckConnect"})", "CheckConnect in clear without RESULT true is ignored"},
      {R"(sendcut {"TYPE":"NOTI","MSG":"Battery_Info","PARAM":{"Level":57}})", "Decrypt failure, dropped"},
      {"sendraw " + std::string(96, '7'), "failure"},
      {R"(send enc {"TYPE":"NOTI","MSG":"Battery_Info","PARAM":{"Level":"57"}})", "Decode failure : reqId = "},
      {"sendbig 9000000", "/ length = 9000000"},
  };
  size_t seen = 0;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.command.substr(0, 60));
    const size_t before = log.Containing(k.line).size();
    ASSERT_EQ("sent", c.Command(k.command));
    // Messages are handled in order: once the marker behind it is reported, it was handled.
    ASSERT_EQ("sent", c.Command(R"(send enc {"TYPE":"NOTI","MSG":"Battery_Info","PARAM":{"Level":1}})"));
    ASSERT_TRUE(c.delegate.WaitForCount(++seen, 60s));
    EXPECT_EQ(before + 1, log.Containing(k.line).size()) << k.line;
  }
  std::vector<std::string> markers(seen, "IDevice_OnBatteryInfo 1");
  EXPECT_EQ(markers, c.delegate.Calls());
  EXPECT_EQ(std::vector<std::string>({Event(40)}), c.controller.Calls());
  EXPECT_EQ(RELAXIS_CONNECTED, c.device->GetMainSocketStatus());
}

TEST(MainControlConnectTest, ThePcAddressIsTheFirstEthernetAdapterOrElseAWifiOne) {
  using win::net::Interface;
  const auto adapter = [](UINT type, BYTE last) {
    Interface i;
    i.name = "if" + std::to_string(last);
    i.type = type;
    i.hardwareAddress = {0x02, 0x1A, 0x2B, 0x3C, 0x4D, last};
    return i;
  };
  constexpr UINT ETH = win::MIB_IF_TYPE_ETHERNET, WIFI = win::IF_TYPE_IEEE80211, OTHER = win::MIB_IF_TYPE_OTHER;
  struct Case {
    std::vector<Interface> adapters;
    const wchar_t* ethernet;
    const wchar_t* mac;
  } cases[] = {
      {{adapter(ETH, 1), adapter(WIFI, 2)}, L"02-1A-2B-3C-4D-01", L"02-1A-2B-3C-4D-01"},
      {{adapter(WIFI, 2), adapter(ETH, 1), adapter(ETH, 3)}, L"02-1A-2B-3C-4D-01", L"02-1A-2B-3C-4D-02"},
      {{adapter(WIFI, 2), adapter(OTHER, 9), adapter(WIFI, 0xAB)}, L"02-1A-2B-3C-4D-AB", L"02-1A-2B-3C-4D-02"},
      {{adapter(OTHER, 9)}, L"", L""},
      {{}, L"", L""},
  };
  for (const Case& k : cases) {
    auto source = std::make_shared<win::net::test::FixedSource>();
    source->interfaces = k.adapters;
    win::net::test::SetSource(source);
    EXPECT_EQ(CString(k.ethernet), VexaDevice::GetPcEthernetAddress());
    EXPECT_EQ(CString(k.mac), VexaDevice::GetPcMacAddress());
  }
  win::net::test::SetSource(nullptr);
}

}  // namespace
