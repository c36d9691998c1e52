// The call logic against recording stand-ins for the phone's device, the phone-screen command
// channel and the call observer, and the caller's picture from a real HTTP server.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/features/SCallLogic.h"
#include "app/features/SNuskLogManager.h"
#include "corvex/EnvironVar.h"
#include "corvex/SUtil.h"
#include "platform/text/Convert.h"
#include "tests/support/HttpPeer.h"

namespace fs = std::filesystem;

namespace {

std::string Narrow(const CString& text) { return win::WideToUtf8(text.str()); }

// Every command as one line: "START <send>|<recv>|<sink>|<src>|<key>|<codec>", "STOP",
// "ACCEPT", "REJECT", "IDC <parameters joined by |>", "SURVEY", "USAGE <feature> <extra> <value>".
class Recorder : public features::ICallDeviceLink,
                 public features::ICallCommandChannel,
                 public features::ICallEvents,
                 public features::INuskLogDeviceLink {
 public:
  CString phoneAddress = L"192.168.49.1";
  bool wifi = false;
  int pssStatus = 0;
  int sinkState = 0;
  int imageEvents = 0;
  std::vector<std::string> lines;

  CString GetPhoneAddress() override { return phoneAddress; }
  bool IsWifiConnected() override { return wifi; }
  int GetPssStatus() override { return pssStatus; }
  void SendCallForwardStart(const CString& sendPort, const CString& recvPort, const CString& sinkIp,
                            const CString& srcIp, const CString& srtpKey, const CString& codec) override {
    lines.push_back("START " + Narrow(sendPort) + "|" + Narrow(recvPort) + "|" + Narrow(sinkIp) + "|" +
                    Narrow(srcIp) + "|" + Narrow(srtpKey) + "|" + Narrow(codec));
  }
  void SendCallForwardStop() override { lines.push_back("STOP"); }
  void SendCallForwardAccept() override { lines.push_back("ACCEPT"); }
  void SendCallForwardReject() override { lines.push_back("REJECT"); }

  int GetSinkState() override { return sinkState; }
  void SendCallEvent(const std::vector<CString>& parameters) override {
    std::string line = "IDC ";
    for (size_t i = 0; i < parameters.size(); ++i) line += (i ? "|" : "") + Narrow(parameters[i]);
    lines.push_back(line);
  }
  void SendInfo_ReceivedCallForwardingbyPopup() override { lines.push_back("SURVEY"); }

  void SetSetCallerImageEvent() override { ++imageEvents; }

  bool IsConnected() override { return true; }
  void SendMainControlMessage_NuskLog(MorvaneKeldaMain::MainMsgNuskLog& record) override {
    lines.push_back("USAGE " + Narrow(record.feature) + " " + Narrow(record.extra) + " " +
                    Narrow(record.value));
  }

  std::vector<std::string> Take() { return std::exchange(lines, {}); }
};

using Lines = std::vector<std::string>;

class CallLogicTest : public ::testing::Test {
 protected:
  void SetUp() override {
    usage.SetEnabled(true);
    logic = std::make_unique<SCallLogic>();
    logic->SetDeviceLink(&phone);
    logic->SetCommandChannel(&phone);
    logic->SetUsageLog(&usage);
    logic->SetCallEvents(&phone);
    logic->SetCallForwardVersion(L"40");
  }
  void State(int state, const wchar_t* type = L"TYPE_NORMAL") {
    logic->OnCallStateChanged(state, L"+4930123456", L"Ada", L"AMR-WB", type);
  }

