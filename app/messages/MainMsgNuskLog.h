// The usage record that the PC sends to the phone on the main channel, under the launch-app
// notice's name: {"TYPE":"NOTI","MSG":"DEVICE_LAUNCH_APP_EVENT","PARAM":{"NotiInfo":<record>}}.
// The record is one text whose parts are joined by "/&%":
//
//   type 18 (single record), or type 23 sub-type 1:   <type>/&%<feature>/&%<extra>/&%<value>
//   type 23 sub-type 2 (status record):               23/&%<feature>{/&%<key i>/&%<value i>}
//
// The parts are sent as they are. A record that lacks a part encodes nothing, so the caller
// sends nothing.
#pragma once

#include <vector>

#include "app/messages/ServiceMessage.h"

namespace MorvaneKeldaMain {

class MainMsgNuskLog : public MainServiceMessage {
 public:
  enum RecordType : int { TYPE_SINGLE = 18, TYPE_STATUS = 23 };
  enum SubType : int { SUB_TYPE_VALUE = 1, SUB_TYPE_LISTS = 2 };

  MainMsgNuskLog() = default;

  // Copies of the texts, in order; an empty key is stored as "none", an empty value as "-1".
  void SetStatusKeyList(const CStringArray& keys);
  void SetStatusValueList(const CStringArray& values);

  // -1 without a line, and *length as it was, when there is no record to send.
  int Encode(char* buffer, int* length) override;
  // Never received: any value is accepted and nothing is read.
  bool Decode(const json::Value& value) override { return AcceptAnyDecode(value); }

  int type = 0;
  int subType = 0;
  CString feature;
  CString extra;
  CString value;
  std::vector<CString> statusKeys;
  std::vector<CString> statusValues;  // one per key

 private:
  // The "NotiInfo" text; empty when a part is missing.
  CString NotiInfo() const;
};

}  // namespace MorvaneKeldaMain
