#include "app/messages/MsgDesktopModeState.h"

#include "app/messages/MessageName.h"
#include "app/messages/ServiceProtocolLog.h"

namespace MorvaneKelda {

bool MsgDesktopModeState::DecodeParam(const json::Value& value) {
  if (!value.IsObject()) return service_envelope::ParamTypeError(value);
  for (const json::Pair& p : value.GetObject()) {
    if (p.name != "info" || !p.value.IsInt()) continue;
    desktopModeState = p.value.GetInt();
    PROTOCOL_LOG(PROTOCOL_DEBUG, L"Decoded Kelda State : %d ", desktopModeState);
  }
  return true;
}

bool MsgDesktopModeState::Decode(const json::Value& value) {
  if (!value.IsObject()) return false;
  PROTOCOL_LOG(PROTOCOL_DEBUG, L"Decoding to MsgDesktopModeState");
  for (const json::Pair& p : value.GetObject()) {
    if (p.name == "MSG") {
      if (!service_envelope::CheckMessageName(p.value, "StartStreaming")) return false;
    } else if (p.name == "PARAM") {
      if (!DecodeParam(p.value)) {
        PROTOCOL_LOG(PROTOCOL_ERROR, L"DecodeParam() failed.");
        return false;
      }
    }
  }
  return true;
}

}  // namespace MorvaneKelda
