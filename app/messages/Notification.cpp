#include "app/messages/Notification.h"

#include "app/messages/ServiceProtocolLog.h"

namespace MorvaneKelda {

using service_envelope::EncodeMessage;
using service_envelope::KindBits;
using service_envelope::TypeError;
using service_envelope::Wide;

namespace {

// "NOTI" only; "RESULT" and "REASON" are unlisted keys.
service_envelope::Rules NotificationRules(const char* name, std::function<bool(const json::Value&)> param) {
  return service_envelope::CommonRules(name, service_envelope::KindBits(KIND_NOTI), std::move(param));
}

}  // namespace

// --- DEVICE_NOTIFICATION_EVENT, DEVICE_NOTIFICATION_IMG_EVENT ---------------------------------

bool MsgRemoteNotificationEvent::DecodeParam(const json::Value& value) {
  if (!value.IsObject()) return TypeError("PARAM");
  for (const json::Pair& p : value.GetObject()) {
    const json::Value& v = p.value;
    CString* text = p.name == "PkgName"    ? &pkgName
                    : p.name == "MainText" ? &mainText
                    : p.name == "SubText"  ? &subText
                    : p.name == "NotiTime" ? &notiTime
                                           : nullptr;
    int* number = p.name == "NotiType" ? &notiType : p.name == "NotiCount" ? &notiCount : nullptr;
    bool* flag = p.name == "Snooze" ? &snooze : p.name == "Icon" ? &icon : nullptr;
    // A listed key with a value of another type is skipped like an unknown one.
    if (text && v.IsString())
      *text = Wide(v.GetStr());
    else if (number && v.IsInt())
      *number = v.GetInt();
    else if (flag && v.IsBool())
      *flag = v.GetBool();
  }
  return true;
}

bool MsgRemoteNotificationEvent::Decode(const json::Value& value) {
  return DecodeEnvelope(value, NotificationRules("DEVICE_NOTIFICATION_EVENT",
                                                 [this](const json::Value& v) { return DecodeParam(v); }));
}

bool MsgRemoteNotificationImgEvent::DecodeParam(const json::Value& value) {
  if (!value.IsObject()) return TypeError("PARAM");
  for (const json::Pair& p : value.GetObject()) {
    if (p.name == "Uri") {
      if (!p.value.IsString()) return TypeError("Uri");
      uri = p.value.GetStr();
    } else if (p.name == "PkgName" && p.value.IsString()) {
      pkgName = Wide(p.value.GetStr());
    } else {
      return TypeError("PARAM");
    }
  }
  return true;
}

bool MsgRemoteNotificationImgEvent::Decode(const json::Value& value) {
  return DecodeEnvelope(value, NotificationRules("DEVICE_NOTIFICATION_IMG_EVENT",
                                                 [this](const json::Value& v) { return DecodeParam(v); }));
}

// --- DEVICE_ACTION_EVENT ----------------------------------------------------------------------

void MsgActionEvent::SetPhoneNumber(const CString& number) { phoneNumber = service_envelope::Utf8(number); }

void MsgActionEvent::SetMessage(const CString& text) { message = service_envelope::Utf8(text); }

int MsgActionEvent::Encode(char* buffer, int* length) {
  const auto notice = [this](json::Object& text) {
    json::Object param;
    param.emplace_back("ActionType", actionType);
    param.emplace_back("PhoneNumber", phoneNumber);
    param.emplace_back("Message", message);
    text.emplace_back("PARAM", std::move(param));
    return true;
  };
  return EncodeMessage(kind, "DEVICE_ACTION_EVENT", KindBits(KIND_NOTI), {.noti = notice}, buffer, length,
                       L"MsgActionEvent - Encoded Json String : %s");
}

// --- EventNotification ------------------------------------------------------------------------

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
  return EncodeMessage(kind, "EventNotification", KindBits(KIND_NOTI),
                       {.noti = [this](json::Object& m) { return EncodeMessageNoti(m); }}, buffer, length,
                       service_envelope::SentLine::None);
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
  if (!value.IsObject()) return TypeError("PARAM");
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
  return DecodeEnvelope(value, service_envelope::CommonRules(
                                   "EventNotification", service_envelope::KindBits(KIND_NOTI),
                                   [this](const json::Value& v) { return DecodeParam(v); }, true, true));
}

}  // namespace MorvaneKelda
