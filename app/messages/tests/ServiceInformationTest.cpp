#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "app/messages/ServiceInformation.h"
#include "app/messages/tests/MessageTestSupport.h"

using namespace MorvaneKelda;
using messages_test::DecodeCase;
using messages_test::EncodeText;
using messages_test::ExpectPythonAgrees;
using messages_test::LogCapture;
using messages_test::Parse;
using messages_test::RunDecodeCases;

namespace {

// A refused encode answers -1 and leaves the length as it was.
template <typename Message>
void ExpectRefused(Message& m, const std::vector<std::wstring>& log) {
  LogCapture capture;
  int length = 77;
  EXPECT_EQ(-1, m.Encode(nullptr, &length));
  EXPECT_EQ(77, length);
  EXPECT_EQ(log, capture.Texts());
}

// --- Display record -----------------------------------------------------------------------------

TEST(DisplayInfo, WritesResolutionThenOrientation) {
  const struct {
    int orientation;
    bool ok;
    const char* expected;
  } cases[] = {
      {2, true, R"({"Resolution":{"Width":1080,"Height":2220},"Orientation":"V"})"},
      {1, true, R"({"Resolution":{"Width":1080,"Height":2220},"Orientation":"H"})"},
      // A bad orientation leaves the half-written object to the caller.
      {0, false, R"({"Resolution":{"Width":1080,"Height":2220}})"},
      {3, false, R"({"Resolution":{"Width":1080,"Height":2220}})"},
  };
  for (const auto& c : cases) {
    LogCapture log;
    DisplayInfo d;
    d.width = 1080;
    d.height = 2220;
    d.orientation = c.orientation;
    json::Object o;
    EXPECT_EQ(c.ok, d.EncodeByObject(o));
    std::string text;
    ASSERT_TRUE(json::Write(o, text));
    EXPECT_EQ(c.expected, text);
    EXPECT_EQ(c.ok ? std::vector<std::wstring>{} : std::vector<std::wstring>{L"Invalid Orientation value."},
              log.Texts());
  }
}

TEST(DisplayInfo, Reads) {
  const struct {
    const char* json;
    bool ok;
    int width, height, orientation;
    std::vector<std::wstring> log;
  } cases[] = {
      {R"({"Resolution":{"Width":1080,"Height":2280},"Orientation":"V"})", true, 1080, 2280, 2, {}},
      {R"({"Orientation":"H","Other":[]})", true, 5, 6, 1, {}},
      {R"({"Resolution":{"Height":9,"Depth":1}})", true, 5, 9, 2, {}},
      {R"({"Resolution":{"Width":4294967297}})", true, 1, 6, 2, {}},
      {R"({"Orientation":"h"})", false, 5, 6, 3, {L"Invalid Orientation value."}},
      {R"({"Orientation":"VV"})", false, 5, 6, 3, {L"Invalid Orientation value."}},
      {R"({"Orientation":2})", false, 5, 6, 2, {L"Invalid Resolution type."}},
      {R"({"Resolution":[1,2]})", false, 5, 6, 2, {L"Invalid Resolution type."}},
      {R"({"Resolution":{"Width":"1"}})",
       false,
       5,
       6,
       2,
       {L"Invalid \"WIDTH\" type.", L"Decoding Resolution failed."}},
      {R"({"Resolution":{"Width":7,"Height":1.0}})",
       false,
       7,
       6,
       2,
       {L"Invalid \"HEIGHT\" type.", L"Decoding Resolution failed."}},
  };
  for (const auto& c : cases) {
    LogCapture log;
    DisplayInfo d;
    d.width = 5;
    d.height = 6;
    EXPECT_EQ(c.ok, d.DecodeByObject(Parse(c.json).GetObject())) << c.json;
    EXPECT_EQ(c.width, d.width) << c.json;
    EXPECT_EQ(c.height, d.height) << c.json;
    EXPECT_EQ(c.orientation, d.orientation) << c.json;
    EXPECT_EQ(c.log, log.Texts()) << c.json;
  }
}

// --- TerminalInfo -------------------------------------------------------------------------------

TEST(TerminalInfo, EncodesRequestsAndResponses) {
  const struct {
    int kind;
    std::vector<int> items;
    bool result;
    const wchar_t* model;
    const char* expected;
  } cases[] = {
      {KIND_REQ,
       {1, 2, 3, 5, 4},
       false,
       L"",
       R"({"TYPE":"REQ","MSG":"TerminalInfo","PARAM":["IMEI","IMSI","ModelName","MouseSpeed","Display"]})"},
      {KIND_REQ, {3, 9, 0}, false, L"", R"({"TYPE":"REQ","MSG":"TerminalInfo","PARAM":["ModelName","",""]})"},
      {KIND_RESP,
       {3},
       true,
       L"SM-F9\u00e9",
       "{\"TYPE\":\"RESP\",\"MSG\":\"TerminalInfo\",\"RESULT\":true,\"PARAM\":{\"ModelName\":\"SM-"
       "F9\xc3\xa9\"}}"},
      {KIND_RESP, {3}, true, L"", R"({"TYPE":"RESP","MSG":"TerminalInfo","RESULT":true,"PARAM":{}})"},
      {KIND_RESP,
       {5, 1, 2, 3, 4},
       true,
       L"M",
       R"({"TYPE":"RESP","MSG":"TerminalInfo","RESULT":true,"PARAM":{"IMEI":"35","IMSI":"45","ModelName":"M",)"
       R"("Resolution":{"Width":1080,"Height":2280},"Orientation":"V"}})"},
      {KIND_RESP,
       {1},
       false,
       L"",
       R"({"TYPE":"RESP","MSG":"TerminalInfo","RESULT":false,"REASON":{"CODE":503,"Message":"Service Unavailable"}})"},
  };
  std::vector<std::string> texts;
  for (const auto& c : cases) {
    MsgTerminalInfo m(c.kind);
    m.requestedItems = c.items;
    m.result = c.result;
    m.code = 503;
    m.reason = L"Service Unavailable";
    m.imei = L"35";
    m.imsi = L"45";
    m.modelName = c.model;
    m.display.width = 1080;
    m.display.height = 2280;
    texts.push_back(EncodeText(m));
    EXPECT_EQ(c.expected, texts.back());
  }
  ExpectPythonAgrees(texts);
}

TEST(TerminalInfo, RefusedEncodes) {
  MsgTerminalInfo empty(KIND_REQ);
  ExpectRefused(empty, {L"No information to request.", L"EncodeMessageReq() failed."});
  MsgTerminalInfo noti(KIND_NOTI);
  noti.requestedItems = {1};
  ExpectRefused(noti, {L"Invalid message type."});
  MsgTerminalInfo badDisplay(KIND_RESP);
  badDisplay.result = true;
  badDisplay.requestedItems = {4};
  badDisplay.display.orientation = 0;
  ExpectRefused(badDisplay,
                {L"Invalid Orientation value.", L"Encoding Display failed.", L"EncodeMessageResp() failed."});
}

TEST(TerminalInfo, DecodesResponses) {
  const std::vector<DecodeCase> cases = {
      {R"({"TYPE":"RESP","MSG":"TerminalInfo","RESULT":true,"PARAM":{"ModelName":"SM-X","MouseSpeed":{"SettingNum":7}}})",
       true,
       {}},
      {R"({"TYPE":"RESP","MSG":"TerminalInfo","PARAM":{"IMEI":"35","IMSI":"45","DeviceName":"\ud55c",)"
       R"("Display":{"Resolution":{"Width":1440,"Height":3040},"Orientation":"H"},)"
       R"("MouseSpeed":{"SettingNum":2,"SettingNum":1.25}}})",
       true,
       {}},
      {R"({"TYPE":"RESP","MSG":"TerminalInfo","RESULT":false,"REASON":{"CODE":503,"Message":"Service Unavailable"}})",
       true,
       {}},
      {R"({"PARAM":{"MouseSpeed":{"SettingNum":"7"}}})",
       false,
       {L"Invalid Message Tag", L"DecodeParam() failed."}},
      {R"({"PARAM":{"MouseSpeed":{"Speed":7}}})", false, {L"Invalid Message Tag", L"DecodeParam() failed."}},
      {R"({"PARAM":{"MouseSpeed":7}})", false, {L"Invalid Code type.(Type : 4)", L"DecodeParam() failed."}},
      {R"({"PARAM":{"Serial":"x"}})",
       false,
       {L"Invalid Object Tag.(Tag : Serial)", L"DecodeParam() failed."}},
      {R"({"PARAM":{"IMEI":35}})", false, {L"Invalid Code type.(Type : 4)", L"DecodeParam() failed."}},
      {R"({"PARAM":{"Display":"1080x2280"}})",
       false,
       {L"Invalid Code type.(Type : 2)", L"DecodeParam() failed."}},
      {R"({"PARAM":{"Display":{"Orientation":"v"}}})",
       false,
       {L"Invalid Orientation value.", L"DecodeParam() failed."}},
      // A request's array is not decodable.
      {R"({"TYPE":"REQ","PARAM":["IMEI"]})",
       false,
       {L"Invalid JSON type.(type : 1)", L"DecodeParam() failed."}},
      {R"({"TYPE":"NOTI"})", false, {L"Invalid JSON tag(Tag : TYPE)"}},
      {R"({"MSG":"TerminalInfo","Extra":1})", true, {L"Invalid message tag : Extra"}},
      {R"("TerminalInfo")", false, {L"Invalid JSON type(Tag : TerminalInfo)"}},
  };
  RunDecodeCases(
      cases, [] { return MsgTerminalInfo(4); },
      [](size_t i, const MsgTerminalInfo& m) {
        switch (i) {
          case 0:
            EXPECT_EQ(CString(L"SM-X"), m.modelName);
            EXPECT_EQ(7.0, m.mouseSpeed);
            EXPECT_TRUE(m.result);
            EXPECT_EQ(KIND_RESP, m.kind);
            break;
          case 1:
            EXPECT_EQ(CString(L"35"), m.imei);
            EXPECT_EQ(CString(L"45"), m.imsi);
            EXPECT_EQ(CString(L"\ud55c"), m.deviceName);
            EXPECT_EQ(1440, m.display.width);
            EXPECT_EQ(3040, m.display.height);
            EXPECT_EQ(1, m.display.orientation);
            EXPECT_EQ(1.25, m.mouseSpeed);
            EXPECT_FALSE(m.result);
            break;
          case 2:
            EXPECT_FALSE(m.result);
            EXPECT_EQ(503, m.code);
            EXPECT_EQ(CString(L"Service Unavailable"), m.reason);
            break;
          case 9:
            EXPECT_EQ(3, m.display.orientation);
            break;
          default:
            break;
        }
      });
}

// --- DisplayChanged and MouseSpeed ----------------------------------------------------------------

TEST(DisplayChanged, Decodes) {
  const std::vector<DecodeCase> cases = {
      {R"({"TYPE":"NOTI","MSG":"DisplayChanged","PARAM":{"Display":{"Resolution":{"Width":1080,"Height":2280},"Orientation":"V"}}})",
       true,
       {}},
      {R"({"PARAM":{"Display":{"Orientation":"h"}}})",
       false,
       {L"Invalid Orientation value.", L"Display DecodeByObject failed.", L"DecodeParam() failed."}},
      // The form the class's own encoder writes is read as nothing.
      {R"({"TYPE":"NOTI","MSG":"DisplayChanged","PARAM":{"Resolution":{"Width":1,"Height":2},"Orientation":"H"}})",
       true,
       {}},
      {R"({"PARAM":{"Display":"V"}})", true, {}},
      {R"({"TYPE":"RESP","MSG":"DisplayChanged","RESULT":false,"REASON":{"CODE":1,"Message":"m"}})",
       true,
       {}},
      {R"({"TYPE":"REQ"})", true, {}},
      {R"({"TYPE":"AUTH"})", false, {L"Invalid JSON tag(Tag : TYPE)"}},
      {R"({"MSG":"MouseSpeed"})", false, {L"Invalid JSON tag(Tag : MSG)"}},
      {R"({"PARAM":[]})", false, {L"Invalid JSON type(Tag : PARAM)", L"DecodeParam() failed."}},
      {R"({"REASON":[]})", false, {L"Invalid JSON type.(type : 1)", L"DecodeReason() failed."}},
      {R"({"Extra":true})", true, {L"Invalid message tag : Extra"}},
  };
  RunDecodeCases(
      cases, [] { return MsgDisplayChanged(); },
      [](size_t i, const MsgDisplayChanged& m) {
        if (i == 0) {
          EXPECT_EQ(1080, m.display.width);
          EXPECT_EQ(2280, m.display.height);
          EXPECT_EQ(2, m.display.orientation);
        }
        if (i == 1) {
          EXPECT_EQ(3, m.display.orientation);
        }
        if (i == 2 || i == 3) {
          EXPECT_EQ(0, m.display.width);
          EXPECT_EQ(0, m.display.height);
          EXPECT_EQ(2, m.display.orientation);
        }
        if (i == 4) {
          EXPECT_EQ(KIND_RESP, m.kind);
        }
      });
}

TEST(DisplayChanged, Encodes) {
  std::vector<std::string> texts;
  for (int kind : {KIND_REQ, KIND_NOTI}) {
    MsgDisplayChanged m(kind);
    m.display.width = 720;
    m.display.height = 1280;
    m.display.orientation = 1;
    texts.push_back(EncodeText(m));
    EXPECT_EQ(
        std::string("{\"TYPE\":\"") + (kind == KIND_REQ ? "REQ" : "NOTI") +
            R"(","MSG":"DisplayChanged","PARAM":{"Resolution":{"Width":720,"Height":1280},"Orientation":"H"}})",
        texts.back());
  }
  ExpectPythonAgrees(texts);
  MsgDisplayChanged resp(KIND_RESP);
  ExpectRefused(resp, {L"EncodeMessageResp() failed."});
  MsgDisplayChanged bad(KIND_NOTI);
  bad.display.orientation = 3;
  ExpectRefused(
      bad, {L"Invalid Orientation value.", L"Encode DisplayInfo failed.", L"EncodeMessageNoti() failed."});
  MsgDisplayChanged auth(KIND_AUTH);
  ExpectRefused(auth, {L"Invalid message type."});
}

