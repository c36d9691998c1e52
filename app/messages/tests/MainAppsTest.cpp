#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/messages/MainApps.h"
#include "app/messages/tests/MainMessageTestSupport.h"

using namespace MorvaneKeldaMain;
using main_messages_test::EncodeCase;
using main_messages_test::OwnLine;

namespace {

// A launch request with every text set (each named after its member), then the code.
std::unique_ptr<MainMsgLaunchApp> Full(int code) {
  auto m = std::make_unique<MainMsgLaunchApp>();
  m->SetParam1(L"p1");
  m->SetParam2(L"p2");
  m->param3 = "p3";
  for (size_t i = 0; i < m->extraParams.size(); ++i) m->extraParams[i] = "e" + std::to_string(i);
  m->SetExtraParam(L"e0");
  m->number = 42;
  m->actionCode = code;
  return m;
}

std::unique_ptr<MainMsgLaunchApp> Only(int code, const wchar_t* first) {
  auto m = std::make_unique<MainMsgLaunchApp>();
  m->SetParam1(first);
  m->actionCode = code;
  return m;
}

TEST(LaunchApp, ActionTextsByCode) {
  const struct {
    std::unique_ptr<MainMsgLaunchApp> message;
    const char* text;
  } cases[] = {
      {Full(0), "0/&%p1/&%p2/&%e5"},
      {Full(1), "1/&%p1/&%e1"},
      {Full(2), "2/&%p1/&%p2/&%e5"},
      {Full(3), "3/&%p1/&%p2/&%e5"},
      {Full(9), "9/&%p1/&%p2/&%e5"},
      {Full(16), "16/&%e2"},
      {Full(18), "18/&%e6/&%e7/&%42"},
      {Full(19), "19/&%p1/&%e0/&%e4"},
      {Full(20), "20"},
      {Full(99), "99/&%p1/&%e0"},
      {Full(101), "101/&%p1/&%p2/&%e5"},
      {Full(102), "102/&%e3/&%p3"},
      {Full(-1), "-1/&%p1/&%p2/&%e5"},
      {Full(7), "7/&%p1/&%p2/&%e5"},
      // Texts that are only written when set, and those that are always written.
      {Only(1, L"hi"), "1/&%hi"},
      {[] {
         auto m = Only(3, L"t");
         m->extraParams[5] = "x";
         return m;
       }(),
       "3/&%t/&%x"},
      {Only(2, L""), "2/&%"},
      {Only(18, L""), "18/&%/&%"},
      {Only(19, L""), "19/&%/&%/&%"},
      {Only(0, L"\ud55c \"q\""), "0/&%\xed\x95\x9c \"q\""},
  };
  for (const auto& c : cases) EXPECT_EQ(c.text, c.message->ActionText()) << c.text;
}

TEST(LaunchApp, EncodeIsANoticeOnly) {
  main_messages_test::RunEncodeCases(
      {
          {[] { return std::unique_ptr<MainServiceMessage>(Only(2, L"alarm-7")); },
           R"({"TYPE":"NOTI","MSG":"DEVICE_LAUNCH_APP_EVENT","PARAM":{"NotiInfo":"2/&%alarm-7"}})"},
          {[] { return std::unique_ptr<MainServiceMessage>(Only(0, L"\"\\\u00e9")); },
           "{\"TYPE\":\"NOTI\",\"MSG\":\"DEVICE_LAUNCH_APP_EVENT\",\"PARAM\":{\"NotiInfo\":\"0/"
           "&%\\\"\\\\\xc3\xa9\"}}"},
          {[] {
             auto m = Only(2, L"x");
             m->kind = KIND_REQ;
             return std::unique_ptr<MainServiceMessage>(std::move(m));
           },
           nullptr, L"Invalid message type."},
          {[] {
             auto m = Only(2, L"x");
             m->kind = KIND_NONE;
             return std::unique_ptr<MainServiceMessage>(std::move(m));
           },
           nullptr, L"Invalid message type."},
      },
      [](const std::string& text) {
        return std::vector<std::wstring>{OwnLine(L"MainMsgLaunchApp - Encoded Json String : %s", text)};
      });
  const MainMsgLaunchApp m;
  EXPECT_EQ(18, m.id);
  EXPECT_EQ(KIND_NOTI, m.kind);
  EXPECT_EQ(-1, m.actionCode);
}

struct Items {
  const wchar_t* address = L"";
  const wchar_t* secondAddress = L"";
  const wchar_t* item0 = L"";
  const wchar_t* item1 = L"";
  const wchar_t* item2 = L"";
  const wchar_t* item3 = L"";
  const wchar_t* item4 = L"";
};

TEST(FavoriteApps, PositionsFillTheItems) {
  const struct {
    std::string info;
    size_t positions;
    Items items;
  } cases[] = {
      {"a/&%http://10.0.0.2:6007/list/&%http://10.0.0.2:6007/icons",
       3,
       {L"http://10.0.0.2:6007/list", L"http://10.0.0.2:6007/icons"}},
      {"a/&%http://h/l/&%http://h/i/&%d/&%e",
       5,
       {L"http://h/l", L"http://h/i", L"a", L"http://h/l", L"http://h/i", L"d", L"e"}},
      {"a/&%b/&%c", 3, {L"", L"", L"a", L"", L"b", L"c"}},
      {"a/&%b/&%c/&%d", 4, {L"", L"", L"a", L"", L"b", L"c"}},
      {"a/&%b/&%c/&%d/&%e/&%f", 6, {L"", L"", L"a", L"b", L"c", L"d", L"e"}},
      {"a/&%b", 2, {L"", L"", L"", L"", L"b"}},
      // An empty rest is no position.
      {"a/&%b/&%", 2, {L"", L"", L"", L"", L"b"}},
      {"a/&%", 1, {}},
      // Without the separator nothing is filled, and there are no positions.
      {"a b c", 0, {}},
      {"", 0, {}},
  };
  for (const auto& c : cases) {
    MainMsgFavoriteApps m;
    messages_test::LogCapture log;
    const std::string json =
        R"({"TYPE":"NOTI","MSG":"DEVICE_NOTIFICATION_LAUNCHAPP_LIST_EVENT","PARAM":{"NotiInfo":")" + c.info +
        "\"}}";
    ASSERT_TRUE(m.Decode(messages_test::Parse(json))) << c.info;
    EXPECT_TRUE(log.Texts().empty()) << c.info;
    EXPECT_EQ(c.positions, m.positions.size()) << c.info;
    EXPECT_EQ(CString(c.items.address), m.address) << c.info;
    EXPECT_EQ(CString(c.items.secondAddress), m.secondAddress) << c.info;
    EXPECT_EQ(CString(c.items.item0), m.item0) << c.info;
    EXPECT_EQ(CString(c.items.item1), m.item1) << c.info;
    EXPECT_EQ(CString(c.items.item2), m.item2) << c.info;
    EXPECT_EQ(CString(c.items.item3), m.item3) << c.info;
    EXPECT_EQ(CString(c.items.item4), m.item4) << c.info;
    EXPECT_TRUE(m.textA.IsEmpty() && m.textB.IsEmpty()) << c.info;
  }
}

