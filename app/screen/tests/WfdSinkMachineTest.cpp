// The sink's exchange on its own: phone messages in, the sink's messages and events out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/screen/sink/RtspMessage.h"
#include "app/screen/sink/WfdSinkMachine.h"
#include "corvex/SUtil.h"

using namespace MorvaneKeldaMain;

namespace {

class RecordingHost : public IWfdSinkHost {
 public:
  bool SendRtspText(const std::string& text) override {
    if (failSends) return false;
    sent.push_back(text);
    return true;
  }
  void ConnectUIBC(const UibcCapabilityInfo& info) override {
    events.push_back("UIBC " + std::to_string(info.uibcPort) + " " + std::to_string(info.uibcEnabled) + " " +
                     info.inputCategoryList + "|" + info.genericCapList + "|" + info.hidcCapList);
  }
  void SetupResponseReceived(const WfdSessionInfo& info) override {
    events.push_back("SETUP " + std::to_string(info.videoWidth) + "x" + std::to_string(info.videoHeight) +
                     " " + std::to_string(info.uibcPort) + " " + std::to_string(info.reserved));
  }
  void StartReceivers(const WfdStreamStart& start) override {
    events.push_back("START " + start.scrambleKey + " " + (start.useScramble ? "1" : "0"));
  }
  void TearDownReceived() override { events.push_back("TEARDOWN"); }
  void ControlAnswered(int cseq) override { events.push_back("ANSWER " + std::to_string(cseq)); }

  std::vector<std::string> sent;
  std::vector<std::string> events;
  bool failSends = false;
};

std::string Request(const std::string& method, int cseq, const std::string& body = "",
                    const std::string& headers = "") {
  std::string text =
      method + " rtsp://localhost/wfd1.0 RTSP/1.0\r\nCSeq: " + std::to_string(cseq) + "\r\n" + headers;
  if (!body.empty())
    text += "Content-Type: text/parameters\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
  return text + "\r\n" + body;
}

std::string Ok(int cseq, const std::string& headers = "") {
  return "RTSP/1.0 200 OK\r\nCSeq: " + std::to_string(cseq) + "\r\n" + headers + "\r\n";
}

const char kUrl[] = "rtsp://192.168.49.1/wfd1.0/streamid=0";

std::string Formats(const std::string& extra = "",
                    const std::string& videoMasks = "00000080 00000000 00000000",
                    const std::string& uibc =
                        "input_category_list=GENERIC;generic_cap_list=Mouse, SingleTouch;"
                        "hidc_cap_list=none;port=7239") {
  return "wfd_audio_codecs: AAC 00000001 00\r\n"
         "wfd_video_formats: 00 00 02 04 " +
         videoMasks +
         " 00 0000 0000 00 none none\r\n"
         "wfd_presentation_url: " +
         std::string(kUrl) +
         " none\r\n"
         "wfd_client_rtp_ports: RTP/AVP/UDP;unicast 1028 0 mode=play\r\n"
         "wfd_uibc_capability: " +
         uibc + "\r\n" + extra;
}

const std::string kM1 = "OPTIONS * RTSP/1.0\r\nCSeq: 1\r\nRequire: org.wfa.wfd1.0\r\n\r\n";
const std::string kM1Answer =
    "RTSP/1.0 200 OK\r\nCSeq: 1\r\nDate: Fri Jan  2 16:19:00 1970\r\n"
    "Public: org.wfa.wfd1.0, GET_PARAMETER, SET_PARAMETER\r\n\r\n";
const std::string kM2 =
    "OPTIONS rtsp://192.168.49.1:7236 RTSP/1.0\r\nCSeq: 2\r\nUser-Agent: WYQ-WDH/VND-DAREF\r\n\r\n";
const std::string kM3 = Request("GET_PARAMETER", 2, "wfd_video_formats\r\nwfd_audio_codecs\r\n");
const std::string kM3Body =
    "wfd_audio_codecs: LPCM 00000003 00, AAC 0000000F 00\r\n"
    "wfd_video_formats: 02 00 02 04 0001DEFF 157C7FFF 00000FFF 00 0000 0000 07 none none\r\n"
    "wfd_client_rtp_ports: RTP/AVP/UDP;unicast 18000 0 mode=play\r\n"
    "wfd_uibc_capability: input_category_list=GENERIC;generic_cap_list=Keyboard, "
    "SingleTouch;hidc_cap_list=none;"
    "port=5000\r\n\r\n";
const std::string kM3Answer =
    "RTSP/1.0 200 OK\r\nCSeq: 2\r\nContent-Type: text/parameters\r\nContent-Length: " +
    std::to_string(kM3Body.size()) + "\r\n\r\n" + kM3Body;
const std::string kSetup = std::string("SETUP ") + kUrl +
                           " RTSP/1.0\r\nCSeq: 5\r\nUser-Agent: WYQ-WDH/VND-DAREF\r\n"
                           "Transport: RTP/AVP;unicast;client_port=18000-18001\r\n\r\n";
const std::string kSetupAnswer =
    Ok(5, "Session: 12345678;timeout=30\r\nTransport: RTP/AVP/UDP;unicast;client_port=18000-18001\r\n");
const std::string kPlay =
    std::string("PLAY ") + kUrl +
    " RTSP/1.0\r\nCSeq: 6\r\nUser-Agent: WYQ-WDH/VND-DAREF\r\nSession: 12345678\r\n\r\n";

class SinkMachine : public ::testing::Test {
 protected:
  SinkMachine() : machine(host, Config()) {}
  static WfdSinkConfig Config() {
    WfdSinkConfig config;
    config.sourceAddress = "192.168.49.1";
    config.rtspPort = 7236;
    config.frameRateControl = 7;
    return config;
  }
  void Feed(const std::string& bytes) { ASSERT_TRUE(machine.Feed(bytes.data(), bytes.size())); }
  // The phone's side up to the stream, one message at a time.
  void RunToStreaming(const std::string& formatsExtra = "wfd_uibc_setting: enable\r\n") {
    Feed(kM1);
    Feed(Ok(2));
    Feed(kM3);
    Feed(Request("SET_PARAMETER", 3, Formats(formatsExtra)));
    Feed(Request("SET_PARAMETER", 4, "wfd_trigger_method: SETUP\r\n"));
    Feed(kSetupAnswer);
  }