TEST(MouseSpeed, Decodes) {
  const std::vector<DecodeCase> cases = {
      {R"({"TYPE":"NOTI","MSG":"MouseSpeed","PARAM":{"SettingNum":10}})", true, {}},
      {R"({"PARAM":{"SettingNum":1.5}})", true, {}},
      {R"({"PARAM":{"SettingNum":4294967306}})", true, {}},
      {R"({"PARAM":{}})", true, {}},
      {R"({"PARAM":{"SettingNum":"10"}})", false, {L"Invalid Message Tag", L"DecodeParam() failed."}},
      {R"({"PARAM":{"SettingNum":3,"Other":1}})", false, {L"Invalid Message Tag", L"DecodeParam() failed."}},
      {R"({"TYPE":"REQ"})", false, {L"Invalid JSON tag(Tag : TYPE)"}},
      {R"({"TYPE":"RESP"})", false, {L"Invalid JSON tag(Tag : TYPE)"}},
      {R"({"PARAM":5})", false, {L"Invalid JSON type(Tag : PARAM)", L"DecodeParam() failed."}},
      {R"({"More":1})", true, {L"Invalid message tag : More"}},
  };
  const double expected[] = {10.0, 1.5, 10.0, 0.0, 0.0, 3.0, 0.0, 0.0, 0.0, 0.0};
  RunDecodeCases(
      cases, [] { return MsgMouseSpeed(); },
      [&](size_t i, const MsgMouseSpeed& m) { EXPECT_EQ(expected[i], m.settingNum) << i; });
}

