#include "app/messages/MsgResumeUibc.h"

#include "app/messages/MessageName.h"
#include "app/messages/ServiceProtocolLog.h"

namespace MorvaneKelda {

bool MsgResumeUibc::Decode(const json::Value& value) {
  if (!value.IsObject()) return false;
  PROTOCOL_LOG(PROTOCOL_DEBUG, L"Decoding to MsgResumeUibc");
  for (const json::Pair& p : value.GetObject()) {
    if (p.name != "MSG") continue;
    if (!service_envelope::CheckMessageName(p.value, "UIBC_RESUME")) return false;
  }
  // The factory only hands over texts named "UIBC_RESUME"; one without a name is accepted too.
  return true;
}

}  // namespace MorvaneKelda
