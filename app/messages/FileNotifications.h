// Two one-text notices of the keyboard-and-mouse channel:
//
//   "SEND_FILE_NOTIFICATION"  NOTI from the phone: who sends a file; nothing in it is read
//   "DragDropFileTransfer"    NOTI from the PC: a drag pulled from the phone onto the PC
//                             (event text "DRAG_PULL")
//
// Both write {"TYPE":"NOTI","MSG":<name>,"PARAM":{<key>:<text>}} and accept any received text.
#pragma once

#include "app/messages/ServiceMessage.h"

namespace MorvaneKelda {

class MsgSendFileNotification : public ServiceMessage {
 public:
  explicit MsgSendFileNotification(int kind = KIND_NOTI) : ServiceMessage(kind, 31) {}

  int Encode(char* buffer, int* length) override;
  bool Decode(const json::Value& value) override { return AcceptAnyDecode(value); }

  CString sender;
};

class MsgDragFileEvent : public ServiceMessage {
 public:
  explicit MsgDragFileEvent(int kind = KIND_NOTI) : ServiceMessage(kind, 12) {}

  int Encode(char* buffer, int* length) override;
  bool Decode(const json::Value& value) override { return AcceptAnyDecode(value); }

  CString event;
};

}  // namespace MorvaneKelda
