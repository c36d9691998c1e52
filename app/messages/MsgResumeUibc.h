// "UIBC_RESUME": the phone asks the PC to resume its keyboard and mouse input. It carries
// nothing beyond its name. Received only.
#pragma once

#include "app/messages/ServiceMessage.h"

namespace MorvaneKelda {

class MsgResumeUibc : public ServiceMessage {
 public:
  explicit MsgResumeUibc(int kind = KIND_AUTH) : ServiceMessage(kind, 36) {}

  // The PC never sends it: -1, and *length stays as it was.
  int Encode(char*, int*) override { return -1; }
  // Every "MSG" must be "UIBC_RESUME"; every other member is skipped.
  bool Decode(const json::Value& value) override;
};

}  // namespace MorvaneKelda
