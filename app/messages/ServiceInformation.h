// The keyboard-and-mouse channel's messages about the two devices:
//
//   "TerminalInfo"               REQ from the PC (what it wants to know), RESP from the phone
//   "DisplayChanged"             from the phone: its display's resolution and orientation
//   "MouseSpeed"                 NOTI from the phone: its pointer-speed setting
//   "FeatureList"                REQ from the PC, RESP from the phone: the optional features
//   "DEVICE_MESSAGECOUNT_EVENT"  from the phone: a message count
//   "DEVICE_CALLCOUNT_EVENT"     from the phone: a call count
//   "KeyboardState"              NOTI from the PC: Caps Lock, Num Lock and Scroll Lock
//   "ENABLE_INSTANCEHOTSPOT"     the phone's answer carries the hotspot credentials, enciphered
//   "DISABLE_INSTANCEHOTSPOT"    the phone's answer to switching the hotspot off
//   "TASK_SHR", "OFFICE_SHR_REQUEST", "OFFICE_SHR_START", "SHR_INFO"
//                                NOTI both ways: the hand-over of an office document
//   "SEND_FILE_NOTIFICATION"     NOTI from the phone: who sends a file; nothing in it is read
//   "DragDropFileTransfer"       NOTI from the PC: a drag pulled from the phone onto the PC
//
// Some forms are asymmetric on purpose, because the phone reads and writes them that way: a
// TerminalInfo response and a DisplayChanged are written with "Resolution" and "Orientation"
// directly in "PARAM" but read from a "Display" object inside it.
#pragma once

#include <vector>

#include "app/messages/ServiceMessage.h"
#include "app/messages/ServiceMessageCommon.h"

namespace MorvaneKelda {

class MsgTerminalInfo : public ServiceMessage {
 public:
  // The codes of requestedItems and the names a request gives them.
  enum Item : int {
    ITEM_IMEI = 1,
    ITEM_IMSI = 2,
    ITEM_MODEL_NAME = 3,
    ITEM_DISPLAY = 4,
    ITEM_MOUSE_SPEED = 5
  };

  explicit MsgTerminalInfo(int kind) : ServiceMessage(kind, 2) {}

  int Encode(char* buffer, int* length) override;
  bool Decode(const json::Value& value) override;

  std::vector<int> requestedItems;
  CString imei;
  CString imsi;
  CString modelName;
  CString deviceName;
  DisplayInfo display;
  double mouseSpeed = 0.0;

 private:
  bool EncodeMessageReq(json::Object& message) const;
  bool EncodeMessageResp(json::Object& message) const;
  bool DecodeParam(const json::Value& value);
};

class MsgDisplayChanged : public ServiceMessage {
 public:
  explicit MsgDisplayChanged(int kind = KIND_NOTI) : ServiceMessage(kind, 4) {}

  // REQ and NOTI; there is no response form.
  int Encode(char* buffer, int* length) override;
  bool Decode(const json::Value& value) override;

  DisplayInfo display;

 private:
  bool EncodeMessageReq(json::Object& message) const;
  bool EncodeMessageNoti(json::Object& message) const;
  bool DecodeParam(const json::Value& value);
};

class MsgMouseSpeed : public ServiceMessage {
 public:
  explicit MsgMouseSpeed(int kind = KIND_NOTI) : ServiceMessage(kind, 3) {}

  int Encode(char* buffer, int* length) override;
  bool Decode(const json::Value& value) override;

  double settingNum = 0.0;

 private:
  bool EncodeMessageNoti(json::Object& message) const;
  bool DecodeParam(const json::Value& value);
};

class MsgFeatureList : public ServiceMessage {
 public:
  MsgFeatureList() : ServiceMessage(KIND_REQ, 5) {}

  // The request, whatever version and featureNames hold.
  int Encode(char* buffer, int* length) override;
  bool Decode(const json::Value& value) override;

  // Whether some entry equals name exactly (case-sensitive).
  bool HasFeature(CString name) const;

  CString version;
  std::vector<CString> featureNames;  // Decode appends

 private:
  bool DecodeParam(const json::Value& value);
};

// The two count notices; they differ only in name and id. Their "RESULT" and "REASON" come
// from eventResult and eventCode, not from the base's fields, and the count is not written.
class MsgDeviceCount : public ServiceMessage {
 public:
  int Encode(char* buffer, int* length) override;
  bool Decode(const json::Value& value) override;

  int count = 0;
  int eventResult = 0;  // non-zero: success
  int eventCode = 0;

 protected:
  MsgDeviceCount(int kind, int messageId, const char* name) : ServiceMessage(kind, messageId), _name(name) {}

 private:
  bool DecodeParam(const json::Value& value);