TEST(MouseSpeed, Encodes) {
  std::vector<std::string> texts;
  const struct {
    int kind;
    const char* expected;
  } cases[] = {
      {KIND_NOTI, R"({"TYPE":"NOTI","MSG":"MouseSpeed","PARAM":{"SettingNum":2.5}})"},
      {KIND_REQ, R"({"TYPE":"REQ","MSG":"MouseSpeed"})"},
      {KIND_RESP, R"({"TYPE":"RESP","MSG":"MouseSpeed"})"},
  };
  for (const auto& c : cases) {
    LogCapture log;
    MsgMouseSpeed m(c.kind);
    m.settingNum = 2.5;
    texts.push_back(EncodeText(m));
    EXPECT_EQ(c.expected, texts.back());
    // The size query only: success writes no line.
    EXPECT_EQ(1u, log.Texts().size());
  }
  ExpectPythonAgrees(texts);
  MsgMouseSpeed nan(KIND_NOTI);
  nan.settingNum = std::nan("");
  ExpectRefused(nan, {L"Invalid JSON value."});
}

// --- FeatureList and the counts -------------------------------------------------------------------

TEST(FeatureList, RequestIsAlwaysTheSameThreeMembers) {
  MsgFeatureList m;
  m.version = L"2.0";
  m.featureNames = {L"A", L"B"};
  LogCapture log;
  service_protocol_log::SetPrivateLogAvailableForTest(true);
  const std::string text = EncodeText(m);
  service_protocol_log::SetPrivateLogAvailableForTest(false);
  EXPECT_EQ(R"({"TYPE":"REQ","MSG":"FeatureList","PARAM":"KMS_FT_SUPPORTED"})", text);
  EXPECT_EQ((std::vector<std::wstring>{
                L"Invalid message length(MSGLEN : 61, BUFLEN : 0)",
                L"Send KMS message(MSGLEN : 61, BUFLEN : 62, Message : " + win::Utf8ToWide(text) + L")"}),
            log.Texts());
  ExpectPythonAgrees({text});
  m.kind = KIND_RESP;
  ExpectRefused(m, {L"Invalid message type."});
}

