// "ReportError" on the main channel: the PC asks, before it starts the error reporter,
// whether the phone has the maker's support app; the phone's answer carries the flag
// {"QuorvelSupport": true|false} in "PARAM".
#pragma once

#include "app/messages/ServiceMessage.h"

namespace MorvaneKeldaMain {

class MainMsgReportError : public MainServiceMessage {
 public:
  // The sender builds a request; the main channel's factory builds a response to decode into.
  explicit MainMsgReportError(int kind = KIND_REQ) : MainServiceMessage(kind, 35) {}

  // Written as "NOTI" without "PARAM". A response is never sent: -1 at once, nothing logged
  // and *length as it was.
  int Encode(char* buffer, int* length) override;
  // "REQ" or "RESP"; "RESULT" and "REASON" are not read.
  bool Decode(const json::Value& value) override;

  int quorvelSupport = 0;  // non-zero: the phone has the support app

 private:
  bool DecodeParam(const json::Value& value);
};

}  // namespace MorvaneKeldaMain
