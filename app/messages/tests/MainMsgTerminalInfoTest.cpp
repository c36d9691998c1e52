#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/messages/MainMsgTerminalInfo.h"
#include "app/messages/tests/MainMessageTestSupport.h"
#include "corvex/EnvironVar.h"

using namespace MorvaneKeldaMain;
using main_messages_test::EncodeCase;
using main_messages_test::RunEncodeCases;

namespace {

const std::vector<std::wstring> kCreated = {L"MainMsgTerminalInfo will be created",
                                            L"MainMsgTerminalInfo is created"};

// The settings that the request reads, as a fresh user has them unless a test sets them.
class TerminalInfoSettings : public ::testing::Test {
 protected:
  void SetUp() override {
    EnvironVar::CreateSettingRegistryKey();
    Use(0, 0, 0, 0, L"");
  }
  static void Use(DWORD autoRun, DWORD receiveNotice, DWORD windowWidth, DWORD monitorWidth,
                  const wchar_t* wifi) {
    EnvironVar::SetIsAutoRun(autoRun);
    EnvironVar::SetIsCheckReceiveNotice(receiveNotice);
    EnvironVar::SaveLastWidth(windowWidth);
    EnvironVar::SaveLastMonitorWidth(monitorWidth);
    EnvironVar::SetWiFiConnectivityState(wifi);
  }
  // A request as the sender fills it.
  static std::unique_ptr<MainMsgTerminalInfo> Request() {
    auto m = std::make_unique<MainMsgTerminalInfo>(KIND_REQ);
    m->sinkType = MainMsgTerminalInfo::SINK_WINDOWS;
    m->sinkMac = L"q83vEjRWeJq8";
    m->sinkName = L"DESK-\u00e9";
    m->sinkIp = L"127.0.0.1";
    m->kmsVer = L"KMS_3.2";
    m->pcVer = L"1.0.0.5";
    m->connectedSourceIp = L"192.168.49.1";
    m->sinkEncryptVersion = 2;
    m->sinkIdcConnectBeforehand = true;
    return m;
  }
};

// Exactly the request's members in their order, with the settings' values.
TEST_F(TerminalInfoSettings, RequestHoldsExactlyItsMembersInOrder) {
  const std::string head =
      "{\"TYPE\":\"REQ\",\"MSG\":\"TerminalInfo\",\"PARAM\":{\"SinkType\":\"Windows\",\"SinkMAC\":"
      "\"q83vEjRWeJq8\","
      "\"SinkName\":\"DESK-\xc3\xa9\",\"SinkIP\":\"127.0.0.1\",\"KmsVer\":\"KMS_3.2\",\"PcVer\":\"1.0.0.5\","
      "\"CallForwardVersion\":\"\",\"ConnectedSourceIP\":\"192.168.49.1\",\"SinkEncryptVersion\":\"2\",";
  const struct {
    DWORD autoRun, receiveNotice, windowWidth, monitorWidth;
    const wchar_t* wifi;
    std::string rest;
  } cases[] = {
      {0, 0, 960, 0, L"",
       R"("SinkNotificationStatus":false,"SinkAutoStartStatus":false,"SinkCmdAsCtrlStatus":false,)"
       R"("SinkOSVersion":"10.0.19045","SinkUIRatio":0.0,"SinkSilentInstallCount":0,"SinkIDCConnectBeforehand":true,)"
       R"("WifiConnectivity":""}})"},
      {1, 1, 960, 1920, L"CONNECTED",
       R"("SinkNotificationStatus":true,"SinkAutoStartStatus":true,"SinkCmdAsCtrlStatus":false,)"
       R"("SinkOSVersion":"10.0.19045","SinkUIRatio":50.0,"SinkSilentInstallCount":0,"SinkIDCConnectBeforehand":true,)"
       R"("WifiConnectivity":"CONNECTED"}})"},
      // Only exactly 1 turns a status on; the ratio is computed in single precision.
      {2, 1, 1000, 1920, L"x",
       R"("SinkNotificationStatus":true,"SinkAutoStartStatus":false,"SinkCmdAsCtrlStatus":false,)"
       R"("SinkOSVersion":"10.0.19045","SinkUIRatio":52.08333206176758,"SinkSilentInstallCount":0,)"
       R"("SinkIDCConnectBeforehand":true,"WifiConnectivity":"x"}})"},
      // A monitor width that reads negative as a signed value counts as none.
      {0, 0, 960, 0xFFFFFF00u, L"",
       R"("SinkNotificationStatus":false,"SinkAutoStartStatus":false,"SinkCmdAsCtrlStatus":false,)"
       R"("SinkOSVersion":"10.0.19045","SinkUIRatio":0.0,"SinkSilentInstallCount":0,"SinkIDCConnectBeforehand":true,)"
       R"("WifiConnectivity":""}})"},
  };
  for (const auto& c : cases) {
    Use(c.autoRun, c.receiveNotice, c.windowWidth, c.monitorWidth, c.wifi);
    const std::string expected = head + c.rest;
    RunEncodeCases({{[] { return std::unique_ptr<MainServiceMessage>(Request()); }, expected.c_str()}},
                   [](const std::string& text) {
                     std::vector<std::wstring> lines = kCreated;
                     lines.push_back(main_messages_test::SendMainLine(text));
                     return lines;
                   });
  }
}

TEST_F(TerminalInfoSettings, ResponsesWriteTheirListedItems) {
  const auto response = [](bool result, std::vector<int> items) {
    auto m = std::make_unique<MainMsgTerminalInfo>(KIND_RESP);
    m->result = result;
    m->code = 7;
    m->reason = L"busy";
    if (!items.empty()) m->responseItems = std::move(items);
    m->displayName = L"Tab";
    m->userFriendlyDisplayName = L"\ud0ed";
    m->imei = L"356938035643809";
    m->deviceType = 3;
    m->hardWareMenuKey = false;
    m->user.desc = L"d";
    m->user.name = L"n";
    m->sinkCmdAsCtrlStatus = true;
    return std::unique_ptr<MainServiceMessage>(std::move(m));
  };
  RunEncodeCases(
      {
          {[&] { return response(true, {}); },
           R"({"TYPE":"RESP","MSG":"TerminalInfo","RESULT":true,"PARAM":{"SinkAutoStartStatus":false,)"
           R"("SinkNotificationStatus":false,"SinkCmdAsCtrlStatus":true}})"},
          // Empty texts are left out; 20 and unknown codes write nothing; the list's order holds.
          {[&] {
             return response(true, {19, 6, 7, 8, 15, 20, 99, 17, 18, 23, 7});
           },
           "{\"TYPE\":\"RESP\",\"MSG\":\"TerminalInfo\",\"RESULT\":true,\"PARAM\":{\"User\":{\"Desc\":\"d\","
           "\"ID\":\"\",\"Name\":\"n\"},\"DisplayName\":\"Tab\",\"UserFriendlyDisplayName\":\"\xed\x83\xad\","
           "\"IMEI\":\"356938035643809\",\"DeviceType\":3,\"HardWareMenuKey\":false,\"SinkCmdAsCtrlStatus\":"
           "true,"
           "\"DisplayName\":\"Tab\"}}"},
          {[&] {
             return response(false, {6, 7});
           },
           R"({"TYPE":"RESP","MSG":"TerminalInfo","RESULT":false,"REASON":{"CODE":7,"Message":"busy"}})"},
      },
      [](const std::string& text) {
        std::vector<std::wstring> lines = kCreated;
        lines.push_back(main_messages_test::SendMainLine(text));
        return lines;
      });
}

TEST_F(TerminalInfoSettings, RefusedKindsAndSinkTypes) {
  const struct {
    int kind;
    int sinkType;
    const wchar_t* line;
  } cases[] = {
      {KIND_REQ, 2, L"EncodeMessageReq() failed."}, {KIND_REQ, -1, L"EncodeMessageReq() failed."},
      {KIND_NOTI, 0, L"Invalid message type."},     {KIND_NONE, 0, L"Invalid message type."},
      {KIND_AUTH, 0, L"Invalid message type."},
  };
  for (const auto& c : cases) {
    auto m = Request();
    m->kind = c.kind;
    m->sinkType = c.sinkType;
    messages_test::LogCapture log;
    int length = 0;
    EXPECT_EQ(-1, m->Encode(nullptr, &length)) << c.line;
    EXPECT_EQ(0, length) << c.line;
    EXPECT_EQ(std::vector<std::wstring>{c.line}, log.Texts()) << c.line;
  }
  // "Tablet" is the other sink type.
  auto tablet = Request();
  tablet->sinkType = MainMsgTerminalInfo::SINK_TABLET;
  EXPECT_NE(std::string::npos, messages_test::EncodeText(*tablet).find(R"("SinkType":"Tablet")"));
}

TEST_F(TerminalInfoSettings, PresetsFollowTheSettings) {
  Use(1, 0, 0, 0, L"");
  MainMsgTerminalInfo on;
  EXPECT_TRUE(on.sinkAutoStartStatus);
  EXPECT_FALSE(on.sinkNotificationStatus);
  EXPECT_EQ(2, on.id);
  EXPECT_EQ(KIND_NONE, on.kind);
  EXPECT_EQ((std::vector<int>{21, 22, 23}), on.responseItems);
  EXPECT_EQ(1920, on.width);
  EXPECT_EQ(1080, on.height);
  EXPECT_TRUE(on.hardWareMenuKey && on.srcWfdSupport && on.srcZepSupport && on.hardWareKey);
  EXPECT_TRUE(on.bypassHardwareKey && on.mbrowser);
  EXPECT_FALSE(on.connectedOtherDevice);
}

// A full answer as the simulated phone writes it: every key it reads lands in its member.
TEST_F(TerminalInfoSettings, ThePhonesFullAnswerFromAnIndependentWriter) {
  const auto answers = main_messages_test::PhoneAnswers();
  ASSERT_EQ(1u, answers.count("terminal-info")) << "the simulated phone did not run";
  messages_test::LogCapture log;
  MainMsgTerminalInfo m;
  ASSERT_TRUE(m.Decode(messages_test::Parse(answers.at("terminal-info"))));
  // Keys of later phones are warned about and skipped; inside "User" they are skipped quietly.
  EXPECT_EQ(
      (std::vector<std::wstring>{kCreated[0], kCreated[1], L"WARNING: Invalid Object Tag.(Tag : Density)",
                                 L"WARNING: Invalid Object Tag.(Tag : FoldState)"}),
      log.Texts());
  EXPECT_EQ(KIND_RESP, m.kind);
  EXPECT_TRUE(m.result);
  const std::vector<std::pair<const CString*, const wchar_t*>> texts = {
      {&m.callForwardVersion, L"2.0"},
      {&m.modelName, L"SM-X910"},
      {&m.displayName, L"Galaxy Tab"},
      {&m.userFriendlyDisplayName, L"Ana's \ud0ed"},
      {&m.baseModel, L"gts9ultra"},
      {&m.platform, L"Android"},
      {&m.platformVersion, L"14"},
      {&m.version, L"6.1.27"},
      {&m.productCode, L"SM-X910NZAAEUB"},
      {&m.serialNumber, L"R52W1234567"},
      {&m.imei, L"356938035643809"},
      {&m.phoneNumber, L"+821012345678"},
      {&m.orientation, L"H"},
      {&m.apkVersion, L"3.2.1.123"},
      {&m.wifiMacAddress, L"a0:b1:c2:d3:e4:f5"},
      {&m.user.desc, L"owner"},
      {&m.user.id, L"ana@example.invalid"},
      {&m.user.name, L"Ana \u00d6"},
  };
  for (const auto& [field, expected] : texts) EXPECT_EQ(CString(expected), *field);
  EXPECT_EQ(2960, m.width);
  EXPECT_EQ(1848, m.height);
  EXPECT_EQ(2, m.deviceType);
  EXPECT_EQ(2, m.sourceEncryptVersion);
  EXPECT_EQ(1, m.supportWfdResolutionChange);
  EXPECT_EQ(0, m.reservedValue);
  const std::vector<std::pair<bool, bool>> flags = {
      {m.hardWareMenuKey, false},
      {m.supportCocktailBar, true},
      {m.isWfdPause, true},
      {m.simState, true},
      {m.srcWfdSupport, false},
      {m.srcZepSupport, false},
      {m.hardWareKey, false},
      {m.supportSymmetric, true},
      {m.bypassHardwareKey, false},
      {m.callForwarding, true},
      {m.mbrowser, false},
      {m.isVideo, true},
      {m.connectedOtherDevice, true},
      {m.sourceAppSwitchLongClickChange, true},
      {m.unsupportRotationDevice, true},
      {m.sourceIdcConnectBeforehand, true},
      {m.securedKmsSupport, true},
  };
  for (size_t i = 0; i < flags.size(); ++i) EXPECT_EQ(flags[i].second, flags[i].first) << "flag #" << i;
  // The PC's own members are never read from the phone.
  EXPECT_TRUE(m.sinkMac.IsEmpty());
  EXPECT_FALSE(m.sinkIdcConnectBeforehand);

  MainMsgTerminalInfo refused;
  ASSERT_TRUE(refused.Decode(messages_test::Parse(answers.at("terminal-info-refused"))));
  EXPECT_FALSE(refused.result);
  EXPECT_EQ(409, refused.code);
  EXPECT_EQ(CString(L"connected to another PC"), refused.reason);
}

TEST_F(TerminalInfoSettings, DecodeFailuresAndSkips) {
  const auto param = [](const std::string& p) {
    return R"({"TYPE":"RESP","MSG":"TerminalInfo","PARAM":)" + p + "}";
  };
  const auto failed = [](const std::wstring& first) {
    return std::vector<std::wstring>{first, L"DecodeParam() failed."};
  };
  const struct {
    std::string json;
    bool ok;
    std::vector<std::wstring> log;
  } cases[] = {
      {param(R"({"ModelName":"m"})"), true, {}},
      {param(R"({"DeviceType":"2"})"), false, failed(L"Invalid Code type.(Type : 2)")},
      {param(R"({"DeviceType":1.0})"), false, failed(L"Invalid Code type.(Type : 5)")},
      {param(R"({"HardWareMenuKey":1})"), false, failed(L"Invalid Code type.(Type : 4)")},
      {param(R"({"IMEI":null})"), false, failed(L"Invalid Code type.(Type : 6)")},
      {param(R"({"User":"x"})"), false, failed(L"Invalid Code type.(Type : 2)")},
      {param(R"({"User":{"Name":1}})"), false, failed(L"Invalid \"Name\" type.")},
      {param(R"({"User":{"ID":[]}})"), false, failed(L"Invalid \"ID\" type.")},
      {param(R"({"User":{"Desc":false}})"), false, failed(L"Invalid \"Desc\" type.")},
      {param(R"({"Resolution":[1080]})"), false, failed(L"Invalid JSON type.(type : 1)")},
      {param(R"({"Resolution":{"Width":"1080"}})"), false, failed(L"Invalid Code type.(Type : 2)")},
      {param(R"({"Resolution":{"Orientation":2}})"), false, failed(L"Invalid Code type.(Type : 4)")},
      {param(R"({"SinkMAC":"x","sinktype":1})"),
       true,
       {L"WARNING: Invalid Object Tag.(Tag : SinkMAC)", L"WARNING: Invalid Object Tag.(Tag : sinktype)"}},
      {param(R"(["ModelName"])"), false, failed(L"Invalid JSON type.(type : 1)")},
      {R"({"TYPE":"RESP","RESULT":1})", false, {L"Invalid JSON type(Tag : RESULT)"}},
      {R"({"TYPE":"NOTI"})", false, {L"Invalid JSON tag(Tag : TYPE)"}},
      {R"({"TYPE":true})", false, {L"Invalid JSON type(Tag : TYPE)"}},
      {R"({"MSG":"terminalinfo"})", false, {L"Invalid JSON tag(Tag : MSG)"}},
      {R"({"MSG":"TerminalInfo","Extra":{}})", true, {L"Invalid message tag : Extra"}},
      {R"({"REASON":{"CODE":"1"}})", false, {L"Invalid Code type.(Type : 2)", L"DecodeReason() failed."}},
      {R"("TerminalInfo")", false, {L"Invalid JSON type(Tag : TerminalInfo)"}},
  };
  for (const auto& c : cases) {
    MainMsgTerminalInfo m;
    messages_test::LogCapture log;
    EXPECT_EQ(c.ok, m.Decode(messages_test::Parse(c.json))) << c.json;
    EXPECT_EQ(c.log, log.Texts()) << c.json;
  }
  // Without "Resolution" and "HardWareMenuKey" their presets stay; the values read before a
  // failure stay too.
  MainMsgTerminalInfo m;
  EXPECT_FALSE(m.Decode(
      messages_test::Parse(param(R"({"ModelName":"m","Resolution":{"Height":720},"DeviceType":"x"})"))));
  EXPECT_EQ(CString(L"m"), m.modelName);
  EXPECT_EQ(1920, m.width);
  EXPECT_EQ(720, m.height);
  EXPECT_TRUE(m.hardWareMenuKey);
}

}  // namespace
