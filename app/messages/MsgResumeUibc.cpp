#include "app/messages/MsgResumeUibc.h"

#include "app/messages/MessageName.h"
#include "app/messages/ServiceProtocolLog.h"

namespace MorvaneKelda {

bool MsgResumeUibc::Decode(const json::Value& value) {
  if (!value.IsObject()) return false;
  PROTOCOL_LOG(PROTOCOL_DEBUG, L"Decoding to MsgResumeUibc");
  bool named = false;
  for (const json::Pair& p : value.GetObject()) {
    if (p.name != "MSG") continue;
    if (!service_envelope::CheckMessageName(p.value, "UIBC_RESUME")) return false;
    named = true;
  }
  // A text without the name is not this message.
  if (!named) PROTOCOL_LOG(PROTOCOL_ERROR, L"Invalid JSON tag(Tag : %s)", L"MSG");
  return named;
}

}  // namespace MorvaneKelda