TEST(FeatureList, DecodesAnswers) {
  const std::vector<DecodeCase> cases = {
      {R"({"TYPE":"RESP","MSG":"FeatureList","PARAM":{"Version":"1.2","Feature":["KMS_FT_SUPPORTED",5,"OTHER"]},"RESULT":true})",
       true,
       {}},
      {R"({"PARAM":{"Feature":["A"],"Feature":["B"],"Unknown":{}}})", true, {}},
      {R"({"TYPE":"RESP","MSG":"FeatureList"})", true, {}},
      {R"({"PARAM":{"Version":2}})", false, {L"Invalid Code type.(Type : 4)", L"DecodeParam() failed."}},
      {R"({"PARAM":{"Feature":"KMS_FT_SUPPORTED"}})",
       false,
       {L"Invalid Code type.(Type : 2)", L"DecodeParam() failed."}},
      {R"({"TYPE":"NOTI"})", false, {L"Invalid JSON tag(Tag : TYPE)"}},
      {R"({"TYPE":"resp"})", false, {L"Invalid JSON tag(Tag : TYPE)"}},
      {R"({"RESULT":1})", false, {L"Invalid JSON type(Tag : RESULT)"}},
      {R"({"REASON":{"CODE":1}})", true, {L"Invalid message tag : REASON"}},
      {R"({})", true, {}},
      {R"({"PARAM":"x"})", false, {L"Invalid JSON type(Tag : PARAM)", L"DecodeParam() failed."}},
  };
  RunDecodeCases(
      cases, [] { return MsgFeatureList(); },
      [](size_t i, const MsgFeatureList& m) {
        if (i == 0) {
          EXPECT_EQ((std::vector<CString>{L"KMS_FT_SUPPORTED", L"OTHER"}), m.featureNames);
          EXPECT_EQ(CString(L"1.2"), m.version);
          EXPECT_TRUE(m.HasFeature(L"KMS_FT_SUPPORTED"));
          EXPECT_FALSE(m.HasFeature(L"kms_ft_supported"));
          EXPECT_FALSE(m.HasFeature(L"KMS_FT"));
          EXPECT_EQ(KIND_RESP, m.kind);
          EXPECT_TRUE(m.result);
        }
        if (i == 1) {
          EXPECT_EQ((std::vector<CString>{L"A", L"B"}), m.featureNames);
        }
        if (i == 2) {
          EXPECT_FALSE(m.HasFeature(L"KMS_FT_SUPPORTED"));
        }
        if (i == 9) {
          EXPECT_EQ(KIND_REQ, m.kind);
        }
      });
}

