// "CheckConnect", the keep-alive of the main control channel: the PC's request carries its
// local time, the phone answers whether the connection goes on. It travels unencrypted both
// ways, and it goes out every few seconds, so a successful encode writes no log line.
//
//   {"TYPE":"REQ","MSG":"CheckConnect","PARAM":{"PcTime":"09:05:03.042"}}
//   {"TYPE":"RESP","MSG":"CheckConnect","RESULT":true}
#pragma once

#include <string>

#include "app/messages/ServiceMessage.h"

namespace MorvaneKeldaMain {

class MainMsgCheckConnect : public MainServiceMessage {
 public:
  // Senders give REQ (or RESP); the factory gives KIND_NONE.
  explicit MainMsgCheckConnect(int kind = KIND_NONE) : MainServiceMessage(kind, 3) {}

  // REQ, with the local time of the platform clock when it is called, or RESP.
  int Encode(char* buffer, int* length) override;
  // REQ or RESP, "PARAM" only null; the phone's "DeviceTime" is checked and dropped.
  bool Decode(const json::Value& value) override;

  // "HH:MM:SS.mmm" of the current local time.
  static std::string PcTime();
};

}  // namespace MorvaneKeldaMain
