#include "app/messages/EventNotification.h"

#include "app/messages/ServiceProtocolLog.h"

namespace MorvaneKelda {

using service_envelope::Wide;

bool MsgEventNotification::EncodeMessageNoti(json::Object& message) const {
  const char* type = eventType == EVENT_CALL ? "Call" : eventType == EVENT_MESSAGE ? "Message" : nullptr;
  if (!type) return false;
  json::Object param;
  param.emplace_back("EventType", type);
  param.emplace_back("CallerInfo", service_envelope::Utf8(callerInfo));
  message.emplace_back("PARAM", std::move(param));
  return true;
}

int MsgEventNotification::Encode(char* buffer, int* length) {
  if (kind != KIND_NOTI) {
    PROTOCOL_LOG(PROTOCOL_ERROR, L"Invalid message type.");
    return -1;
  }
  json::Object message;
  message.emplace_back("TYPE", "NOTI");
  message.emplace_back("MSG", "EventNotification");
  if (!EncodeMessageNoti(message)) {
    PROTOCOL_LOG(PROTOCOL_ERROR, L"EncodeMessageNoti() failed.");
    return -1;
  }
  return service_envelope::FinishEncode(message, buffer, length, service_envelope::SentLine::None);
}

namespace {

// The state that "CallState" gives as a number or as its text; -1 for any other value, which
// leaves the state as it was.
int CallStateOf(const json::Value& v) {
  if (v.IsInt()) {
    const int n = v.GetInt();
    return n >= 0 && n <= 2 ? n : -1;
  }
  const std::string& s = v.GetStr();
  return s == "0" ? 0 : s == "1" ? 1 : s == "2" ? 2 : -1;
}

}  // namespace

bool MsgEventNotification::DecodeParam(const json::Value& value) {
  if (!value.IsObject()) {
    PROTOCOL_LOG(PROTOCOL_ERROR, L"Invalid JSON type(Tag : %s)", L"PARAM");
    return false;
  }
  for (const json::Pair& p : value.GetObject()) {
    const json::Value& v = p.value;
    CString* text = p.name == "CallerInfo"   ? &callerInfo
                    : p.name == "CallName"   ? &callName
                    : p.name == "CallNumber" ? &callNumber
                    : p.name == "CallSlot"   ? &callSlot
                    : p.name == "CallType"   ? &callType
                    : p.name == "CallCodec"  ? &callCodec
                                             : nullptr;
    if (p.name == "EventType" && v.IsString()) {
      if (v.GetStr() == "Call") {
        eventType = EVENT_CALL;
      } else if (v.GetStr() == "Message") {
        eventType = EVENT_MESSAGE;
      } else {
        PROTOCOL_LOG(PROTOCOL_ERROR, L"Invalid EventType");
        return false;
      }
    } else if (text && v.IsString()) {
      *text = Wide(v.GetStr());
    } else if (p.name == "CallImg" && v.IsInt()) {
      callImg = v.GetInt() == 1 ? 1 : 0;
    } else if (p.name == "CallState" && (v.IsInt() || v.IsString())) {
      if (const int state = CallStateOf(v); state >= 0) callState = state;
    } else {
      PROTOCOL_LOG(PROTOCOL_ERROR, L"Invalid Message Tag, (%s)", Wide(p.name).GetString());
      return false;
    }
  }
  return true;
}

bool MsgEventNotification::Decode(const json::Value& value) {
  return DecodeEnvelope(value,
                        service_envelope::CommonRules("EventNotification", service_envelope::KindBits(KIND_NOTI),
                                                      [this](const json::Value& v) { return DecodeParam(v); },
                                                      true, true));
}

}  // namespace MorvaneKelda
