// What the device says on its main channel, checked by the simulated phone, which decrypts
// every frame with the session key it agreed: request ids, which messages travel in clear,
// what leaves without a session key, the stream size of the screen-sharing request, the SRTP
// key kept out of the log, and the delayed messages.
#include <gtest/gtest.h>

#include "app/link/VexaDevice.h"
#include "app/link/tests/DeviceTestSupport.h"
#include "app/messages/MainAuth.h"
#include "app/messages/MainMsgClipboardData.h"
#include "app/messages/MainMsgTerminalInfo.h"
#include "app/messages/MainState.h"
#include "corvex/EnvironVar.h"

namespace {

using namespace device_test;
using namespace MorvaneKeldaMain;

std::string Ids(int first, int last) {
  std::string out;
  for (int i = first; i <= last; ++i) out += (out.empty() ? "" : ",") + std::to_string(i);
  return out;
}

TEST(MainChannelSendersTest, RequestIdsRunFromOneToAThousandAndTheKeepAliveSharesThem) {
  PhoneChannel c;
  ASSERT_TRUE(c.Open(FastParameters(20000), ConnectionInfo::TYPE_USB, AUTH_STATE_AUTHENTICATED));
  for (int i = 0; i < 999; ++i) ASSERT_EQ(1, c.device->SendMainControlMessage_CallForwardStop()) << i;
  // A message that cannot write its text takes no id.
  MainMsgChangeKmsState broken(KIND_REQ);
  broken.kmsState = 7;
  EXPECT_EQ(0, c.device->MainControlChannelSendRequest(&broken));
  EXPECT_EQ(1, c.device->SendMainControlMessage_CallForwardStop());
  EXPECT_EQ("ids " + Ids(1, 1000), c.phone.Command("ids 1000", 60s));
  // The keep-alive's request follows on the same counter, and in clear.
  c.device->StartCheckConnect();
  const std::string check = c.Read();
  EXPECT_EQ(0u, check.rfind("clear 1 {\"TYPE\":\"REQ\",\"MSG\":\"CheckConnect\",\"PARAM\":{\"PcTime\":\"", 0)) << check;
  c.device->StopCheckConnect();
  EXPECT_EQ(1, c.device->SendMainControlMessage_CallForwardStop());
  EXPECT_EQ("enc 2 {\"TYPE\":\"REQ\",\"MSG\":\"CallForward\",\"PARAM\":{\"Action\":\"STOP\"}}", c.Read());
}

TEST(MainChannelSendersTest, OnlyAuthBeforeAuthenticationTravelsInClear) {
  struct Case {
    int authenticationState;
    bool authInClear;
  } cases[] = {
      {AUTH_STATE_RUNNING, true},
      {AUTH_STATE_NONE, true},
      {AUTH_STATE_AUTHENTICATED, false},
  };
  PhoneChannel c;
  ASSERT_TRUE(c.Open(FastParameters(20000), ConnectionInfo::TYPE_USB, AUTH_STATE_RUNNING));
  int id = 0;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.authenticationState);
    c.device->SetAuthenticationStateForTest(k.authenticationState);
    MainMsgAuth_01 seq1(KIND_AUTH);
    seq1.pcIdentity = L"A1B2";
    seq1.pcName = L"DESKTOP";
    seq1.connectionType = L"USB";
    ASSERT_EQ(1, c.device->MainControlChannelSendRequest(&seq1));
    const std::string seen = c.Read();
    const std::string prefix = std::string(k.authInClear ? "clear " : "enc ") + std::to_string(++id) + " ";
    EXPECT_EQ(0u, seen.rfind(prefix + "{\"TYPE\":\"AUTH\",\"MSG\":\"SEQ1\",\"PARAM\":{", 0)) << seen;
    EXPECT_NE(std::string::npos, seen.find("\"Name\":\"DESKTOP\"")) << seen;
    // TerminalInfo is never an AUTH message: always encrypted.
    MainMsgTerminalInfo terminalInfo(KIND_REQ);
    ASSERT_EQ(1, c.device->MainControlChannelSendRequest(&terminalInfo));
    const std::string info = c.Read();
    EXPECT_EQ(0u, info.rfind("enc " + std::to_string(++id) + " {\"TYPE\":\"REQ\",\"MSG\":\"TerminalInfo\"", 0)) << info;
  }
}

