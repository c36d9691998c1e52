// "EventNotification": NOTI from the phone about a call or a message on it. The PC reads it
// whole and encodes the same name with the event type and the caller alone. The caller's
// number, name and details are private and never logged.
#pragma once

#include "app/messages/ServiceMessage.h"

namespace MorvaneKelda {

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