TEST(FavoriteApps, Envelope) {
  const struct {
    std::string json;
    bool ok;
    std::vector<std::wstring> log;
    int kind;
  } cases[] = {
      {R"({"TYPE":"REQ","MSG":"DEVICE_NOTIFICATION_URLPATH_EVENT","PARAM":{"NotiInfo":"x/&%http://a/&%http://b"}})",
       true,
       {},
       KIND_REQ},
      {R"({"TYPE":"RESP","RESULT":false,"REASON":{"CODE":1,"Message":"m"},"PARAM":{"Other":1}})",
       true,
       {},
       KIND_RESP},
      {R"({"TYPE":"NOTI","Extra":null})", true, {L"Invalid message tag : Extra"}, KIND_NOTI},
      {R"({"PARAM":{"NotiInfo":7}})",
       false,
       {L"Invalid Code type.(Type : 4)", L"DecodeParam() failed."},
       KIND_NONE},
      {R"({"PARAM":"x/&%y"})", false, {L"Invalid JSON type.(type : 2)", L"DecodeParam() failed."}, KIND_NONE},
      {R"({"MSG":"DEVICE_LAUNCH_APP_EVENT"})", false, {L"Invalid JSON tag(Tag : MSG)"}, KIND_NONE},
      {R"({"TYPE":"AUTH"})", false, {L"Invalid JSON tag(Tag : TYPE)"}, KIND_NONE},
      {R"("x")", false, {}, KIND_NONE},
  };
  for (const auto& c : cases) {
    MainMsgFavoriteApps m(KIND_REQ);
    messages_test::LogCapture log;
    EXPECT_EQ(c.ok, m.Decode(messages_test::Parse(c.json))) << c.json;
    EXPECT_EQ(c.log, log.Texts()) << c.json;
    EXPECT_EQ(c.kind, m.kind) << c.json;
    EXPECT_EQ(20, m.id);
  }
  MainMsgFavoriteApps received;
  ASSERT_TRUE(received.Decode(messages_test::Parse(cases[0].json)));
  EXPECT_EQ(CString(L"http://a"), received.address);
  main_messages_test::ExpectNeverEncoded(received);
}

}  // namespace
