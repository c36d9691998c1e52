// "RESUME_ITEM_SHARE_EVENT": the phone offers items to resume on the PC. Nothing here acts on
// them, so the message carries nothing: every text decodes, and nothing is ever written.
#pragma once

#include "app/messages/ServiceMessage.h"

namespace MorvaneKeldaMain {

class MainMsgResumeItems : public MainServiceMessage {
 public:
  MainMsgResumeItems() : MainServiceMessage(KIND_NONE, 12) {}

  // Writes nothing and answers 0: there is no text, not even a length to ask for.
  int Encode(char*, int*) override { return 0; }
  bool Decode(const json::Value& value) override { return AcceptAnyDecode(value); }
};

}  // namespace MorvaneKeldaMain
