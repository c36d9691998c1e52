#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/messages/MainMsgVideoShare.h"
#include "app/messages/tests/MainMessageTestSupport.h"

using namespace MorvaneKeldaMain;
using main_messages_test::LengthLine;
using main_messages_test::OwnLine;

namespace {

std::unique_ptr<MainServiceMessage> Video(int subtype, int enabled = 0, int kind = KIND_NOTI) {
  auto m = std::make_unique<MainMsgVideoShare>();
  m->subtype = subtype;
  m->streamingEnabled = enabled;
  m->kind = kind;
  return m;
}

TEST(VideoShareEncode, BySubtypeWhateverTheKind) {
  const std::wstring on = L"[MorvaneKeldaMain::MainMsgVideoShare::Encode] VIDEO_STREAMING Enable TRUE";
  const std::wstring off = L"[MorvaneKeldaMain::MainMsgVideoShare::Encode] VIDEO_STREAMING Enable FALSE";
  const struct {
    std::function<std::unique_ptr<MainServiceMessage>()> make;
    const char* text;
    const std::wstring* switchLine;
  } cases[] = {
      {[] { return Video(3); }, R"({"TYPE":"NOTI","MSG":"VideoDashboardRequest"})", nullptr},
      {[] { return Video(3, 1, KIND_REQ); }, R"({"TYPE":"NOTI","MSG":"VideoDashboardRequest"})", nullptr},
      {[] { return Video(4, 1); }, R"({"TYPE":"NOTI","MSG":"VideoStreamingEnable","PARAM":"true"})", &on},
      {[] { return Video(4, -5, KIND_NONE); },
       R"({"TYPE":"NOTI","MSG":"VideoStreamingEnable","PARAM":"true"})", &on},
      {[] { return Video(4, 0); }, R"({"TYPE":"NOTI","MSG":"VideoStreamingEnable","PARAM":"false"})", &off},
      {[] { return Video(-1); }, R"({"TYPE":"NOTI"})", nullptr},
      {[] { return Video(0, 1); }, R"({"TYPE":"NOTI"})", nullptr},
  };
  for (const auto& c : cases) {
    main_messages_test::RunEncodeCases({{c.make, c.text}}, [&c](const std::string& text) {
      std::vector<std::wstring> lines;
      // The object is built for the size query and again for the copy.
      if (c.switchLine) lines.push_back(*c.switchLine);
      lines.push_back(LengthLine(text));
      if (c.switchLine) lines.push_back(*c.switchLine);
      lines.push_back(OwnLine(L"MainMsgVideoShare - Encoded Json String : %s", text));
      return lines;
    });
  }
}

struct VideoRow {
  std::string json;
  bool ok;
  std::vector<std::wstring> log;
  int subtype;
  int number0;
  int number2;
  const wchar_t* text1;
  const wchar_t* text6;
  const wchar_t* text7;
  const wchar_t* dashboard;
};

TEST(VideoShareDecode, Cases) {
  const std::vector<std::wstring> paramFailed = {L"DecodeParam() failed."};
  const std::vector<VideoRow> rows = {
      {R"({"TYPE":"NOTI","MSG":"VideoInfo","PARAM":"3/&%title/&%120/&%a/&%b/&%c/&%http://x/v.mp4/&%thumb"})",
       true,
       {},
       0,
       3,
       120,
       L"title",
       L"http://x/v.mp4",
       L"thumb",
       L""},
      {R"({"TYPE":"REQ","MSG":"VideoInfo","PARAM":" -4/&%t/&%x/&%a/&%b/&%c/&%d"})",
       true,
       {},
       0,
       -4,
       0,
       L"t",
       L"d",
       L"",
       L""},
      // Six positions: nothing is typed.
      {R"({"MSG":"VideoInfo","PARAM":"1/&%t/&%2/&%a/&%b/&%c"})", true, {}, 0, -1, -1, L"", L"", L"", L""},
      {R"({"MSG":"VideoInfo","PARAM":""})", false, paramFailed, 0, -1, -1, L"", L"", L"", L""},
      {R"({"MSG":"VideoInfo","PARAM":{"Info":"1"}})", false, paramFailed, 0, -1, -1, L"", L"", L"", L""},
      {R"({"MSG":"VideoInfo","PARAM":7})", false, paramFailed, 0, -1, -1, L"", L"", L"", L""},
      // A "PARAM" before "MSG" finds no subtype yet.
      {R"({"PARAM":"1/&%t/&%2/&%a/&%b/&%c/&%d","MSG":"VideoInfo"})", false, paramFailed, -1, -1, -1, L"", L"",
       L"", L""},
      // Nothing after a withdrawal's "MSG" is read.
      {R"({"TYPE":"NOTI","MSG":"VideoNotiRemove","PARAM":{"any":[1]},"TYPE":"AUTH","Other":1})",
       true,
       {},
       1,
       -1,
       -1,
       L"",
       L"",
       L"",
       L""},
      {R"({"MSG":"VideoDashboardShare","PARAM":"whole /&% text"})",
       true,
       {},
       2,
       -1,
       -1,
       L"",
       L"",
       L"",
       L"whole /&% text"},
      {R"({"MSG":"VideoDashboardShare","PARAM":""})", false, paramFailed, 2, -1, -1, L"", L"", L"", L""},
      // A second "MSG" with another name keeps the subtype.
      {R"({"MSG":"VideoDashboardShare","MSG":"Other","PARAM":"d"})",
       true,
       {},
       2,
       -1,
       -1,
       L"",
       L"",
       L"",
       L"d"},
      {R"({"MSG":"VideoInfo","RESULT":true,"REASON":{"CODE":1,"Message":"m"},"Extra":0})",
       true,
       {L"Invalid message tag : Extra"},
       0,
       -1,
       -1,
       L"",
       L"",
       L"",
       L""},
      {R"({"MSG":0})", false, {L"Invalid JSON type(Tag : MSG)"}, -1, -1, -1, L"", L"", L"", L""},
      {R"({"TYPE":"AUTH","MSG":"VideoInfo"})",
       false,
       {L"Invalid JSON tag(Tag : TYPE)"},
       -1,
       -1,
       -1,
       L"",
       L"",
       L"",
       L""},
      {R"(["VideoInfo"])", false, {}, -1, -1, -1, L"", L"", L"", L""},
  };
  for (const VideoRow& row : rows) {
    MainMsgVideoShare m;
    messages_test::LogCapture log;
    EXPECT_EQ(row.ok, m.Decode(messages_test::Parse(row.json))) << row.json;
    EXPECT_EQ(row.log, log.Texts()) << row.json;
    EXPECT_EQ(row.subtype, m.subtype) << row.json;
    EXPECT_EQ(row.number0, m.number0) << row.json;
    EXPECT_EQ(row.number2, m.number2) << row.json;
    EXPECT_EQ(CString(row.text1), m.text1) << row.json;
    EXPECT_EQ(CString(row.text6), m.text6) << row.json;
    EXPECT_EQ(CString(row.text7), m.text7) << row.json;
    EXPECT_EQ(CString(row.dashboard), m.dashboardText) << row.json;
    EXPECT_EQ(15, m.id);
  }
}

TEST(VideoShare, SplitKeepsAnEmptyRest) {
  MainMsgVideoShare m;
  EXPECT_TRUE(m.SplitVideoInfo(L"a/&%"));
  EXPECT_EQ((std::vector<CString>{L"a", L""}), m.positions);
}

}  // namespace
