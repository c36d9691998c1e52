#include "app/messages/MessageName.h"

#include "app/messages/ServiceMessage.h"
#include "app/messages/ServiceProtocolLog.h"

namespace service_envelope {

bool CheckMessageName(const json::Value& value, std::string_view name) {
  if (!value.IsString()) {
    return TypeError("MSG");
  }
  if (value.GetStr() != name) {
    return TagError("MSG");
  }
  return true;
}

}  // namespace service_envelope
