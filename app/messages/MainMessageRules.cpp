#include "app/messages/MainMessageRules.h"

#include "app/messages/ServiceProtocolLog.h"

namespace MorvaneKeldaMain {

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

}  // namespace MorvaneKeldaMain