TEST(DeviceCounts, Encode) {
  const struct {
    int eventResult, eventCode;
    const char* expected;
  } cases[] = {
      {0, 413,
       R"({"TYPE":"NOTI","MSG":"DEVICE_CALLCOUNT_EVENT","RESULT":false,"REASON":{"CODE":413,"Message":"Request Entity Too Large"}})"},
      {0, 402,
       R"({"TYPE":"NOTI","MSG":"DEVICE_CALLCOUNT_EVENT","RESULT":false,"REASON":{"CODE":402,"Message":""}})"},
      {0, 400,
       R"({"TYPE":"NOTI","MSG":"DEVICE_CALLCOUNT_EVENT","RESULT":false,"REASON":{"CODE":400,"Message":"Bad Request"}})"},
      {1, 413, R"({"TYPE":"NOTI","MSG":"DEVICE_CALLCOUNT_EVENT","RESULT":true})"},
  };
  std::vector<std::string> texts;
  for (const auto& c : cases) {
    MsgDeviceCallCount m;
    m.count = 12;
    m.eventResult = c.eventResult;
    m.eventCode = c.eventCode;
    texts.push_back(EncodeText(m));
    EXPECT_EQ(c.expected, texts.back());
  }
  MsgDeviceMessageCount message;
  texts.push_back(EncodeText(message));
  EXPECT_EQ(
      R"({"TYPE":"NOTI","MSG":"DEVICE_MESSAGECOUNT_EVENT","RESULT":false,"REASON":{"CODE":0,"Message":""}})",
      texts.back());
  ExpectPythonAgrees(texts);
  MsgDeviceMessageCount req(KIND_REQ);
  ExpectRefused(req, {L"Invalid message type."});
}

TEST(DeviceCounts, Decode) {
  const std::vector<DecodeCase> cases = {
      {R"({"TYPE":"NOTI","MSG":"DEVICE_MESSAGECOUNT_EVENT","PARAM":{"Count":5}})", true, {}},
      {R"({"TYPE":"REQ","PARAM":{"Count":"5"}})", true, {}},
      {R"({"TYPE":"RESP","PARAM":{"Count":5.0,"Other":1}})", true, {}},
      {R"({"TYPE":"noti"})", false, {L"Invalid JSON tag(Tag : TYPE)"}},
      {R"({"RESULT":1,"REASON":"x"})",
       true,
       {L"Invalid message tag : RESULT", L"Invalid message tag : REASON"}},
      {R"({"MSG":"DEVICE_CALLCOUNT_EVENT"})", false, {L"Invalid JSON tag(Tag : MSG)"}},
      {R"({"PARAM":[]})", false, {L"Invalid JSON type(Tag : PARAM)", L"DecodeParam() failed."}},
      {R"(7)", false, {L"Invalid JSON type(Tag : DEVICE_MESSAGECOUNT_EVENT)"}},
  };
  const int counts[] = {5, 0, 0, 0, 0, 0, 0, 0};
  RunDecodeCases(
      cases, [] { return MsgDeviceMessageCount(); },
      [&](size_t i, const MsgDeviceMessageCount& m) {
        EXPECT_EQ(counts[i], m.count) << i;
        EXPECT_FALSE(m.result);
      });
  LogCapture log;
  MsgDeviceCallCount calls;
  EXPECT_TRUE(calls.Decode(Parse(R"({"TYPE":"NOTI","MSG":"DEVICE_CALLCOUNT_EVENT","PARAM":{"Count":3}})")));
  EXPECT_EQ(3, calls.count);
  EXPECT_EQ(16, calls.id);
}

// --- KeyboardState ------------------------------------------------------------------------------

TEST(KeyboardState, Encodes) {
  const struct {
    int caps, num, scroll;
    const char* expected;
  } cases[] = {
      {1, 0, 0,
       R"({"TYPE":"NOTI","MSG":"KeyboardState","PARAM":{"CapsLock":true,"NumLock":false,"ScrollLock":false}})"},
      {0, -1, 2,
       R"({"TYPE":"NOTI","MSG":"KeyboardState","PARAM":{"CapsLock":false,"NumLock":true,"ScrollLock":true}})"},
  };
  std::vector<std::string> texts;
  for (const auto& c : cases) {
    MsgKeyboardState m;
    m.capsLock = c.caps;
    m.numLock = c.num;
    m.scrollLock = c.scroll;
    texts.push_back(EncodeText(m));
    EXPECT_EQ(c.expected, texts.back());
  }
  ExpectPythonAgrees(texts);
  MsgKeyboardState req;
  req.kind = KIND_REQ;
  ExpectRefused(req, {L"Invalid message type."});
  LogCapture log;
  EXPECT_FALSE(req.Decode(Parse(R"({"TYPE":"NOTI","MSG":"KeyboardState"})")));
  EXPECT_TRUE(log.Texts().empty());
}

