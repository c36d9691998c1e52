#include "app/messages/Notification.h"

#include "app/messages/ServiceProtocolLog.h"

namespace MorvaneKelda {

using service_envelope::Wide;

namespace {

bool TypeError(const wchar_t* tag) {
  PROTOCOL_LOG(PROTOCOL_ERROR, L"Invalid JSON type(Tag : %s)", tag);
  return false;
}

// "NOTI" only; "RESULT" and "REASON" are unlisted keys.
service_envelope::Rules NotificationRules(const char* name, std::function<bool(const json::Value&)> param) {
  return service_envelope::CommonRules(name, service_envelope::KindBits(KIND_NOTI), std::move(param));
}

}  // namespace

bool MsgRemoteNotificationEvent::DecodeParam(const json::Value& value) {
  if (!value.IsObject()) return TypeError(L"PARAM");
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
    if (text && v.IsString()) *text = Wide(v.GetStr());
    else if (number && v.IsInt()) *number = v.GetInt();
    else if (flag && v.IsBool()) *flag = v.GetBool();
  }
  return true;
}

bool MsgRemoteNotificationEvent::Decode(const json::Value& value) {
  return DecodeEnvelope(value, NotificationRules("DEVICE_NOTIFICATION_EVENT",
                                                 [this](const json::Value& v) { return DecodeParam(v); }));
}

bool MsgRemoteNotificationImgEvent::DecodeParam(const json::Value& value) {
  if (!value.IsObject()) return TypeError(L"PARAM");
  for (const json::Pair& p : value.GetObject()) {
    if (p.name == "Uri") {
      if (!p.value.IsString()) return TypeError(L"Uri");
      uri = p.value.GetStr();
    } else if (p.name == "PkgName" && p.value.IsString()) {
      pkgName = Wide(p.value.GetStr());
    } else {
      return TypeError(L"PARAM");
    }
  }
  return true;
}

bool MsgRemoteNotificationImgEvent::Decode(const json::Value& value) {
  return DecodeEnvelope(value, NotificationRules("DEVICE_NOTIFICATION_IMG_EVENT",
                                                 [this](const json::Value& v) { return DecodeParam(v); }));
}

void MsgActionEvent::SetPhoneNumber(const CString& number) { phoneNumber = service_envelope::Utf8(number); }

void MsgActionEvent::SetMessage(const CString& text) { message = service_envelope::Utf8(text); }

int MsgActionEvent::Encode(char* buffer, int* length) {
  if (kind != KIND_NOTI) {
    PROTOCOL_LOG(PROTOCOL_ERROR, L"Invalid message type.");
    return -1;
  }
  json::Object text;
  text.emplace_back("TYPE", "NOTI");
  text.emplace_back("MSG", "DEVICE_ACTION_EVENT");
  json::Object param;
  param.emplace_back("ActionType", actionType);
  param.emplace_back("PhoneNumber", phoneNumber);
  param.emplace_back("Message", message);
  text.emplace_back("PARAM", std::move(param));
  return service_envelope::FinishEncode(text, buffer, length, L"MsgActionEvent - Encoded Json String : %s");
}

}  // namespace MorvaneKelda
