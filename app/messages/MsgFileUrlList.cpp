#include "app/messages/MsgFileUrlList.h"

#include "app/messages/MessageName.h"
#include "app/messages/ServiceProtocolLog.h"

namespace MorvaneKelda {

bool MsgFileUrlList::Decode(const json::Value& value) {
  if (!value.IsObject()) return false;
  PROTOCOL_LOG(PROTOCOL_DEBUG, L"Decoding to MsgFileUrlList");
  for (const json::Pair& p : value.GetObject()) {
    if (p.name == "MSG") {
      if (!service_envelope::CheckMessageName(p.value, "FILE_SHR")) return false;
    } else if (p.name == "Info") {
      if (!p.value.IsString()) {
        return service_envelope::TypeError("Info");
      }
      urlInfo = p.value.GetStr();
    }
  }
  return true;
}

}  // namespace MorvaneKelda
