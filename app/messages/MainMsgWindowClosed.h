// "CloseWindow": NOTI from the PC on the main channel when its phone-screen window closes
// while a phone is connected. Only "TYPE" and "MSG" are written, pretty-printed.
#pragma once

#include "app/messages/ServiceMessage.h"

namespace MorvaneKeldaMain {

class MainMsgWindowClosed : public MainServiceMessage {
 public:
  MainMsgWindowClosed() : MainServiceMessage(KIND_NOTI, 34) {}

  // "NOTI" whatever kind holds; param is not written.
  int Encode(char* buffer, int* length) override;
  // "NOTI" only; "PARAM" must be a string.
  bool Decode(const json::Value& value) override;

  CString param;  // the "PARAM" text of a received one

 private:
  bool DecodeParam(const json::Value& value);
};

}  // namespace MorvaneKeldaMain