// --- Hotspot ------------------------------------------------------------------------------------

constexpr char kKeyText[] = "h0t5p0tK3y";  // the first 8 bytes are the DES key
constexpr char kKeyHex[] = "683074357030744b";

class HotspotTest : public ::testing::Test {
 protected:
  void SetUp() override { SetHotspotKey(CString(kKeyText)); }
  void TearDown() override { ClearHotspotKey(); }

  static std::string Answer(const std::string& param) {
    return R"({"TYPE":"RESP","MSG":"ENABLE_INSTANCEHOTSPOT","PARAM":)" + param + "}";
  }
};

TEST_F(HotspotTest, DecipherTheAnswersValues) {
  const std::string ssid = messages_test::OpensslDesBase64(kKeyHex, "Galaxy \xed\x95\x9c");
  const std::string pw = messages_test::OpensslDesBase64(kKeyHex, "s3cr3t-pass-phrase");
  const std::string mac =
      messages_test::OpensslDesBase64(kKeyHex, std::string("AA:BB:CC:DD:EE:FF\0junk", 22));
  ASSERT_FALSE(ssid.empty());
  LogCapture log;
  service_protocol_log::SetPrivateLogAvailableForTest(true);
  MsgEnableHotspotEvent m;
  EXPECT_TRUE(m.Decode(Parse(Answer(R"({"HOTSPOT_SSID":")" + ssid + R"(","HOTSPOT_PW":")" + pw +
                                    R"(","HOTSPOT_MAC_ADDR":")" + mac + "\"}"))));
  service_protocol_log::SetPrivateLogAvailableForTest(false);
  EXPECT_EQ(CString(L"Galaxy \ud55c"), m.networkName);
  EXPECT_EQ(CString(L"s3cr3t-pass-phrase"), m.password);
  EXPECT_EQ(CString(L"AA:BB:CC:DD:EE:FF"), m.macAddress);
  EXPECT_EQ(KIND_RESP, m.kind);
  // Neither the values nor the key reach any log, not even with private logging on.
  for (const std::wstring& line : log.Lines()) {
    EXPECT_EQ(std::wstring::npos, line.find(L"s3cr3t")) << line;
    EXPECT_EQ(std::wstring::npos, line.find(L"h0t5p0t")) << line;
  }
}

TEST_F(HotspotTest, AnswersThatDecodeWithEmptyValues) {
  const std::string good = messages_test::OpensslDesBase64(kKeyHex, "pw");
  const std::string otherKey = messages_test::OpensslDesBase64("0123456789abcdef", "pw");
  const std::vector<std::string> texts = {
      R"({"TYPE":"RESP","MSG":"ENABLE_INSTANCEHOTSPOT"})",
      Answer(R"({"HOTSPOT_PW":"***not base64***"})"),
      Answer(R"({"HOTSPOT_PW":"QUJD"})"),
      Answer(R"({"HOTSPOT_PW":")" + otherKey + "\"}"),
      Answer(R"({"HOTSPOT_SSID":12345678,"HOTSPOT_PW":")" + good + R"(","Other":"x"})"),
      R"({"TYPE":"RESP","RESULT":true,"REASON":{}})",
      R"({"TYPE":"REQ"})",
      R"({"TYPE":"NOTI"})",
      R"({"PARAM":"x"})",
  };
  const std::vector<DecodeCase> rows = {
      {texts[0].c_str(), true, {}},
      {texts[1].c_str(), true, {}},
      {texts[2].c_str(), true, {}},
      {texts[3].c_str(), true, {}},
      {texts[4].c_str(), true, {}},
      {texts[5].c_str(), true, {L"Invalid message tag : RESULT", L"Invalid message tag : REASON"}},
      {texts[6].c_str(), false, {L"Invalid JSON tag(Tag : TYPE)"}},
      {texts[7].c_str(), false, {L"Invalid JSON tag(Tag : TYPE)"}},
      {texts[8].c_str(), false, {L"Invalid JSON type(Tag : PARAM)", L"DecodeParam() failed."}},
  };
  RunDecodeCases(
      rows, [] { return MsgEnableHotspotEvent(); },
      [](size_t i, const MsgEnableHotspotEvent& m) {
        EXPECT_TRUE(m.networkName.IsEmpty()) << i;
        EXPECT_EQ(i == 4 ? CString(L"pw") : CString(), m.password) << i;
        EXPECT_TRUE(m.macAddress.IsEmpty()) << i;
      });
}

