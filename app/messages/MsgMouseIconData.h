// "MOUSE_CURSOR_CHANGE": the phone's pointer changed. It names one of the phone's pointer-icon
// types (1000 the default arrow); the PC shows a cursor of its own for it. Received only.
#pragma once

#include "app/messages/ServiceMessage.h"

namespace MorvaneKelda {

class MsgMouseIconData : public ServiceMessage {
 public:
  explicit MsgMouseIconData(int kind = KIND_NOTI) : ServiceMessage(kind, 33) {}

  // The PC never sends it: -1, and *length stays as it was.
  int Encode(char*, int*) override { return -1; }
  // "TYPE" is skipped whatever it holds, so kind stays as it was created.
  bool Decode(const json::Value& value) override;

  int mouseCursorId = 1000;  // "MOUSE_CURSOR_ID"
  bool isNightMode = false;  // "IS_NIGHT_MODE"

 private:
  bool DecodeParam(const json::Value& value);
};

}  // namespace MorvaneKelda