TEST(MainChannelSendersTest, WithoutASessionKeyOnlyAuthBeforeAuthenticationLeaves) {
  for (const int state : {AUTH_STATE_AUTHENTICATED, AUTH_STATE_NONE}) {
    SCOPED_TRACE(state);
    PhoneChannel c;
    ASSERT_TRUE(c.Open(FastParameters(20000), ConnectionInfo::TYPE_USB, state, /*keyed=*/false));
    DeviceLog log;
    EXPECT_EQ(0, c.device->SendMainControlMessage_CallForwardStop());
    EXPECT_EQ(0, c.device->SendMainControlMessage_NotifyMainFinishApp(L"BY_USER_USER_FINISH_BUTTON"));
    EXPECT_EQ(2u, log.Containing("Sessionkey is NOT ready").size());
    EXPECT_TRUE(log.Containing("_mainSocket::SendRequest").empty());
    MainMsgAuth_03 seq3(KIND_AUTH);
    seq3.pcVerified = true;
    // The first frame on the wire is the AUTH message, and it has the first id.
    EXPECT_EQ(state == AUTH_STATE_NONE ? 1 : 0, c.device->MainControlChannelSendRequest(&seq3));
    c.device->SetAuthenticationStateForTest(AUTH_STATE_NONE);
    ASSERT_EQ(1, c.device->MainControlChannelSendRequest(&seq3));
    const std::string seen = c.Read();
    EXPECT_EQ(0u, seen.rfind("clear 1 {\"TYPE\":\"AUTH\",\"MSG\":\"SEQ3\"", 0)) << seen;
    if (state == AUTH_STATE_NONE) {
      EXPECT_EQ(0u, c.Read().rfind("clear 2 ", 0));
    }
  }
}

TEST(MainChannelSendersTest, TheScreenRequestAsksUsbForFullHdAndWifiForTheSettings) {
  CreateSettingsKey();
  EnvironVar::SetWfdResolution(L"1280", L"720");
  ASSERT_EQ(CString(L"1280"), EnvironVar::GetWfdResolutionWidth());
  struct Case {
    int connectionType;
    const char* width;
    const char* height;
  } cases[] = {
      {ConnectionInfo::TYPE_USB, "1920", "1080"},
      {ConnectionInfo::TYPE_WIFI, "1280", "720"},
      {ConnectionInfo::TYPE_NONE, "1920", "1080"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.connectionType);
    PhoneChannel c;
    ASSERT_TRUE(c.Open(FastParameters(20000), k.connectionType, AUTH_STATE_AUTHENTICATED));
    c.device->SetPssStoppedFlag(1);
    DeviceLog log;
    EXPECT_EQ(1, c.device->SendMainControlMessage_RequestMainChangePssState());
    EXPECT_EQ(std::string("enc 1 {\"TYPE\":\"REQ\",\"MSG\":\"ChangePSSState\",\"PARAM\":{\"PSS_STATE\":\"1\",") +
                  "\"PSS_MODE\":\"0\",\"WfdResolutionWidth\":\"" + k.width + "\",\"WfdResolutionHeight\":\"" +
                  k.height + "\"}}",
              c.Read());
    EXPECT_EQ(PSS_CONNECTING, c.device->GetPssStatus());
    EXPECT_EQ(0, c.device->GetPssStoppedFlag());
    // The keep-alive pauses until the phone answers.
    EXPECT_EQ(1u, log.Containing("StopCheckConnect()").size());
    EXPECT_EQ("nothing", c.phone.Command("nothing 0.3"));
  }
}