  Recorder phone;
  SNuskLogManager usage{phone};
  std::unique_ptr<SCallLogic> logic;
};

TEST(CallInfoTest, NamesGiveTheirNumbersAndEverythingElseZero) {
  const struct {
    const wchar_t* name;
    int codec, type, state;
  } cases[] = {
      {L"PCMU", 1, 0, 0},        {L"G.729", 3, 0, 0},   {L"AMR-WB", 9, 0, 0},  {L"SILK", 10, 0, 0},
      {L"silk", 0, 0, 0},        {L"", 0, 0, 0},        {L"TYPE_VT", 0, 1, 0}, {L"TYPE_WIFI", 0, 2, 0},
      {L"TYPE_NORMAL", 0, 0, 0}, {L"Ringing", 0, 0, 1}, {L"Offhook", 0, 0, 2}, {L"offhook", 0, 0, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.codec, SCallInfo::CodecNumber(c.name)) << Narrow(c.name);
    EXPECT_EQ(c.type, SCallInfo::CallTypeNumber(c.name)) << Narrow(c.name);
    EXPECT_EQ(c.state, SCallInfo::CallStateNumber(c.name)) << Narrow(c.name);
  }
}

TEST(CallInfoTest, ThePictureIsNamedAfterTheLastPartOfItsPathAndStaysInItsFolder) {
  const struct {
    const wchar_t* url;
    const char* name;
  } cases[] = {
      {L"http://192.168.49.1:8080/a/b/photo.png", "photo.jpg"},
      {L"http://192.168.49.1:8080/a/b/photo.thumb.png", "photo.thumb.jpg"},
      {L"http://192.168.49.1/avatar", "avatar.jpg"},
      {L"http://192.168.49.1/a/", "caller.jpg"},
      {L"http://192.168.49.1/x/..\\..\\evil.png", "evil.jpg"},
      {L"http://192.168.49.1/x/.png", "caller.jpg"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.name, Narrow(SCallInfo::ImageFileName(c.url))) << Narrow(c.url);
}

TEST(CallInfoTest, ClearKeepsThePicturePathsAndTheVersion) {
  SCallInfo info;
  info._callState = 2;
  info._codecName = L"SILK";
  info._codecNumber = 10;
  info._callerName = L"Ada";
  info._callerImageUrl = L"http://x/y.png";
  info._callerImagePath = L"/tmp/y.jpg";
  info._incomingCallerPhotoPath = L"/tmp/y.jpg";
  info._callForwardFeature = 1;
  info._callForwardVersion = L"40";
  info.Clear();
  EXPECT_EQ(0, info._callState);
  EXPECT_EQ(0, info._codecNumber);
  EXPECT_TRUE(info._codecName.IsEmpty() && info._callerName.IsEmpty() && info._callerImageUrl.IsEmpty());
  EXPECT_EQ(0, info._callForwardFeature);
  EXPECT_EQ("/tmp/y.jpg", Narrow(info._callerImagePath));
  EXPECT_EQ("/tmp/y.jpg", Narrow(info._incomingCallerPhotoPath));
  EXPECT_EQ("40", Narrow(info._callForwardVersion));
}

TEST_F(CallLogicTest, ForwardingNeedsVersion40AndAPlainCall) {
  const struct {
    const wchar_t* version;
    const wchar_t* type;
    int available;
  } cases[] = {
      {L"39", L"TYPE_NORMAL", 0}, {L"40", L"TYPE_NORMAL", 1}, {L"41", L"", 1}, {L"40", L"TYPE_VT", 0},
      {L"40", L"TYPE_WIFI", 0},   {L"", L"TYPE_NORMAL", 0},   {L"x", L"", 0},  {L"400", L"SOMETHING", 1},
  };
  for (const auto& c : cases) {
    logic->SetCallForwardVersion(c.version);
    logic->GetCallInfo()._callTypeName = c.type;
    logic->GetCallInfo().UpdateCallType();
    EXPECT_EQ(c.available, logic->IsCallForwardingAvailable()) << Narrow(c.version) << " " << Narrow(c.type);
  }
}

TEST_F(CallLogicTest, ACallAnsweredOnThePhoneStaysThere) {
  State(SCallInfo::CALL_STATE_RINGING);
  EXPECT_EQ(CFT_DEVICE, logic->GetCallForwardingTarget());
  EXPECT_EQ(1, logic->IsCalling());
  State(SCallInfo::CALL_STATE_OFFHOOK);
  EXPECT_EQ(Lines{}, phone.Take());
  EXPECT_EQ(CFT_DEVICE, logic->GetCallForwardingTarget());
  EXPECT_EQ(-1, logic->GetAudioEngineChannel());
  State(SCallInfo::CALL_STATE_IDLE);
  EXPECT_EQ(Lines{}, phone.Take());
  EXPECT_EQ(CFT_NONE, logic->GetCallForwardingTarget());
  EXPECT_EQ(0, logic->IsCalling());
}

TEST_F(CallLogicTest, AcceptFromThePcSendsAcceptAndOneStartThenTheEndStopsIt) {
  State(SCallInfo::CALL_STATE_RINGING);
  logic->AcceptCallByPC();
  EXPECT_EQ((Lines{"ACCEPT", "START ||127.0.0.1|192.168.49.1||SILK"}), phone.Take());
  EXPECT_EQ(CFT_PC, logic->GetCallForwardingTarget());
  EXPECT_EQ(1, logic->IsAcceptedByPC());

  State(SCallInfo::CALL_STATE_OFFHOOK);
  EXPECT_EQ(Lines{}, phone.Take()) << "the phone was told already";
  EXPECT_EQ(1, logic->GetCallInfo()._callForwardFeature);
  EXPECT_EQ(0, logic->GetAudioEngineChannel());
  EXPECT_FALSE(logic->StartAudioEngine(L"192.168.49.1", L"127.0.0.1"));
  EXPECT_EQ(Lines{}, phone.Take());

  // The forwarded call ends: forwarding stops with it, so that the next call starts its own.
  State(SCallInfo::CALL_STATE_IDLE);
  EXPECT_EQ(Lines{"STOP"}, phone.Take());
  EXPECT_EQ(CFT_NONE, logic->GetCallForwardingTarget());
  EXPECT_EQ(0, logic->GetCallInfo()._callForwardFeature);
  EXPECT_EQ(0, logic->IsAcceptedByPC());
  logic->StopAudioEngine();
  EXPECT_EQ(Lines{}, phone.Take()) << "stopped already";
}

TEST_F(CallLogicTest, OlderPhonesTakeAcceptAndRejectAsCommandsAndNeverForward) {
  logic->SetCallForwardVersion(L"39");
  State(SCallInfo::CALL_STATE_RINGING);
  logic->AcceptCallByPC();
  EXPECT_EQ((Lines{"IDC ACTION|ACCEPT", "SURVEY"}), phone.Take());
  EXPECT_EQ(CFT_PC, logic->GetCallForwardingTarget());
  State(SCallInfo::CALL_STATE_OFFHOOK);
  EXPECT_EQ(Lines{}, phone.Take());
  EXPECT_EQ(-1, logic->GetAudioEngineChannel());

  logic->RejectCallByPC();
  EXPECT_EQ((Lines{"IDC ACTION|REJECT", "USAGE Vexa55 PC -1"}), phone.Take());
}

TEST_F(CallLogicTest, RejectOnANewPhoneGoesOnTheMainChannelAndKeepsTheTarget) {
  State(SCallInfo::CALL_STATE_RINGING);
  logic->RejectCallByPC();
  EXPECT_EQ((Lines{"REJECT", "USAGE Vexa55 PC -1"}), phone.Take());
  EXPECT_EQ(CFT_DEVICE, logic->GetCallForwardingTarget());
}

TEST_F(CallLogicTest, ACallPlacedFromThePhoneIsForwardedOnlyWhileThePhoneScreenIsWorkedIn) {
  EnvironVar::CreateSettingRegistryKey();
  EnvironVar::SetMyIp(L"192.168.49.20");
  const struct {
    int pssStatus, sinkState;
    bool wifi;
    Lines sent;
  } cases[] = {
      {2, 0, false, {"START ||127.0.0.1|192.168.49.1||SILK", "USAGE Vexa06 Popup -1"}},
      {2, 0, true, {"START ||192.168.49.20|192.168.49.1||SILK", "USAGE Vexa06 Popup -1"}},
      {0, 0, false, {}},
      {2, SCallLogic::kSinkStateWorkSource, false, {}},
      {2, SCallLogic::kSinkStateSymmetricWork, false, {}},
  };
  for (const auto& c : cases) {
    SetUp();
    phone.pssStatus = c.pssStatus;
    phone.sinkState = c.sinkState;
    phone.wifi = c.wifi;
    State(SCallInfo::CALL_STATE_OFFHOOK);
    EXPECT_EQ(c.sent, phone.Take()) << c.pssStatus << " " << c.sinkState << " " << c.wifi;
    EXPECT_EQ(c.sent.empty() ? CFT_NONE : CFT_PC, logic->GetCallForwardingTarget());
    State(SCallInfo::CALL_STATE_IDLE);
    EXPECT_EQ(c.sent.empty() ? Lines{} : Lines{"STOP"}, phone.Take());
  }
}

TEST_F(CallLogicTest, WithoutTheDeviceNothingIsSentAndTheTargetStays) {
  logic->SetDeviceLink(nullptr);
  State(SCallInfo::CALL_STATE_RINGING);
  logic->AcceptCallByPC();
  logic->RejectCallByPC();
  State(SCallInfo::CALL_STATE_OFFHOOK);
  EXPECT_EQ(Lines{"USAGE Vexa55 PC -1"}, phone.Take());
  EXPECT_EQ(CFT_DEVICE, logic->GetCallForwardingTarget());
  EXPECT_EQ(0, logic->IsAcceptedByPC());
}

TEST_F(CallLogicTest, StoppingAnEngineThatNeverRanSendsNothing) {
  logic->StopAudioEngine();
  State(SCallInfo::CALL_STATE_OFFHOOK);  // off hook, not forwarded: the channel is -1
  logic->StopAudioEngine();
  EXPECT_EQ(Lines{}, phone.Take());
}

TEST_F(CallLogicTest, TheCallersPictureIsDownloadedKeptAndDeletedWithTheCall) {
  kelda_test::UnsetProxies();
  kelda_test::HttpPeer server;
  ASSERT_NE(0, server.Port());
  server.SetRoutes(
      R"({"/a/b/photo.png": {"body_hex": "89504e470d0a1a0a0102"}, "/gone.png": {"status": 404}})");
  const fs::path avatar = Narrow(SUtil::GetUserTempFolder(L"Avatar"));

  State(SCallInfo::CALL_STATE_RINGING);
  const CString path = logic->OnCallerImageUrl(CString(server.BaseW().c_str()) + L"/a/b/photo.png?size=96");
  EXPECT_EQ((avatar / "photo.jpg").string(), Narrow(path));
  std::ifstream in(Narrow(path), std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  EXPECT_EQ(std::string("\x89PNG\r\n\x1a\n\x01\x02", 10), bytes.str());
  EXPECT_EQ(bytes.str(), logic->GetCallInfo()._callerImageBytes);
  EXPECT_EQ(1, phone.imageEvents);
  EXPECT_EQ(Narrow(path), Narrow(logic->GetIncomingCallerPhotoPath()));
  EXPECT_EQ(Narrow(path), Narrow(logic->GetCallInfo()._incomingCallerPhotoPath));
  ASSERT_EQ(1u, server.Requests().size());
  EXPECT_EQ(0u, server.Requests()[0].rfind("GET /a/b/photo.png HTTP/1.1\r\n", 0)) << "the query is cut";

  State(SCallInfo::CALL_STATE_IDLE);
  EXPECT_FALSE(fs::exists(Narrow(path)));
  EXPECT_TRUE(logic->GetIncomingCallerPhotoPath().IsEmpty());

  // Nothing to show: no file and no event.
  EXPECT_TRUE(logic->OnCallerImageUrl(CString(server.BaseW().c_str()) + L"/gone.png").IsEmpty());
  EXPECT_TRUE(logic->OnCallerImageUrl(L"").IsEmpty());
  EXPECT_TRUE(
      logic->OnCallerImageUrl(CString(L"http://127.0.0.1:1/") + CString(L'a', SCallInfo::kMaxUrlLength))
          .IsEmpty());
  EXPECT_EQ(1, phone.imageEvents);
  EXPECT_FALSE(fs::exists(avatar / "gone.jpg"));
  EXPECT_EQ(2u, server.Requests().size()) << "neither the empty nor the long URL is fetched";
}

TEST_F(CallLogicTest, APictureCutShortLeavesNothing) {
  kelda_test::UnsetProxies();
  kelda_test::HttpPeer server;
  ASSERT_NE(0, server.Port());
  server.SetRoutes(R"({"/p.png": {"size": 10000, "cut": 3000}})");
  EXPECT_TRUE(logic->OnCallerImageUrl(CString(server.BaseW().c_str()) + L"/p.png").IsEmpty());
  EXPECT_FALSE(fs::exists(Narrow(SUtil::GetUserTempFolder(L"Avatar")) + "/p.jpg"));
  EXPECT_EQ(0, phone.imageEvents);
}

}  // namespace
