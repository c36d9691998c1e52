#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/messages/MainHotspot.h"
#include "app/messages/ServiceInformation.h"
#include "app/messages/tests/MainMessageTestSupport.h"

using namespace MorvaneKeldaMain;
using main_messages_test::LengthLine;

namespace {

// The session's key for the test; its first eight bytes are the DES key.
const wchar_t kKey[] = L"Kelda-PC and more";
const char kKeyHex[] = "4b656c64612d5043";

class HotspotKey : public ::testing::Test {
 protected:
  void SetUp() override { MorvaneKelda::SetHotspotKey(kKey); }
  void TearDown() override { MorvaneKelda::ClearHotspotKey(); }
};

std::string Cipher(const std::string& plain) {
  const std::string text = messages_test::OpensslDesBase64(kKeyHex, plain);
  EXPECT_FALSE(text.empty()) << "openssl did not encipher " << plain;
  return text;
}

std::string Answer(const std::string& param) {
  return R"({"TYPE":"RESP","MSG":"ENABLE_INSTANCEHOTSPOT","PARAM":)" + param + "}";
}

TEST_F(HotspotKey, EnableAnswerDeciphersByCryptMode) {
  const std::string ssid = Cipher("Kelda-AP \xc3\xa9");
  const std::string password = Cipher("p@ss w0rd!");
  const std::string mac = Cipher("a0:b1:c2:d3:e4:f5");
  const auto with = [&](const std::string& mode) {
    return Answer(R"({"HOTSPOT_SSID":")" + ssid + R"(","HOTSPOT_PW":")" + password +
                  R"(","HOTSPOT_MAC_ADDR":")" + mac + "\"" + mode + "}");
  };
  const struct {
    std::string json;
    std::wstring ssid;
    std::wstring password;
    std::wstring mac;
  } cases[] = {
      {with(R"(,"HOTSPOT_CRYPT_MODE":"DES")"), L"Kelda-AP \u00e9", L"p@ss w0rd!", L"a0:b1:c2:d3:e4:f5"},
      // Without a crypt mode the values are enciphered.
      {with(""), L"Kelda-AP \u00e9", L"p@ss w0rd!", L"a0:b1:c2:d3:e4:f5"},
      {with(R"(,"HOTSPOT_CRYPT_MODE":"")"), L"Kelda-AP \u00e9", L"p@ss w0rd!", L"a0:b1:c2:d3:e4:f5"},
      {Answer(
           R"({"HOTSPOT_SSID":"plain","HOTSPOT_PW":"pw","HOTSPOT_MAC_ADDR":"m","HOTSPOT_CRYPT_MODE":"NONE"})"),
       L"plain", L"pw", L"m"},
      // Any other mode, "des" included, leaves the values as sent.
      {with(R"(,"HOTSPOT_CRYPT_MODE":"des")"), win::Utf8ToWide(ssid), win::Utf8ToWide(password),
       win::Utf8ToWide(mac)},
  };
  for (const auto& c : cases) {
    MainMsgHotspotEnable m;
    messages_test::LogCapture log;
    ASSERT_TRUE(m.Decode(messages_test::Parse(c.json))) << c.json;
    EXPECT_EQ(CString(c.ssid), m.ssid) << c.json;
    EXPECT_EQ(CString(c.password), m.password) << c.json;
    EXPECT_EQ(CString(c.mac), m.macAddress) << c.json;
    EXPECT_EQ(KIND_RESP, m.kind);
    // Neither a value nor its plain text reaches the log while private logging is off.
    for (const std::wstring& line : log.Lines()) {
      EXPECT_EQ(std::wstring::npos, line.find(L"Kelda-AP")) << c.json;
      EXPECT_EQ(std::wstring::npos, line.find(win::Utf8ToWide(ssid))) << c.json;
      EXPECT_EQ(std::wstring::npos, line.find(L"p@ss")) << c.json;
    }
  }
}

