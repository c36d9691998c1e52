// The keyboard-and-mouse channel's notification and action events:
//
//   "DEVICE_NOTIFICATION_EVENT"      NOTI from the phone: one of its notifications
//   "DEVICE_NOTIFICATION_IMG_EVENT"  NOTI from the phone: the URI of a notification's image
//   "DEVICE_ACTION_EVENT"            NOTI from the PC: place a call or send a text message
//   "EventNotification"              NOTI from the phone: a call or a message on it
//
// The texts they carry (numbers, names, notification texts) are private and never logged in
// clear.
#pragma once

#include <string>

#include "app/messages/ServiceMessage.h"

namespace MorvaneKelda {

// Received only: Encode answers -1 at once.
class MsgRemoteNotificationEvent : public ServiceMessage {
 public:
  explicit MsgRemoteNotificationEvent(int kind = KIND_NOTI) : ServiceMessage(kind, 20) {}

  int Encode(char*, int*) override { return -1; }
  bool Decode(const json::Value& value) override;

  int notiType = -1;
  CString pkgName;
  int notiCount = -1;
  CString mainText;
  CString subText;
  CString notiTime;
  bool snooze = false;
  bool icon = false;

 private:
  bool DecodeParam(const json::Value& value);
};

// Received only: Encode answers -1 at once.
class MsgRemoteNotificationImgEvent : public ServiceMessage {
 public:
  explicit MsgRemoteNotificationImgEvent(int kind = KIND_NOTI) : ServiceMessage(kind, 21) {}

  int Encode(char*, int*) override { return -1; }
  bool Decode(const json::Value& value) override;

  std::string uri;  // the UTF-8 bytes as received
  CString pkgName;

 private:
  bool DecodeParam(const json::Value& value);
};

// Sent only: a received one is accepted and nothing in it is read.
class MsgActionEvent : public ServiceMessage {
 public:
  enum ActionType : int { ACTION_CALL = 0, ACTION_TEXT_MESSAGE = 1 };

  MsgActionEvent() : ServiceMessage(KIND_NOTI, 26) {}

  int Encode(char* buffer, int* length) override;
  bool Decode(const json::Value& value) override { return AcceptAnyDecode(value); }

  void SetPhoneNumber(const CString& number);
  void SetMessage(const CString& text);

  int actionType = ACTION_CALL;
  std::string phoneNumber;  // UTF-8
  std::string message;      // UTF-8
};

// Read whole when received; the PC encodes the same name with the event type and the caller
// alone.
class MsgEventNotification : public ServiceMessage {
 public:
  enum EventType : int { EVENT_CALL = 0, EVENT_MESSAGE = 1, EVENT_NONE = 2 };

  explicit MsgEventNotification(int kind = KIND_NOTI) : ServiceMessage(kind, 6) {}

  // Needs eventType EVENT_CALL or EVENT_MESSAGE.
  int Encode(char* buffer, int* length) override;
  bool Decode(const json::Value& value) override;

  int eventType = EVENT_NONE;  // "EventType": "Call" or "Message"
  CString callerInfo;
  int callState = 0;  // 0, 1 or 2
  CString callNumber;
  CString callName;
  CString callCodec;
  CString callSlot;
  CString callType;
  int callImg = 0;  // 1: the call has a picture

 private:
  bool EncodeMessageNoti(json::Object& message) const;
  bool DecodeParam(const json::Value& value);
};

}  // namespace MorvaneKelda
