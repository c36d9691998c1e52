#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/messages/MainPhoneScreenEvents.h"
#include "app/messages/tests/MainMessageTestSupport.h"

using namespace MorvaneKeldaMain;
using main_messages_test::Envelope;
using main_messages_test::RunDecodeRows;

namespace {

struct DragRow {
  std::string json;
  bool ok;
  std::vector<std::wstring> log;
  Envelope envelope;
  int dragDropId;
};

TEST(FileTransferDataDecode, Cases) {
  // "TYPE" never sets the kind.
  const Envelope unset;
  const std::vector<std::wstring> badParam = {L"Invalid Value.(value : DragDropID)",
                                              L"DecodeParam() failed."};
  const std::vector<DragRow> rows = {
      {R"({"MSG":"DRAGDROP","TYPE":"NOTI","PARAM":{"DragDropID":3}})", true, {}, unset, 3},
      {R"({"MSG":"DRAGDROP","TYPE":"NOTI"})", true, {}, unset, 0},
      {R"({"PARAM":{"DragDropID":-2}})", true, {}, unset, -2},
      {R"({"PARAM":{"DragDropID":4294967299}})", true, {}, unset, 3},
      {R"({"PARAM":{"DragDropID":2147483648}})", true, {}, unset, -2147483647 - 1},
      {R"({"PARAM":{"DragDropID":18446744073709551615}})", true, {}, unset, -1},
      {R"({"PARAM":{}})", true, {}, unset, 0},
      {R"({"MSG":"DRAGDROP","TYPE":"REQ","PARAM":{"DragDropID":3}})",
       false,
       {L"Invalid JSON tag(Tag : TYPE)"},
       unset,
       0},
      {R"({"TYPE":"notI"})", false, {L"Invalid JSON tag(Tag : TYPE)"}, unset, 0},
      {R"({"TYPE":3})", false, {L"Invalid JSON type(Tag : TYPE)"}, unset, 0},
      {R"({"PARAM":{"DragDropID":"3"}})", false, badParam, unset, 0},
      {R"({"PARAM":{"DragDropID":3.0}})", false, badParam, unset, 0},
      {R"({"PARAM":{"DragDropID":1,"Other":2}})",
       false,
       {L"Invalid Value.(value : Other)", L"DecodeParam() failed."},
       unset,
       1},
      {R"({"PARAM":[3]})", false, {L"Invalid JSON type.(type : 1)", L"DecodeParam() failed."}, unset, 0},
      {R"({"PARAM":null})", false, {L"Invalid JSON type.(type : 6)", L"DecodeParam() failed."}, unset, 0},
      {R"({"MSG":"DRAGDROP","RESULT":true})", false, {L"Invalid message tag : RESULT"}, unset, 0},
      {R"({"MSG":"dragdrop"})", false, {L"Invalid JSON tag(Tag : MSG)"}, unset, 0},
      {R"({"MSG":1})", false, {L"Invalid JSON type(Tag : MSG)"}, unset, 0},
      {R"(["DRAGDROP"])", false, {}, unset, 0},
      {R"("DRAGDROP")", false, {}, unset, 0},
  };
  RunDecodeRows<MainMsgFileTransferData>(rows, [](const DragRow& row, const MainMsgFileTransferData& m) {
    EXPECT_EQ(row.dragDropId, m.dragDropId) << row.json;
    EXPECT_EQ(32, m.id) << row.json;
  });
}

struct CursorRow {
  std::string json;
  bool ok;
  std::vector<std::wstring> log;
  Envelope envelope;
  int cursorId;
  bool nightMode;
};

TEST(MouseIconDataDecode, Cases) {
  const Envelope unset;
  const std::vector<CursorRow> rows = {
      {R"({"MSG":"MOUSE_CURSOR_CHANGE","PARAM":{"MOUSE_CURSOR_ID":1002,"IS_NIGHT_MODE":true}})",
       true,
       {},
       unset,
       1002,
       true},
      {R"({"MSG":"MOUSE_CURSOR_CHANGE","PARAM":{"IS_NIGHT_MODE":true}})", true, {}, unset, 1000, true},
      {R"({"PARAM":{"IS_NIGHT_MODE":false,"MOUSE_CURSOR_ID":-1}})", true, {}, unset, -1, false},
      {R"({"PARAM":{"MOUSE_CURSOR_ID":4294968296}})", true, {}, unset, 1000, false},
      {R"({"MSG":"MOUSE_CURSOR_CHANGE"})", true, {}, unset, 1000, false},
      {R"({"MSG":"MOUSE_CURSOR_CHANGE","TYPE":"NOTI","PARAM":{"MOUSE_CURSOR_ID":1}})",
       false,
       {L"Invalid message tag : TYPE"},
       unset,
       1000,
       false},
      {R"({"PARAM":{"IS_NIGHT_MODE":1}})",
       false,
       {L"Invalid Value.(value : IS_NIGHT_MODE)", L"DecodeParam() failed."},
       unset,
       1000,
       false},
      {R"({"PARAM":{"MOUSE_CURSOR_ID":true}})",
       false,
       {L"Invalid Value.(value : MOUSE_CURSOR_ID)", L"DecodeParam() failed."},
       unset,
       1000,
       false},
      {R"({"PARAM":{"MOUSE_CURSOR_ID":1.5}})",
       false,
       {L"Invalid Value.(value : MOUSE_CURSOR_ID)", L"DecodeParam() failed."},
       unset,
       1000,
       false},
      {R"({"PARAM":{"MOUSE_CURSOR_ID":7,"Cursor":1}})",
       false,
       {L"Invalid Value.(value : Cursor)", L"DecodeParam() failed."},
       unset,
       7,
       false},
      {R"({"PARAM":"1002"})",
       false,
       {L"Invalid JSON type.(type : 2)", L"DecodeParam() failed."},
       unset,
       1000,
       false},
      {R"({"MSG":"MOUSE_CURSOR_CHANGE","RESULT":true})",
       false,
       {L"Invalid message tag : RESULT"},
       unset,
       1000,
       false},
      {R"({"MSG":"DRAGDROP"})", false, {L"Invalid JSON tag(Tag : MSG)"}, unset, 1000, false},
      {R"(true)", false, {}, unset, 1000, false},
  };
  RunDecodeRows<MainMsgMouseIconData>(rows, [](const CursorRow& row, const MainMsgMouseIconData& m) {
    EXPECT_EQ(row.cursorId, m.cursorId) << row.json;
    EXPECT_EQ(row.nightMode, m.nightMode) << row.json;
    EXPECT_EQ(33, m.id) << row.json;
  });
}

TEST(PhoneScreenEvents, NeverEncoded) {
  std::vector<std::unique_ptr<MainServiceMessage>> messages;
  messages.push_back(std::make_unique<MainMsgFileTransferData>());
  messages.push_back(std::make_unique<MainMsgMouseIconData>());
  for (auto& m : messages) main_messages_test::ExpectNeverEncoded(*m);
}

}  // namespace