TEST_F(HotspotKey, ValuesThatDoNotDecipherBecomeNone) {
  MainMsgHotspotEnable m;
  messages_test::LogCapture log;
  const std::string good = Cipher("ok");
  ASSERT_TRUE(m.Decode(messages_test::Parse(
      Answer(R"({"HOTSPOT_SSID":"not base64!","HOTSPOT_PW":"QUJD","HOTSPOT_MAC_ADDR":")" + good + "\"}"))));
  EXPECT_EQ(CString(L"NONE"), m.ssid);
  EXPECT_EQ(CString(L"NONE"), m.password);
  EXPECT_EQ(CString(L"ok"), m.macAddress);
  EXPECT_EQ(
      (std::vector<std::wstring>{
          L"###### Privacy protection ######", L"###### Privacy protection ######",
          L"[Hotspot Descrpyt]Hotspot Descrypt FAILED! ErrorCode : 13, ErrorMessage : The data is invalid.",
          L"[Hotspot Descrpyt]Hotspot Descrypt FAILED! ErrorCode : -2146893819, ErrorMessage : Bad Data."}),
      log.Texts());

  // Without a key of eight bytes nothing deciphers, and nothing is read beyond the key.
  for (const wchar_t* key : {L"", L"short"}) {
    MorvaneKelda::SetHotspotKey(key);
    MainMsgHotspotEnable keyless;
    ASSERT_TRUE(keyless.Decode(messages_test::Parse(Answer(R"({"HOTSPOT_SSID":")" + good + "\"}"))));
    EXPECT_EQ(CString(L"NONE"), keyless.ssid);
    EXPECT_EQ(CString(L"NONE"), keyless.password);
  }
}

TEST_F(HotspotKey, EnableAnswerSkipsWhatItDoesNotRead) {
  service_protocol_log::SetPrivateLogAvailableForTest(true);
  MainMsgHotspotEnable m;
  m.ssid = L"stale";
  messages_test::LogCapture log;
  ASSERT_TRUE(m.Decode(messages_test::Parse(Answer(
      R"({"HOTSPOT_SSID":"s","HOTSPOT_CRYPT_MODE":"NONE","HOTSPOT_PW":5,"BAND":"5G","HOTSPOT_MAC_ADDR":"m"})"))));
  service_protocol_log::SetPrivateLogAvailableForTest(false);
  EXPECT_EQ(CString(L"s"), m.ssid);
  EXPECT_EQ(CString(L""), m.password);
  EXPECT_EQ(CString(L"m"), m.macAddress);
  // The problem line leaves the password's place empty.
  EXPECT_EQ(
      (std::vector<std::wstring>{L"[Hotspot] _ssid : s", L"[Hotspot] _crypt_mode : NONE",
                                 L"[Hotspot Descrpyt]Descrpyt Problem s, , ",
                                 L"[Hotspot Descrpyt]Descrpyt Problem s, , ", L"[Hotspot] _macAddr : m"}),
      log.Texts());
}

