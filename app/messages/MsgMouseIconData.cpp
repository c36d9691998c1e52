#include "app/messages/MsgMouseIconData.h"

#include "app/messages/MessageName.h"
#include "app/messages/ServiceProtocolLog.h"

namespace MorvaneKelda {

bool MsgMouseIconData::DecodeParam(const json::Value& value) {
  if (!value.IsObject()) return service_envelope::ParamTypeError(value);
  for (const json::Pair& p : value.GetObject()) {
    if (p.name == "MOUSE_CURSOR_ID" && p.value.IsInt()) {
      mouseCursorId = p.value.GetInt();
    } else if (p.name == "IS_NIGHT_MODE" && p.value.IsBool()) {
      isNightMode = p.value.GetBool();
    } else {
      PROTOCOL_LOG(PROTOCOL_ERROR, L"Invalid Value.(value : %s)", service_envelope::Wide(p.name).GetString());
      return false;
    }
  }
  return true;
}

bool MsgMouseIconData::Decode(const json::Value& value) {
  if (!value.IsObject()) return false;
  for (const json::Pair& p : value.GetObject()) {
    if (p.name == "MSG") {
      if (!service_envelope::CheckMessageName(p.value, "MOUSE_CURSOR_CHANGE")) return false;
    } else if (p.name == "PARAM") {
      if (!DecodeParam(p.value)) {
        PROTOCOL_LOG(PROTOCOL_ERROR, L"DecodeParam() failed.");
        return false;
      }
    } else if (p.name != "TYPE") {
      PROTOCOL_LOG(PROTOCOL_ERROR, L"Invalid message tag : %s", service_envelope::Wide(p.name).GetString());
    }
  }
  return true;
}

}  // namespace MorvaneKelda
