// The main control channel's mode switches and the app-finish notice:
//
//   "ChangePSSState"  REQ from the PC: show the phone's screen at a stream resolution;
//                     NOTI from the PC: the state and mode alone; RESP from the phone
//   "ChangeKMSState"  REQ from the PC: switch to the keyboard-and-mouse mode; RESP from the phone
//   "FinishApp"       NOTI, both ways: the phone's app is being finished, and why
//
// Every parameter value is a JSON string, numbers included. The phone's answers to the two
// requests are read as responses; a received request's "PARAM" is refused, never read back.
#pragma once

#include "app/messages/ServiceMessage.h"

namespace MorvaneKeldaMain {

class MainMsgChangePssState : public MainServiceMessage {
 public:
  enum PssState : int { PSS_STATE_OFF = 0, PSS_STATE_ON = 1 };

  // Senders give REQ or NOTI; the factory gives KIND_NONE.
  explicit MainMsgChangePssState(int kind = KIND_NONE) : MainServiceMessage(kind, 4) {}

  int Encode(char* buffer, int* length) override;
  bool Decode(const json::Value& value) override;

  int pssState = PSS_STATE_ON;  // 0 or 1 on the wire
  int pssMode = 0;              // 0 or 1 on the wire
  CString wfdResolutionWidth = L"960";
  CString wfdResolutionHeight = L"540";

 private:
  // Both fail, appending nothing, for a state or mode other than 0 and 1.
  bool EncodeMessageReq(json::Object& message) const;
  bool EncodeMessageNoti(json::Object& message) const;
};

class MainMsgChangeKmsState : public MainServiceMessage {
 public:
  enum KmsState : int { KMS_STATE_OFF = 1, KMS_STATE_ON = 2 };

  explicit MainMsgChangeKmsState(int kind = KIND_NONE) : MainServiceMessage(kind, 6) {}

  int Encode(char* buffer, int* length) override;
  bool Decode(const json::Value& value) override;

  int kmsState = KMS_STATE_ON;  // "0" for off, "1" for on

 private:
  // Fails, appending nothing, for a state other than off and on.
  bool EncodeMessageReq(json::Object& message) const;
};

class MainMsgFinishApp : public MainServiceMessage {
 public:
  // The reasons that the PC gives; the phone's own are passed on as received.
  static constexpr const wchar_t* kByUserFinishButton = L"BY_USER_USER_FINISH_BUTTON";
  static constexpr const wchar_t* kToConnectOtherDevice = L"FINISH_APP_TO_CONNECT_OTHERDEVICE";

  explicit MainMsgFinishApp(int kind = KIND_NONE) : MainServiceMessage(kind, 7) {}

  // NOTI only.
  int Encode(char* buffer, int* length) override;
  bool Decode(const json::Value& value) override;

  CString finishReason;  // the whole "PARAM", a JSON string

 private:
  bool EncodeMessageNoti(json::Object& message) const;
};

}  // namespace MorvaneKeldaMain