TEST_F(HotspotTest, NoKeyOrAShortKeyDeciphersNothing) {
  const std::string pw = messages_test::OpensslDesBase64(kKeyHex, "pw");
  for (const char* key : {"", "h0t5p0t"}) {
    SetHotspotKey(CString(key));
    LogCapture log;
    MsgEnableHotspotEvent m;
    EXPECT_TRUE(m.Decode(Parse(Answer(R"({"HOTSPOT_PW":")" + pw + "\"}"))));
    EXPECT_TRUE(m.password.IsEmpty());
    EXPECT_EQ(std::vector<std::wstring>{L"No hotspot key of 8 bytes is set."}, log.Texts());
  }
  ClearHotspotKey();
  EXPECT_TRUE(DecryptHotspotValue(CString(pw.c_str())).IsEmpty());
  // A longer key uses its first 8 bytes.
  SetHotspotKey(CString(L"h0t5p0tKANYTHING"));
  EXPECT_EQ(CString(L"pw"), DecryptHotspotValue(CString(pw.c_str())));
}

TEST(Hotspot, RequestsAndTheOffAnswer) {
  MsgEnableHotspotEvent on;
  MsgDisableHotspotEvent off;
  const std::vector<std::string> texts = {EncodeText(on), EncodeText(off)};
  EXPECT_EQ(R"({"TYPE":"REQ","MSG":"ENABLE_INSTANCEHOTSPOT"})", texts[0]);
  EXPECT_EQ(R"({"TYPE":"REQ","MSG":"DISABLE_INSTANCEHOTSPOT"})", texts[1]);
  ExpectPythonAgrees(texts);
  on.kind = KIND_RESP;
  ExpectRefused(on, {L"Invalid message type."});

  const std::vector<DecodeCase> cases = {
      {R"({"TYPE":"RESP","MSG":"DISABLE_INSTANCEHOTSPOT","PARAM":{"HOTSPOT_SSID":"x"}})",
       true,
       {L"Invalid message tag : PARAM"}},
      {R"({"TYPE":"REQ","MSG":"DISABLE_INSTANCEHOTSPOT"})", false, {L"Invalid JSON tag(Tag : TYPE)"}},
      {R"({"MSG":"ENABLE_INSTANCEHOTSPOT"})", false, {L"Invalid JSON tag(Tag : MSG)"}},
  };
  RunDecodeCases(
      cases, [] { return MsgDisableHotspotEvent(); },
      [](size_t, const MsgDisableHotspotEvent& m) { EXPECT_EQ(25, m.id); });
}

// --- Office share -------------------------------------------------------------------------------

TEST(OfficeShare, Encodes) {
  const struct {
    std::function<std::string()> encode;
    const char* expected;
  } cases[] = {
      {[] {
         MsgOfficeStateNotification m;
         m.isActiveOffice = 0;
         return EncodeText(m);
       },
       R"({"TYPE":"NOTI","MSG":"TASK_SHR","PARAM":{}})"},
      {[] {
         MsgOfficeStateNotification m;
         return EncodeText(m);
       },
       R"({"TYPE":"NOTI","MSG":"TASK_SHR","PARAM":{"OFFICE_NOTI_STATE":-1}})"},
      {[] {
         MsgOfficeStateNotification m;
         m.isActiveOffice = 1;
         m.activeFileName = L"\ubcf4\uace0\uc11c.docx";
         return EncodeText(m);
       },
       "{\"TYPE\":\"NOTI\",\"MSG\":\"TASK_SHR\",\"PARAM\":{\"OFFICE_NOTI_STATE\":1,"
       "\"OFFICE_NOTI_TITLE\":\"\xeb\xb3\xb4\xea\xb3\xa0\xec\x84\x9c.docx\"}}"},
      {[] {
         MsgOfficeShareRequest m;
         return EncodeText(m);
       },
       R"({"TYPE":"NOTI","MSG":"OFFICE_SHR_REQUEST"})"},
      {[] {
         MsgOfficeShareStart m;
         return EncodeText(m);
       },
       R"({"TYPE":"NOTI","MSG":"OFFICE_SHR_START"})"},
      {[] {
         MsgOfficeShareInfo m;
         return EncodeText(m);
       },
       R"({"TYPE":"NOTI","MSG":"SHR_INFO","PARAM":{"OFFICE_SHR_INFO":0}})"},
  };
  std::vector<std::string> texts;
  for (const auto& c : cases) {
    texts.push_back(c.encode());
    EXPECT_EQ(c.expected, texts.back());
  }
  ExpectPythonAgrees(texts);
  MsgOfficeShareStart req;
  req.kind = KIND_REQ;
  ExpectRefused(req, {L"Invalid message type."});
}