TEST(HotspotDecode, EnvelopesOfTheFourMessages) {
  const struct {
    std::function<std::unique_ptr<MainServiceMessage>()> make;
    std::string json;
    bool ok;
    std::vector<std::wstring> log;
    int kind;
  } cases[] = {
      {[] { return std::make_unique<MainMsgHotspotEnable>(); },
       R"({"TYPE":"REQ","MSG":"ENABLE_INSTANCEHOTSPOT"})",
       false,
       {L"Invalid JSON tag(Tag : TYPE)"},
       KIND_NONE},
      {[] { return std::make_unique<MainMsgHotspotEnable>(); },
       R"({"MSG":"ENABLE_INSTANCEHOTSPOT","PARAM":[]})",
       false,
       {L"Invalid JSON type(Tag : PARAM)", L"DecodeParam() failed."},
       KIND_NONE},
      {[] { return std::make_unique<MainMsgHotspotEnable>(); },
       R"({"TYPE":"RESP","RESULT":true})",
       true,
       {L"Invalid message tag : RESULT"},
       KIND_RESP},
      {[] { return std::make_unique<MainMsgHotspotEnable>(); },
       R"(1)",
       false,
       {L"Invalid JSON type(Tag : ENABLE_INSTANCEHOTSPOT)"},
       KIND_NONE},
      {[] { return std::make_unique<MainMsgHotspotDisable>(); },
       R"({"TYPE":"RESP","MSG":"DISABLE_INSTANCEHOTSPOT","PARAM":{}})",
       true,
       {L"Invalid message tag : PARAM"},
       KIND_RESP},
      {[] { return std::make_unique<MainMsgHotspotDisable>(); },
       R"({"TYPE":"NOTI"})",
       false,
       {L"Invalid JSON tag(Tag : TYPE)"},
       KIND_NONE},
      {[] { return std::make_unique<MainMsgHotspotDisable>(); },
       R"({"MSG":"ENABLE_INSTANCEHOTSPOT"})",
       false,
       {L"Invalid JSON tag(Tag : MSG)"},
       KIND_NONE},
      // The status is an answer whatever its "TYPE" says.
      {[] { return std::make_unique<MainMsgHotspotStatus>(); },
       R"({"TYPE":"NOTI","MSG":"STATUS_INSTANCEHOTSPOT_INFO","PARAM":{"HOTSPOT_STATUS":true,"SIM_STATUS":false}})",
       true,
       {},
       KIND_RESP},
      {[] { return std::make_unique<MainMsgHotspotStatus>(); },
       R"({"TYPE":7,"PARAM":{"Band":1,"SIM_STATUS":true}})",
       true,
       {L"Invalid message tag : Band"},
       KIND_RESP},
      {[] { return std::make_unique<MainMsgHotspotStatus>(); },
       R"({"PARAM":{"HOTSPOT_STATUS":1}})",
       false,
       {L"DecodeParam() failed."},
       KIND_RESP},
      {[] { return std::make_unique<MainMsgHotspotStatus>(); },
       R"({"PARAM":"on"})",
       false,
       {L"Invalid JSON type(Tag : PARAM)", L"DecodeParam() failed."},
       KIND_RESP},
      {[] { return std::make_unique<MainMsgHotspotStatus>(); },
       R"({"MSG":"REQUEST_INSTANCEHOTSPOT_INFO"})",
       false,
       {L"Invalid JSON tag(Tag : MSG)"},
       KIND_RESP},
      {[] { return std::make_unique<MainMsgHotspotStatus>(); },
       R"([])",
       false,
       {L"Invalid JSON type(Tag : STATUS_INSTANCEHOTSPOT_INFO)"},
       KIND_RESP},
      {[] { return std::make_unique<MainMsgBatteryInfo>(); },
       R"({"TYPE":"NOTI","MSG":"Battery_Info","PARAM":{"Level":57}})",
       true,
       {},
       KIND_NOTI},
      {[] { return std::make_unique<MainMsgBatteryInfo>(); },
       R"({"PARAM":{"Level":"57"}})",
       false,
       {L"Invalid Code type.(Type : 2)", L"DecodeParam() failed."},
       KIND_NONE},
      {[] { return std::make_unique<MainMsgBatteryInfo>(); },
       R"({"PARAM":{"Level":57,"Charging":true}})",
       false,
       {L"DecodeParam() failed.", L"DecodeParam() failed."},
       KIND_NONE},
      {[] { return std::make_unique<MainMsgBatteryInfo>(); },
       R"({"PARAM":[57]})",
       false,
       {L"DecodeParam() failed."},
       KIND_NONE},
      {[] { return std::make_unique<MainMsgBatteryInfo>(); },
       R"({"TYPE":"RESP"})",
       false,
       {L"Invalid JSON tag(Tag : TYPE)"},
       KIND_NONE},
      {[] { return std::make_unique<MainMsgBatteryInfo>(); },
       R"({"MSG":"BatteryInfo"})",
       false,
       {L"Invalid JSON tag(Tag : Battery_Info)"},
       KIND_NONE},
      {[] { return std::make_unique<MainMsgBatteryInfo>(); },
       R"({"MSG":27})",
       false,
       {L"Invalid JSON type(Tag : MSG)"},
       KIND_NONE},
      {[] { return std::make_unique<MainMsgBatteryInfo>(); },
       R"({"MSG":"Battery_Info","Time":1})",
       true,
       {L"Invalid message tag : Time"},
       KIND_NONE},
      {[] { return std::make_unique<MainMsgBatteryInfo>(); },
       R"("Battery_Info")",
       false,
       {L"Invalid JSON type(Tag : MainMsgBatteryInfo)"},
       KIND_NONE},
  };
  for (const auto& c : cases) {
    auto m = c.make();
    messages_test::LogCapture log;
    EXPECT_EQ(c.ok, m->Decode(messages_test::Parse(c.json))) << c.json;
    EXPECT_EQ(c.log, log.Texts()) << c.json;
    EXPECT_EQ(c.kind, m->kind) << c.json;
  }
  MainMsgHotspotStatus status;
  ASSERT_TRUE(status.Decode(messages_test::Parse(cases[7].json)));
  EXPECT_EQ(1, status.hotspotStatus);
  EXPECT_EQ(0, status.simStatus);
  MainMsgBatteryInfo battery;
  ASSERT_TRUE(battery.Decode(messages_test::Parse(cases[13].json)));
  EXPECT_EQ(57, battery.level);
  main_messages_test::ExpectNeverEncoded(battery);
}