TEST(MainChannelSendersTest, ARefusedSendUsesAnIdAndLeavesThePssStatus) {
  PhoneChannel c;
  ASSERT_TRUE(c.Open(FastParameters(20000), ConnectionInfo::TYPE_USB, AUTH_STATE_AUTHENTICATED));
  ASSERT_EQ(1, c.device->SendMainControlMessage_CallForwardStop());
  ASSERT_EQ(0u, c.Read().rfind("enc 1 ", 0));
  c.device->StopMainControl();
  EXPECT_EQ("eof", c.Read());
  DeviceLog log;
  EXPECT_EQ(0, c.device->SendMainControlMessage_RequestMainChangePssState());
  EXPECT_EQ(PSS_DISCONNECTED, c.device->GetPssStatus());
  EXPECT_EQ(1u, log.Containing("_mainSocket::SendRequest(bufSize=").size());
  EXPECT_TRUE(log.Containing("returns OK.").empty());
  // The phone comes back on the same port: the refused request had id 2.
  ASSERT_TRUE(c.Reopen(ConnectionInfo::TYPE_USB, AUTH_STATE_AUTHENTICATED));
  ASSERT_EQ(1, c.device->SendMainControlMessage_CallForwardStop());
  EXPECT_EQ(0u, c.Read().rfind("enc 3 ", 0));
}

TEST(MainChannelSendersTest, TheCallStartCarriesTheSrtpKeyWhichNoLogLineShows) {
  DeviceLog::ShowPrivateLines();
  PhoneChannel c;
  ASSERT_TRUE(c.Open(FastParameters(20000), ConnectionInfo::TYPE_USB, AUTH_STATE_AUTHENTICATED));
  DeviceLog log;
  const wchar_t kKey[] = L"c2VjcmV0LXNydHAta2V5";
  ASSERT_EQ(1, c.device->SendMainControlMessage_CallForwardStart(L"5004", L"5006", L"192.168.0.5", L"192.168.0.9",
                                                                 kKey, L"AMR-WB"));
  EXPECT_EQ("enc 1 {\"TYPE\":\"REQ\",\"MSG\":\"CallForward\",\"PARAM\":{\"Action\":\"START\",\"JSONObject\":{"
            "\"RecvPort\":\"5006\",\"Codec\":\"AMR-WB\",\"SrtpKey\":\"c2VjcmV0LXNydHAta2V5\","
            "\"SinkIp\":\"192.168.0.5\",\"SrcIp\":\"192.168.0.9\",\"SendPort\":\"5004\"}}}",
            c.Read());
  EXPECT_EQ(std::vector<std::string>{"Check Params [recvPort : 5006, sendPort : 5004, codec : AMR-WB, srtpKey : , "
                                     "sinkIp : 192.168.0.5, srcIp : 192.168.0.9]"},
            log.Containing("Check Params"));
  const std::vector<std::string> sent = log.Containing("Main Channel Message to send : ");
  ASSERT_EQ(1u, sent.size());
  EXPECT_NE(std::string::npos, sent[0].find("\"SrtpKey\":\"\"")) << sent[0];
  EXPECT_NE(std::string::npos, sent[0].find("\"SinkIp\":\"192.168.0.5\"")) << sent[0];
  EXPECT_TRUE(log.Containing("c2VjcmV0LXNydHAta2V5").empty());
}

