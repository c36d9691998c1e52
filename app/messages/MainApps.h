// The favourite apps that the phone offers and the PC's request to act on one of its items:
//
//   phone: "DEVICE_NOTIFICATION_LAUNCHAPP_LIST_EVENT" (the favourite apps) or
//          "DEVICE_NOTIFICATION_URLPATH_EVENT" (where to fetch them), "PARAM": {"NotiInfo": text}
//   PC:    {"TYPE":"NOTI","MSG":"DEVICE_LAUNCH_APP_EVENT","PARAM":{"NotiInfo": action text}}
//
// Both texts are lists joined by "/&%". The action text starts with the action code in
// decimal; which texts follow depends on the code (MainMsgLaunchApp::ActionText). The texts
// are private: only the private sent line carries them.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "app/messages/ServiceMessage.h"

namespace MorvaneKeldaMain {

// Received only; nothing encodes it.
class MainMsgFavoriteApps : public MainServiceMessage {
 public:
  explicit MainMsgFavoriteApps(int /*kind*/ = KIND_NONE) : MainServiceMessage(KIND_NONE, 20) {}

  int Encode(char*, int*) override { return -1; }
  bool Decode(const json::Value& value) override;

  // Clears positions and fills it from text; an empty rest after the last separator is no
  // position.
  bool SplitNotiInfo(const CString& text);

  CString textA;  // never filled
  CString secondAddress;
  CString address;  // set with secondAddress when position 1 holds "http"
  CString item0;
  CString item1;
  CString item2;
  CString textB;  // never filled
  CString item4;
  CString item3;
  std::vector<CString> positions;

 private:
  bool DecodeParam(const json::Value& value);
  void FillItems(const CString& text);
};

// Sent only.
class MainMsgLaunchApp : public MainServiceMessage {
 public:
  enum ActionCode : int {
    ACTION_MISSED_CALL = 0,
    ACTION_SMS_MESSAGE = 1,
    ACTION_ALARM_OFF = 2,
    ACTION_GENERAL = 3,
    ACTION_TIMER_OFF = 9,
    ACTION_REPLY = 19,
    ACTION_REMOVE_NOTIFICATION = 99,
    ACTION_ALARM_SNOOZE = 101,
  };

  MainMsgLaunchApp() : MainServiceMessage(KIND_NOTI, 18) {}

  // NOTI only.
  int Encode(char* buffer, int* length) override;
  bool Decode(const json::Value& value) override { return AcceptAnyDecode(value); }

  // Each replaces its text with the UTF-8 form of text.
  void SetParam1(const CString& text);
  void SetParam2(const CString& text);
  void SetExtraParam(const CString& text);

  // The "NotiInfo" text: the code, then the code's texts, each after "/&%".
  std::string ActionText() const;

  std::string param1;  // UTF-8
  std::string param2;
  std::string param3;
  int actionCode = -1;
  std::array<std::string, 8> extraParams;  // extraParams[0] through SetExtraParam
  int number = 0;
};

}  // namespace MorvaneKeldaMain