TEST(HotspotEncode, RequestsOnly) {
  const auto make = [](auto message, int kind) {
    message->kind = kind;
    return std::unique_ptr<MainServiceMessage>(std::move(message));
  };
  main_messages_test::RunEncodeCases(
      {
          {[&] { return make(std::make_unique<MainMsgHotspotEnable>(), KIND_REQ); },
           R"({"TYPE":"REQ","MSG":"ENABLE_INSTANCEHOTSPOT"})"},
          {[&] { return make(std::make_unique<MainMsgHotspotDisable>(), KIND_REQ); },
           R"({"TYPE":"REQ","MSG":"DISABLE_INSTANCEHOTSPOT"})"},
          {[&] { return make(std::make_unique<MainMsgHotspotEnable>(), KIND_RESP); }, nullptr,
           L"Invalid message type."},
          {[&] { return make(std::make_unique<MainMsgHotspotDisable>(), KIND_NONE); }, nullptr,
           L"Invalid message type."},
      },
      [](const std::string& text) { return std::vector<std::wstring>{LengthLine(text)}; });
  main_messages_test::RunEncodeCases(
      {
          {[&] { return make(std::make_unique<MainMsgHotspotStatus>(), KIND_REQ); },
           R"({"TYPE":"REQ","MSG":"REQUEST_INSTANCEHOTSPOT_INFO"})"},
          {[&] { return make(std::make_unique<MainMsgHotspotStatus>(), KIND_RESP); }, nullptr,
           L"Invalid message type."},
      },
      [](const std::string& text) {
        return std::vector<std::wstring>{win::FormatW(
            L"Invalid MainMsgHotspotStatus message length(MSGLEN : %d, BUFLEN : 0)", int(text.size()))};
      });

  // A buffer exactly as long as the text is too short: the terminator needs a byte.
  MainMsgHotspotDisable m;
  m.kind = KIND_REQ;
  char buffer[64];
  int exact = int(std::strlen(R"({"TYPE":"REQ","MSG":"DISABLE_INSTANCEHOTSPOT"})"));
  const int n = exact;
  EXPECT_EQ(-1, m.Encode(buffer, &exact));
  EXPECT_EQ(n, exact);
  int roomy = n + 1;
  EXPECT_EQ(n, m.Encode(buffer, &roomy));
  EXPECT_EQ(23, MainMsgHotspotEnable().id);
  EXPECT_EQ(25, MainMsgHotspotDisable().id);
  EXPECT_EQ(26, MainMsgHotspotStatus().id);
  EXPECT_EQ(27, MainMsgBatteryInfo().id);
}

}  // namespace