  const char* _name;
};

class MsgDeviceMessageCount : public MsgDeviceCount {
 public:
  explicit MsgDeviceMessageCount(int kind = KIND_NOTI)
      : MsgDeviceCount(kind, 15, "DEVICE_MESSAGECOUNT_EVENT") {}
};

class MsgDeviceCallCount : public MsgDeviceCount {
 public:
  explicit MsgDeviceCallCount(int kind = KIND_NOTI) : MsgDeviceCount(kind, 16, "DEVICE_CALLCOUNT_EVENT") {}
};

// Sent only; a received one never decodes.
class MsgKeyboardState : public ServiceMessage {
 public:
  MsgKeyboardState() : ServiceMessage(KIND_NOTI, 17) {}

  int Encode(char* buffer, int* length) override;
  bool Decode(const json::Value&) override { return false; }

  int capsLock = 0;  // non-zero: on
  int numLock = 0;
  int scrollLock = 0;
};

// The key of the hotspot values. No key is built into the program: the session hands it over
// once it has it, and until then (or after ClearHotspotKey) no value deciphers. The first 8
// bytes of its narrow form are the DES key; the stored copy is wiped when it is replaced or
// cleared. Any thread.
void SetHotspotKey(const CString& key);
void ClearHotspotKey();
// One received hotspot value deciphered; the empty text when it cannot be (no key, or a value
// that is not Base64 or does not decipher). error, when given, receives the DES step's error
// code (see DesDecryptBase64), 0 when it succeeded or did not run for want of a key. The result
// is never logged.
CString DecryptHotspotValue(const CString& text, DWORD* error = nullptr);

class MsgEnableHotspotEvent : public ServiceMessage {
 public:
  explicit MsgEnableHotspotEvent(int kind = KIND_REQ) : ServiceMessage(kind, 23) {}

  // The request; nothing in this system sends it on this channel.
  int Encode(char* buffer, int* length) override;
  // The answer ("RESP" only).
  bool Decode(const json::Value& value) override;

  // Deciphered; secrets, never logged.
  CString networkName;
  CString password;
  CString macAddress;

 private:
  bool DecodeParam(const json::Value& value);
};

class MsgDisableHotspotEvent : public ServiceMessage {
 public:
  explicit MsgDisableHotspotEvent(int kind = KIND_REQ) : ServiceMessage(kind, 25) {}

  int Encode(char* buffer, int* length) override;
  bool Decode(const json::Value& value) override;
};

class MsgOfficeStateNotification : public ServiceMessage {
 public:
  MsgOfficeStateNotification() : ServiceMessage(KIND_NOTI, 27) {}

  int Encode(char* buffer, int* length) override;
  bool Decode(const json::Value& value) override;

  int isActiveOffice = -1;  // 1: a document is active, 0: none
  CString activeFileName;

 private:
  bool EncodeMessage(json::Object& message) const;
  bool DecodeParam(const json::Value& value);
};

class MsgOfficeShareRequest : public ServiceMessage {
 public:
  MsgOfficeShareRequest() : ServiceMessage(KIND_NOTI, 28) {}

  int Encode(char* buffer, int* length) override;
  bool Decode(const json::Value& value) override { return AcceptAnyDecode(value); }
};

class MsgOfficeShareStart : public ServiceMessage {
 public:
  MsgOfficeShareStart() : ServiceMessage(KIND_NOTI, 29) {}

  int Encode(char* buffer, int* length) override;
  bool Decode(const json::Value& value) override { return AcceptAnyDecode(value); }
};

class MsgOfficeShareInfo : public ServiceMessage {
 public:
  MsgOfficeShareInfo() : ServiceMessage(KIND_NOTI, 30) {}

  int Encode(char* buffer, int* length) override;
  bool Decode(const json::Value& value) override;

  int pageNum = 0;

 private:
  bool DecodeParam(const json::Value& value);
};

// The two one-text notices: {"TYPE":"NOTI","MSG":<name>,"PARAM":{<key>:<text>}}. A received
// one is accepted whatever it holds.
class MsgSendFileNotification : public ServiceMessage {
 public:
  explicit MsgSendFileNotification(int kind = KIND_NOTI) : ServiceMessage(kind, 31) {}

  int Encode(char* buffer, int* length) override;
  bool Decode(const json::Value& value) override { return AcceptAnyDecode(value); }

  CString sender;
};

class MsgDragFileEvent : public ServiceMessage {
 public:
  explicit MsgDragFileEvent(int kind = KIND_NOTI) : ServiceMessage(kind, 12) {}

  int Encode(char* buffer, int* length) override;
  bool Decode(const json::Value& value) override { return AcceptAnyDecode(value); }

  CString event;
};

}  // namespace MorvaneKelda