  RecordingHost host;
  WfdSinkMachine machine;
};

// Every phone message of a session, the sink's answers to it, and the state it leaves.
TEST_F(SinkMachine, AnswersTheWholeExchangeByteForByte) {
  struct Step {
    std::string phone;
    std::vector<std::string> sink;
    int state;
  };
  const std::vector<Step> steps = {
      {kM1, {kM1Answer, kM2}, WFD_STATE_OPTIONS_SENT},
      {Ok(2), {}, WFD_STATE_OPTIONS_ANSWERED},
      {kM3, {kM3Answer}, WFD_STATE_CAPABILITIES_SENT},
      {Request("SET_PARAMETER", 3, Formats("wfd_uibc_setting: enable\r\n")),
       {Ok(3)},
       WFD_STATE_FORMATS_ACCEPTED},
      {Request("SET_PARAMETER", 4, "wfd_trigger_method: SETUP\r\n"), {Ok(4), kSetup}, WFD_STATE_SETUP_SENT},
      {kSetupAnswer, {kPlay}, WFD_STATE_STREAMING},
      {Ok(6, "Range: npt=now-\r\n"), {}, WFD_STATE_STREAMING},
      {Request("GET_PARAMETER", 7, "", "Session: 12345678\r\n"), {Ok(7)}, WFD_STATE_STREAMING},
      {Request("SET_PARAMETER", 8, "wfd_trigger_method: TEARDOWN\r\n", "Session: 12345678\r\n"),
       {Ok(8)},
       WFD_STATE_STREAMING},
  };
  for (const Step& step : steps) {
    host.sent.clear();
    Feed(step.phone);
    EXPECT_EQ(host.sent, step.sink) << step.phone;
    EXPECT_EQ(machine.State(), step.state) << step.phone;
  }
  EXPECT_EQ(host.events, (std::vector<std::string>{
                             "UIBC 7239 1 GENERIC|Mouse, SingleTouch|none",
                             "SETUP 1920x1080 7239 0",
                             "START  0",
                             "TEARDOWN",
                         }));
  EXPECT_EQ(machine.TeardownRequest(), std::string("TEARDOWN ") + kUrl +
                                           " RTSP/1.0\r\nCSeq: 100\r\nUser-Agent: WYQ-WDH/VND-DAREF\r\n"
                                           "Session: 12345678\r\n\r\n");
}

// However the bytes are cut into blocks, the sink sends the same messages in the same order.
TEST_F(SinkMachine, TakesMessagesOutOfAnyCutOfTheStream) {
  const std::string stream = kM1 + Ok(2) + kM3 + Request("SET_PARAMETER", 3, Formats()) +
                             Request("SET_PARAMETER", 4, "wfd_trigger_method: SETUP\r\n") + kSetupAnswer;
  const std::vector<std::string> expected = {kM1Answer, kM2, kM3Answer, Ok(3), Ok(4), kSetup, kPlay};
  for (size_t cut = 0; cut <= stream.size(); ++cut) {
    RecordingHost h;
    WfdSinkMachine m(h, Config());
    ASSERT_TRUE(m.Feed(stream.data(), cut));
    ASSERT_TRUE(m.Feed(stream.data() + cut, stream.size() - cut));
    ASSERT_EQ(h.sent, expected) << "cut at " << cut;
  }
  RecordingHost h;
  WfdSinkMachine m(h, Config());
  for (char c : stream) ASSERT_TRUE(m.Feed(&c, 1));
  EXPECT_EQ(h.sent, expected);
}

TEST_F(SinkMachine, EveryMessageItWritesParsesBackToTheSameBytes) {
  RunToStreaming();
  Feed(Request("GET_PARAMETER", 7, "", "Session: 12345678\r\n"));
  std::vector<std::string> written = host.sent;
  written.push_back(machine.PauseRequest());
  written.push_back(machine.PlayRequest());
  written.push_back(machine.TeardownRequest());
  ASSERT_EQ(written.size(), 11u);
  for (const std::string& text : written) {
    const std::optional<RtspMessage> parsed = RtspMessage::Parse(text);
    ASSERT_TRUE(parsed) << text;
    EXPECT_EQ(parsed->ToString(), text);
  }
}

TEST_F(SinkMachine, KeepAliveGetsTheBareAnswerAndKeepsTheState) {
  Feed(kM1);
  Feed(Ok(2));
  host.sent.clear();
  Feed(Request("GET_PARAMETER", 9, "", "Session: 1\r\n"));
  EXPECT_EQ(host.sent, std::vector<std::string>{Ok(9)});
  EXPECT_EQ(machine.State(), WFD_STATE_OPTIONS_ANSWERED);
}

TEST_F(SinkMachine, FormatsWithoutUibcPortGetNoAnswer) {
  Feed(kM1);
  Feed(Ok(2));
  Feed(kM3);
  host.sent.clear();
  Feed(Request("SET_PARAMETER", 3, Formats("", "00000080 00000000 00000000", "input_category_list=GENERIC")));
  EXPECT_TRUE(host.sent.empty());
  EXPECT_EQ(machine.State(), WFD_STATE_CAPABILITIES_SENT);
  // The phone's next message is handled as usual.
  Feed(Request("SET_PARAMETER", 4, Formats()));
  EXPECT_EQ(host.sent, std::vector<std::string>{Ok(4)});
  EXPECT_EQ(machine.UibcPort(), 7239);
}

TEST_F(SinkMachine, ScrambleFlagFollowsTheParameterInAnyCase) {
  const struct {
    const char* parameter;
    int flag;
  } cases[] = {
      {"wfd_wyq_scramble: enable\r\n", 1},
      {"wfd_wyq_scramble: ENABLE\r\n", 1},
      {"WFD_WYQ_SCRAMBLE: Enable\r\n", 1},
      {"wfd_wyq_scramble: disable\r\n", 0},
      {"wfd_wyq_scramble: enabled\r\n", 0},
      {"wfd_wyq_scramble:\r\n", 0},
      {"", 0},
  };
  SUtil::StoreSessionKey(std::string("\x01\xab\x10", 3));
  for (const auto& c : cases) {
    RecordingHost h;
    WfdSinkMachine m(h, Config());
    SUtil::_gUseScramble = 1 - c.flag;
    const std::string stream = Request("SET_PARAMETER", 3, Formats(c.parameter)) +
                               Request("SET_PARAMETER", 4, "wfd_trigger_method: SETUP\r\n") + kSetupAnswer;
    ASSERT_TRUE(m.Feed(stream.data(), stream.size()));
    EXPECT_EQ(SUtil::_gUseScramble, c.flag) << c.parameter;
    ASSERT_EQ(h.events.size(), 3u) << c.parameter;
    EXPECT_EQ(h.events[2], std::string("START 01AB10 ") + (c.flag ? "1" : "0")) << c.parameter;
  }
  SUtil::ClearSessionKey();
}

TEST_F(SinkMachine, VideoSizeComesFromTheChosenFormat) {
  const struct {
    const char* masks;  // CEA VESA HH
    int width, height;
  } cases[] = {
      {"00000080 00000000 00000000", 1920, 1080},  // CEA bit 7
      {"00000001 00000000 00000000", 640, 480},    // CEA bit 0
      {"00010000 00000000 00000000", 1920, 1080},  // CEA bit 16, the last row
      {"00000000 00000000 00000200", 960, 540},    // HH bit 9
      {"00000080 00000000 00000004", 854, 480},    // HH before CEA
      {"00000080 20000000 00000000", 1920, 1200},  // VESA bit 29 before CEA
      {"00000000 00000000 00000000", 0, 0},        // no bit
      {"000000C0 00000000 00000000", 0, 0},        // two bits
      {"00020000 00000000 00000000", 0, 0},        // a row CEA does not have
      {"0000ZZ80 00000000 00000000", 0, 0},        // not hexadecimal
  };
  for (const auto& c : cases) {
    RecordingHost h;
    WfdSinkMachine m(h, Config());
    const std::string m4 = Request("SET_PARAMETER", 3, Formats("", c.masks));
    ASSERT_TRUE(m.Feed(m4.data(), m4.size()));
    EXPECT_EQ(m.VideoWidth(), c.width) << c.masks;
    EXPECT_EQ(m.VideoHeight(), c.height) << c.masks;
    EXPECT_EQ(h.sent, std::vector<std::string>{Ok(3)}) << c.masks;
  }
}

TEST_F(SinkMachine, SessionIdIsCutAtTheSemicolonAndSetupActsOnce) {
  RunToStreaming();
  EXPECT_EQ(machine.SessionId(), "12345678");
  EXPECT_NE(machine.PauseRequest().find("\r\nSession: 12345678\r\n"), std::string::npos);
  EXPECT_NE(machine.PauseRequest().find("\r\nCSeq: 102\r\n"), std::string::npos);
  const size_t events = host.events.size();
  host.sent.clear();
  Feed(kSetupAnswer);
  EXPECT_TRUE(host.sent.empty());
  EXPECT_EQ(host.events.size(), events);
}

TEST_F(SinkMachine, ControlAnswersAreKnownByTheirCSeq) {
  RunToStreaming();
  host.events.clear();
  Feed(Ok(101, "Range: npt=now-\r\n"));
  Feed(Ok(101));  // a PLAY answer without a range is not one
  Feed(Ok(102));
  Feed(Ok(100));  // nor a TEARDOWN answer without "Connection: close"
  Feed(Ok(100, "Connection: close\r\n"));
  Feed("RTSP/1.0 454 Session Not Found\r\nCSeq: 102\r\n\r\n");
  EXPECT_EQ(host.events, (std::vector<std::string>{"ANSWER 101", "ANSWER 102", "ANSWER 100"}));
}

TEST_F(SinkMachine, InputSwitchDuringTheSessionReachesTheOwnerWithOneAnswer) {
  RunToStreaming("");
  host.events.clear();
  host.sent.clear();
  Feed(Request("SET_PARAMETER", 9, "wfd_uibc_setting: disable\r\nwfd_trigger_method: PAUSE\r\n"));
  EXPECT_EQ(host.events, std::vector<std::string>{"UIBC 7239 0 GENERIC|Mouse, SingleTouch|none"});
  EXPECT_EQ(host.sent, std::vector<std::string>{Ok(9)});
}

TEST_F(SinkMachine, FailedSendLeavesTheStateAsItWas) {
  host.failSends = true;
  Feed(kM1);
  EXPECT_EQ(machine.State(), WFD_STATE_CONNECTED);
  host.failSends = false;
  Feed(kM1);
  EXPECT_EQ(host.sent, (std::vector<std::string>{kM1Answer, kM2}));
  EXPECT_EQ(machine.State(), WFD_STATE_OPTIONS_SENT);
}

TEST_F(SinkMachine, StrayBytesAndMessagesWithoutCSeqAreDropped) {
  const std::string garbage = std::string("\x00\xff\x10garbage\r\nRTSP/1.0\r\n", 22) +
                              "OPTIONS * RTSP/1.0\r\nRequire: org.wfa.wfd1.0\r\n\r\n"  // no CSeq
                              "rtsp 200\r\n" +
                              kM1;
  Feed(garbage);
  EXPECT_EQ(host.sent, (std::vector<std::string>{kM1Answer, kM2}));
  // A body announced and not yet complete is waited for, not cut at the next start line.
  host.sent.clear();
  const std::string m3 = Request("GET_PARAMETER", 2, "wfd_video_formats\r\nRTSP/1.0 200 OK\r\n");
  Feed(m3.substr(0, m3.size() - 3));
  EXPECT_TRUE(host.sent.empty());
  Feed(m3.substr(m3.size() - 3));
  EXPECT_EQ(host.sent.size(), 1u);
}

TEST_F(SinkMachine, TooManyBytesWithoutAMessageDropTheConnection) {
  const std::string noise(70 * 1024, 'x');
  EXPECT_FALSE(machine.Feed(noise.data(), noise.size()));
  const std::string endless = "OPTIONS * RTSP/1.0\r\nCSeq: 1\r\nX: " + std::string(70 * 1024, 'y');
  RecordingHost h;
  WfdSinkMachine m(h, Config());
  EXPECT_FALSE(m.Feed(endless.data(), endless.size()));
  const std::string huge = Request("SET_PARAMETER", 3, std::string(65 * 1024, 'z'));
  RecordingHost h2;
  WfdSinkMachine m2(h2, Config());
  EXPECT_FALSE(m2.Feed(huge.data(), huge.size()));
  EXPECT_TRUE(h2.sent.empty());
}

}  // namespace
