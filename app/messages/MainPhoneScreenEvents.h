// Two notices that the phone sends while its screen is shown on the PC; the PC only receives
// them (Encode writes nothing and answers -1):
//
//   "DRAGDROP"             {"MSG", "TYPE":"NOTI", "PARAM":{"DragDropID": integer}}: a drag
//                          and drop started on the PC has reached the phone's screen
//   "MOUSE_CURSOR_CHANGE"  {"MSG", "PARAM":{"MOUSE_CURSOR_ID": integer, "IS_NIGHT_MODE":
//                          boolean}}, without "TYPE": the phone's pointer icon changed
//
// A value that is not an object fails without a log line. Neither sets the kind, which stays
// KIND_NONE. Integers outside the signed 32-bit range keep their low 32 bits; a negative id is
// the receiver's to drop.
#pragma once

#include "app/messages/ServiceMessage.h"

namespace MorvaneKeldaMain {

class MainMsgFileTransferData : public MainServiceMessage {
 public:
  MainMsgFileTransferData() : MainServiceMessage(KIND_NONE, 32) {}

  int Encode(char*, int*) override { return -1; }
  bool Decode(const json::Value& value) override;

  int dragDropId = 0;

 private:
  bool DecodeParam(const json::Value& value);
};

class MainMsgMouseIconData : public MainServiceMessage {
 public:
  MainMsgMouseIconData() : MainServiceMessage(KIND_NONE, 33) {}

  int Encode(char*, int*) override { return -1; }
  bool Decode(const json::Value& value) override;

  int cursorId = 1000;
  bool nightMode = false;

 private:
  bool DecodeParam(const json::Value& value);
};

}  // namespace MorvaneKeldaMain
