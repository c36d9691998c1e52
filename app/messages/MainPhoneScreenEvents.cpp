#include "app/messages/MainPhoneScreenEvents.h"

#include "app/messages/MainMessageRules.h"
#include "app/messages/ServiceProtocolLog.h"

namespace MorvaneKeldaMain {

using service_envelope::KindBits;
using service_envelope::Wide;

namespace {

// One "MSG" name, no line for a value that is not an object, and a key that the class does
// not read fails.
service_envelope::Rules ScreenEventRules(const char* name, unsigned kinds,
                                         std::function<bool(const json::Value&)> param) {
  service_envelope::Rules rules = StrictRules(name, kinds, std::move(param));
  rules.tag = {};
  return rules;
}

bool InvalidValue(const std::string& key) {
  PROTOCOL_LOG(PROTOCOL_ERROR, L"Invalid Value.(value : %s)", Wide(key).GetString());
  return false;
}

}  // namespace

bool MainMsgFileTransferData::DecodeParam(const json::Value& value) {
  if (!value.IsObject()) return ParamTypeError(value);
  for (const json::Pair& p : value.GetObject()) {
    if (p.name != "DragDropID" || !p.value.IsInt()) return InvalidValue(p.name);
    dragDropId = p.value.GetInt();
  }
  return true;
}

bool MainMsgFileTransferData::Decode(const json::Value& value) {
  service_envelope::Rules rules = ScreenEventRules("DRAGDROP", KindBits(KIND_NOTI),
                                                   [this](const json::Value& v) { return DecodeParam(v); });
  // "TYPE" is checked but leaves the kind as the factory set it.
  int type = kind;
  return service_envelope::DecodeEnvelope(value, rules, {type, result, code, reason});
}

bool MainMsgMouseIconData::DecodeParam(const json::Value& value) {
  if (!value.IsObject()) return ParamTypeError(value);
  for (const json::Pair& p : value.GetObject()) {
    if (p.name == "MOUSE_CURSOR_ID" && p.value.IsInt())
      cursorId = p.value.GetInt();
    else if (p.name == "IS_NIGHT_MODE" && p.value.IsBool())
      nightMode = p.value.GetBool();
    else
      return InvalidValue(p.name);
  }
  return true;
}

bool MainMsgMouseIconData::Decode(const json::Value& value) {
  service_envelope::Rules rules =
      ScreenEventRules("MOUSE_CURSOR_CHANGE", 0, [this](const json::Value& v) { return DecodeParam(v); });
  rules.type = false;
  return DecodeEnvelope(value, rules);
}

}  // namespace MorvaneKeldaMain
