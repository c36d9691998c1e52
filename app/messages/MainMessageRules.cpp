#include "app/messages/MainMessageRules.h"

#include "app/messages/ServiceProtocolLog.h"

namespace MorvaneKeldaMain {

using service_envelope::Wide;

service_envelope::Rules StrictRules(std::string_view name, unsigned kinds,
                                    std::function<bool(const json::Value&)> param, bool result, bool reason) {
  service_envelope::Rules rules = service_envelope::CommonRules(name, kinds, std::move(param), result, reason);
  rules.unknownKey = service_envelope::UnknownKey::Fail;
  return rules;
}

bool ParamTypeError(const json::Value& value) {
  PROTOCOL_LOG(PROTOCOL_ERROR, L"Invalid JSON type.(type : %d)", value.TypeNumber());
  return false;
}

bool DecodeNoParam(const json::Value& value) { return value.IsNull() || ParamTypeError(value); }

bool TypeError(std::string_view tag) {
  PROTOCOL_LOG(PROTOCOL_ERROR, L"Invalid JSON type(Tag : %s)", Wide(tag).GetString());
  return false;
}

bool UnknownTag(std::string_view key) {
  PROTOCOL_LOG(PROTOCOL_ERROR, L"Invalid message tag : %s", Wide(key).GetString());
  return false;
}

json::Object StartMessage(int kind, const char* name) {
  json::Object message;
  const char* type = service_envelope::KindText(kind);
  message.emplace_back("TYPE", type ? type : "");
  message.emplace_back("MSG", name);
  return message;
}

int RefuseKind() {
  PROTOCOL_LOG(PROTOCOL_ERROR, L"Invalid message type.");
  return -1;
}

}  // namespace MorvaneKeldaMain
