#include "app/messages/MessageName.h"

#include "app/messages/ServiceProtocolLog.h"

namespace service_envelope {

bool CheckMessageName(const json::Value& value, std::string_view name) {
  if (!value.IsString()) {
    PROTOCOL_LOG(PROTOCOL_ERROR, L"Invalid JSON type(Tag : %s)", L"MSG");
    return false;
  }
  if (value.GetStr() != name) {
    PROTOCOL_LOG(PROTOCOL_ERROR, L"Invalid JSON tag(Tag : %s)", L"MSG");
    return false;
  }
  return true;
}

}  // namespace service_envelope