TEST(MainChannelSendersTest, TheOtherSendersWriteTheirMessages) {
  PhoneChannel c;
  VexaDeviceParameters parameters = FastParameters(20000);
  // The call answers restart the keep-alive; its request must not come between two of these
  // on a slow machine.
  parameters.checkConnectDueMs = 600000;
  ASSERT_TRUE(c.Open(parameters, ConnectionInfo::TYPE_USB, AUTH_STATE_AUTHENTICATED));
  struct Case {
    std::function<int(VexaDevice&)> send;
    std::string seen;  // after "enc <id> "
  } cases[] = {
      {[](VexaDevice& d) { return d.SendMainControlMessage_NotifyMainFinishApp(); },
       R"({"TYPE":"NOTI","MSG":"FinishApp","PARAM":""})"},
      {[](VexaDevice& d) { return d.SendMainControlMessage_CallForwardAccept(); },
       R"({"TYPE":"REQ","MSG":"CallForward","PARAM":{"Action":"ACCEPT","JSONObject":{"Slot":"SLOT_1"}}})"},
      {[](VexaDevice& d) { return d.SendMainControlMessage_CallForwardReject(); },
       R"({"TYPE":"REQ","MSG":"CallForward","PARAM":{"Action":"REJECT","JSONObject":{"Slot":"SLOT_1"}}})"},
      {[](VexaDevice& d) { return d.SendMainControlMessage_MusicControl(L"PLAY"); },
       R"({"TYPE":"NOTI","MSG":"MusicMsgFromSink","PARAM":{"MusicSubMsg":"MusicControl","MusicParamInfo":"PLAY"}})"},
      {[](VexaDevice& d) { return d.SendMainControlMessage_SmsMessage(L"0101234", L"Grüße"); },
       R"({"TYPE":"NOTI","MSG":"DEVICE_LAUNCH_APP_EVENT","PARAM":{"NotiInfo":"1/&%0101234/&%Grüße"}})"},
      {[](VexaDevice& d) { return d.SendMainControlMessage_General(L"com.app.mail", L"key-7", L"extra"); },
       R"({"TYPE":"NOTI","MSG":"DEVICE_LAUNCH_APP_EVENT","PARAM":{"NotiInfo":"3/&%com.app.mail/&%key-7/&%extra"}})"},
      {[](VexaDevice& d) { return d.SendMainControlMessage_SendReplyNotification(L"com.app.chat", L"on my way", L"k0"); },
       R"({"TYPE":"NOTI","MSG":"DEVICE_LAUNCH_APP_EVENT","PARAM":{"NotiInfo":"19/&%com.app.chat/&%k0/&%on my way"}})"},
      // The sender's own file list replaces what the data would add; the plain text stays home.
      {[](VexaDevice& d) {
         return d.SendMainControlMessage_ClipboardData(MainMsgClipboardData::CONTENT_TEXT, L"hello", L"plain",
                                                       {L"/tmp/a.txt"}, 1);
       },
       R"({"TYPE":"NOTI","MSG":"Clipboard","PARAM":{"ClipboardType":"TXT","ClipboardUrl":["/tmp/a.txt"],"ClipboardData":"hello","ClipboardResult":"None","ClipboardPlainText":""}})"},
  };
  int id = 0;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.seen);
    ASSERT_EQ(1, k.send(*c.device));
    EXPECT_EQ("enc " + std::to_string(++id) + " " + k.seen, c.Read());
  }
}

TEST(MainChannelSendersTest, DelayedMessagesLeaveNewestFirstWhenTheTimerFires) {
  PhoneChannel c;
  VexaDeviceParameters parameters = FastParameters(20000);
  // Long enough that the three are queued before it fires, however slow the machine.
  parameters.delayedMessageDueMs = 3000;
  ASSERT_TRUE(c.Open(parameters, ConnectionInfo::TYPE_USB, AUTH_STATE_AUTHENTICATED));
  for (const wchar_t* reason : {L"first", L"second", L"third"}) {
    auto message = std::make_unique<MainMsgFinishApp>(KIND_NOTI);
    message->finishReason = reason;
    c.device->AddDelayedMessage(std::move(message));
  }
  EXPECT_EQ(R"(enc 1 {"TYPE":"NOTI","MSG":"FinishApp","PARAM":"third"})", c.Read());
  EXPECT_EQ(R"(enc 2 {"TYPE":"NOTI","MSG":"FinishApp","PARAM":"second"})", c.Read());
  EXPECT_EQ(R"(enc 3 {"TYPE":"NOTI","MSG":"FinishApp","PARAM":"first"})", c.Read());
}

}  // namespace

namespace {

using namespace device_test;

TEST(MainChannelSendersTest, LeavingTheOtherDeviceTellsThePhoneOnlyWhenTheUserChoseIt) {
  PhoneChannel c;
  ASSERT_TRUE(c.Open(FastParameters(20000), ConnectionInfo::TYPE_USB, AUTH_STATE_AUTHENTICATED));
  DeviceLog log;
  c.device->SetConnectedOtherDeviceWaitingFinish(false);
  EXPECT_EQ(1u, log.Containing("SetConnectedOtherDeviceWaitingFinish FALSE").size());
  c.device->SetConnectedOtherDeviceWaitingFinish(true);
  EXPECT_EQ(R"(enc 1 {"TYPE":"NOTI","MSG":"FinishApp","PARAM":"FINISH_APP_TO_CONNECT_OTHERDEVICE"})", c.Read());
  EXPECT_EQ("nothing", c.phone.Command("nothing 0.3"));
}

}  // namespace
