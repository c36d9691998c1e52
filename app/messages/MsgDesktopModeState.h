// "StartStreaming": the phone's desktop-mode state code in "PARAM"."info" (the receiver acts
// on 1, 2 and 4). Received only.
#pragma once

#include "app/messages/ServiceMessage.h"

namespace MorvaneKelda {

class MsgDesktopModeState : public ServiceMessage {
 public:
  explicit MsgDesktopModeState(int kind = KIND_AUTH) : ServiceMessage(kind, 35) {}

  // The PC never sends it: -1, and *length stays as it was.
  int Encode(char*, int*) override { return -1; }
  // Keys other than "MSG" and "PARAM" ("TYPE" among them) are skipped.
  bool Decode(const json::Value& value) override;

  int desktopModeState = 0;

 private:
  bool DecodeParam(const json::Value& value);
};

}  // namespace MorvaneKelda