TEST(OfficeShare, EncodeLogLines) {
  service_protocol_log::SetPrivateLogAvailableForTest(true);
  {
    LogCapture log;
    MsgOfficeShareInfo info;
    info.pageNum = 12;
    const std::string text = EncodeText(info);
    EXPECT_EQ(
        (std::vector<std::wstring>{
            L"[MorvaneKelda::MsgOfficeShareInfo::Encode]Invalid message length(MSGLEN : 63, BUFLEN : 0)",
            L"[office] MsgOfficeShareInfo - Encoded Json String : " + win::Utf8ToWide(text)}),
        log.Texts());
  }
  {
    LogCapture log;
    MsgOfficeShareStart start;
    EncodeText(start);
    EXPECT_EQ(
        std::vector<std::wstring>{
            L"[MorvaneKelda::MsgOfficeShareStart::Encode]Invalid message length(MSGLEN : 40, BUFLEN : 0)"},
        log.Texts());
  }
  service_protocol_log::SetPrivateLogAvailableForTest(false);
  {
    // The text (a document title) is private.
    LogCapture log;
    MsgOfficeStateNotification state;
    state.activeFileName = L"salary.xlsx";
    EncodeText(state);
    EXPECT_FALSE(log.HasLineContaining(L"salary"));
    EXPECT_TRUE(log.HasLineContaining(L"[PRIVACY]"));
  }
}

TEST(OfficeShare, DecodesState) {
  const std::vector<DecodeCase> cases = {
      {R"({"TYPE":"NOTI","MSG":"TASK_SHR","PARAM":{"OFFICE_NOTI_STATE":1,"OFFICE_NOTI_TITLE":"a.pptx"}})",
       true,
       {L"[OFFICE] MsgOfficeStateNotification::DecodeParam - isActiveOffice [1]",
        L"###### Privacy protection ######"}},
      {R"({"MSG":"TASK_SHR","PARAM":{"OFFICE_NOTI_STATE":4294967296}})",
       true,
       {L"[OFFICE] MsgOfficeStateNotification::DecodeParam - isActiveOffice [0]"}},
      {R"({"PARAM":{"OFFICE_NOTI_STATE":"1"}})",
       false,
       {L"Invalid JSON type(Tag : PARAM)", L"DecodeParam() failed."}},
      {R"({"PARAM":{"OFFICE_NOTI_STATE":1,"PAGE":2}})",
       false,
       {L"[OFFICE] MsgOfficeStateNotification::DecodeParam - isActiveOffice [1]",
        L"Invalid JSON type(Tag : PARAM)", L"DecodeParam() failed."}},
      {R"({"TYPE":"REQ"})", false, {L"Invalid JSON tag(Tag : TYPE)"}},
      {R"({"TYPE":"RESP"})", false, {L"Invalid JSON tag(Tag : TYPE)"}},
      {R"({"PARAM":{}})", true, {}},
      {R"({"RESULT":true})", true, {L"Invalid message tag : RESULT"}},
      {R"({"MSG":"SHR_INFO"})", false, {L"Invalid JSON tag(Tag : MSG)"}},
      {R"([])", false, {L"Invalid JSON type(Tag : TASK_SHR)"}},
  };
  RunDecodeCases(
      cases, [] { return MsgOfficeStateNotification(); },
      [](size_t i, const MsgOfficeStateNotification& m) {
        if (i == 0) {
          EXPECT_EQ(1, m.isActiveOffice);
          EXPECT_EQ(CString(L"a.pptx"), m.activeFileName);
        }
        if (i == 6) {
          EXPECT_EQ(-1, m.isActiveOffice);
        }
      });
}

TEST(OfficeShare, DecodesInfoAndAcceptsRequestAndStart) {
  const std::vector<DecodeCase> cases = {
      {R"({"TYPE":"NOTI","MSG":"SHR_INFO","PARAM":{"OFFICE_SHR_INFO":3}})", true, {}},
      {R"({"PARAM":{"OFFICE_SHR_INFO":-1}})", true, {}},
      {R"({"PARAM":{"OFFICE_SHR_INFO":1.0}})",
       false,
       {L"Invalid JSON type(Tag : PARAM)", L"DecodeParam() failed."}},
      {R"({"PARAM":{"PAGE":1}})", false, {L"Invalid JSON type(Tag : PARAM)", L"DecodeParam() failed."}},
      {R"({"TYPE":"REQ","MSG":"SHR_INFO"})", false, {L"Invalid JSON tag(Tag : TYPE)"}},
  };
  const int pages[] = {3, -1, 0, 0, 0};
  RunDecodeCases(
      cases, [] { return MsgOfficeShareInfo(); },
      [&](size_t i, const MsgOfficeShareInfo& m) { EXPECT_EQ(pages[i], m.pageNum) << i; });

  for (const char* text : {R"({"TYPE":"REQ","MSG":"Anything","PARAM":[1]})", "[]", "null"}) {
    LogCapture log;
    MsgOfficeShareRequest request;
    MsgOfficeShareStart start;
    EXPECT_TRUE(request.Decode(Parse(text)));
    EXPECT_TRUE(start.Decode(Parse(text)));
    EXPECT_EQ(KIND_NOTI, request.kind);
    EXPECT_TRUE(log.Texts().empty());
  }
}

}  // namespace
