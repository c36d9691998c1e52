// The phone's pointer, file-URL, desktop-mode and resume messages: the PC only reads them.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/messages/MsgDesktopModeState.h"
#include "app/messages/MsgFileUrlList.h"
#include "app/messages/MsgMouseIconData.h"
#include "app/messages/MsgResumeUibc.h"
#include "app/messages/tests/MessageTestSupport.h"

using namespace MorvaneKelda;
using messages_test::DecodeCase;
using messages_test::RunDecodeCases;

namespace {

TEST(MouseIconData, Decodes) {
  const std::vector<DecodeCase> cases = {
      {R"({"TYPE":"NOTI","MSG":"MOUSE_CURSOR_CHANGE","PARAM":{"MOUSE_CURSOR_ID":1002,"IS_NIGHT_MODE":true}})",
       true,
       {}},
      // 1: "TYPE" is skipped whatever it holds
      {R"({"TYPE":5,"MSG":"MOUSE_CURSOR_CHANGE","PARAM":{}})", true, {}},
      {R"({"TYPE":"RESP","PARAM":{"MOUSE_CURSOR_ID":4294968297}})", true, {}},
      {R"({"PARAM":{"IS_NIGHT_MODE":1}})",
       false,
       {L"Invalid Value.(value : IS_NIGHT_MODE)", L"DecodeParam() failed."}},
      // 4: the field read before the failure keeps its value
      {R"({"PARAM":{"MOUSE_CURSOR_ID":1010,"MOUSE_CURSOR_ID":"1011"}})",
       false,
       {L"Invalid Value.(value : MOUSE_CURSOR_ID)", L"DecodeParam() failed."}},
      {R"({"PARAM":{"Cursor":1}})", false, {L"Invalid Value.(value : Cursor)", L"DecodeParam() failed."}},
      {R"({"PARAM":[1002]})", false, {L"Invalid JSON type.(type : 1)", L"DecodeParam() failed."}},
      {R"({"PARAM":null})", false, {L"Invalid JSON type.(type : 6)", L"DecodeParam() failed."}},
      {R"({"MSG":"MOUSE_CURSOR"})", false, {L"Invalid JSON tag(Tag : MSG)"}},
      {R"({"MSG":["MOUSE_CURSOR_CHANGE"]})", false, {L"Invalid JSON type(Tag : MSG)"}},
      {R"({"RESULT":true,"Msg":"x"})", true, {L"Invalid message tag : RESULT", L"Invalid message tag : Msg"}},
      {R"([{"MSG":"MOUSE_CURSOR_CHANGE"}])", false, {}},
  };
  RunDecodeCases(
      cases, [] { return MsgMouseIconData(); },
      [](size_t i, const MsgMouseIconData& m) {
        EXPECT_EQ(KIND_NOTI, m.kind);
        EXPECT_EQ(33, m.id);
        const int cursor = i == 0 ? 1002 : i == 2 ? 1001 : i == 4 ? 1010 : 1000;
        EXPECT_EQ(cursor, m.mouseCursorId) << i;
        EXPECT_EQ(i == 0, m.isNightMode) << i;
      });
}

TEST(FileUrlList, Decodes) {
  const std::wstring decoding = L"Decoding to MsgFileUrlList";
  const std::vector<DecodeCase> cases = {
      {R"({"TYPE":"REQ","MSG":"FILE_SHR","Info":"aHR0cDovLzEwLjAuMC4yOjgwODA=","PARAM":{"x":1}})",
       true,
       {decoding}},
      // 1: the bytes stay as received
      {R"({"Info":"http://h/\u00e9?a=1&b=%41"})", true, {decoding}},
      // 2: the URL inside "PARAM" is not read
      {R"({"MSG":"FILE_SHR","PARAM":{"Info":"http://x"}})", true, {decoding}},
      {R"({"TYPE":7,"RESULT":"x","Other":[]})", true, {decoding}},
      {R"({"Info":5})", false, {decoding, L"Invalid JSON type(Tag : Info)"}},
      {R"({"MSG":"FILE"})", false, {decoding, L"Invalid JSON tag(Tag : MSG)"}},
      {R"({"MSG":null})", false, {decoding, L"Invalid JSON type(Tag : MSG)"}},
      {R"(["FILE_SHR"])", false, {}},
  };
  RunDecodeCases(
      cases, [] { return MsgFileUrlList(); },
      [](size_t i, const MsgFileUrlList& m) {
        EXPECT_EQ(KIND_AUTH, m.kind);
        EXPECT_EQ(34, m.id);
        const char* url = i == 0   ? "aHR0cDovLzEwLjAuMC4yOjgwODA="
                          : i == 1 ? "http://h/\xc3\xa9?a=1&b=%41"
                                   : "";
        EXPECT_EQ(url, m.urlInfo) << i;
      });
}

TEST(DesktopModeState, Decodes) {
  const std::wstring decoding = L"Decoding to MsgDesktopModeState";
  const std::vector<DecodeCase> cases = {
      {R"({"TYPE":"NOTI","MSG":"StartStreaming","PARAM":{"info":2}})",
       true,
       {decoding, L"Decoded Kelda State : 2 "}},
      {R"({"PARAM":{"Info":4,"info":"4","mode":1}})", true, {decoding}},
      {R"({"TYPE":1,"RESULT":"x","PARAM":{"info":-4294967295}})",
       true,
       {decoding, L"Decoded Kelda State : 1 "}},
      {R"({"PARAM":"4"})", false, {decoding, L"Invalid JSON type.(type : 2)", L"DecodeParam() failed."}},
      {R"({"MSG":"startstreaming"})", false, {decoding, L"Invalid JSON tag(Tag : MSG)"}},
      {R"({"MSG":true})", false, {decoding, L"Invalid JSON type(Tag : MSG)"}},
      {R"([])", false, {}},
  };
  RunDecodeCases(
      cases, [] { return MsgDesktopModeState(); },
      [](size_t i, const MsgDesktopModeState& m) {
        EXPECT_EQ(KIND_AUTH, m.kind);
        EXPECT_EQ(35, m.id);
        EXPECT_EQ(i == 0 ? 2 : i == 2 ? 1 : 0, m.desktopModeState) << i;
      });
}

TEST(ResumeUibc, Decodes) {
  const std::wstring decoding = L"Decoding to MsgResumeUibc";
  const std::vector<DecodeCase> cases = {
      {R"({"MSG":"UIBC_RESUME"})", true, {decoding}},
      {R"({"TYPE":9,"PARAM":[],"MSG":"UIBC_RESUME","RESULT":"no"})", true, {decoding}},
      {R"({"MSG":"UIBC_RESUME","MSG":"UIBC"})", false, {decoding, L"Invalid JSON tag(Tag : MSG)"}},
      {R"({"MSG":36})", false, {decoding, L"Invalid JSON type(Tag : MSG)"}},
      {R"({"TYPE":"NOTI"})", true, {decoding}},
      {R"("UIBC_RESUME")", false, {}},
  };
  RunDecodeCases(
      cases, [] { return MsgResumeUibc(); },
      [](size_t, const MsgResumeUibc& m) {
        EXPECT_EQ(KIND_AUTH, m.kind);
        EXPECT_EQ(36, m.id);
      });
}

TEST(ReceivedOnlyMessages, EncodeWritesNothing) {
  std::vector<std::unique_ptr<ServiceMessage>> messages;
  messages.push_back(std::make_unique<MsgMouseIconData>());
  messages.push_back(std::make_unique<MsgFileUrlList>());
  messages.push_back(std::make_unique<MsgDesktopModeState>());
  messages.push_back(std::make_unique<MsgResumeUibc>());
  for (auto& m : messages) {
    messages_test::LogCapture log;
    char buffer[64] = "unchanged";
    int length = 0;
    EXPECT_EQ(-1, m->Encode(nullptr, &length));
    EXPECT_EQ(0, length);
    length = int(sizeof(buffer));
    EXPECT_EQ(-1, m->Encode(buffer, &length));
    EXPECT_EQ(int(sizeof(buffer)), length);
    EXPECT_STREQ("unchanged", buffer);
    EXPECT_TRUE(log.Texts().empty());
  }
}

}  // namespace
