// The main control channel's call messages:
//
//   "CallForward"  REQ from the PC: start or stop forwarding a call's audio, accept or reject a
//                  ringing call; REQ or RESP from the phone: the caller's photo address
//                  ("PHOTO") or the codec in use ("CODEC")
//   "CallState"    REQ or RESP from the phone: the state of a call; never sent
//
// "PARAM" nests: {"Action" or "State": text, "JSONObject": {the details, all strings}}.
// Numbers, names and the SRTP key are private: a decode error names only the key, and the
// logged copy of a sent text has an empty "SrtpKey".
#pragma once

#include "app/messages/ServiceMessage.h"

namespace MorvaneKeldaMain {

class MainMsgCallForward : public MainServiceMessage {
 public:
  // Senders give REQ; the factory gives KIND_NONE.
  explicit MainMsgCallForward(int kind = KIND_NONE) : MainServiceMessage(kind, 10) {}

  // REQ only. "JSONObject" holds the non-empty ones of recvPort, codec, srtpKey, sinkIp,
  // srcIp, sendPort, slot, recipient and message, in this order, and is left out when all
  // are empty.
  int Encode(char* buffer, int* length) override;
  // The phone sets action and, in "JSONObject", photoUri ("Uri"), codec, state, number, name,
  // type and slot; any other key fails.
  bool Decode(const json::Value& value) override;

  CString action;  // "START", "STOP", "ACCEPT", "REJECT" from the PC; "PHOTO", "CODEC" from the phone
  CString recvPort;
  CString codec;
  CString srtpKey;
  CString sinkIp;
  CString srcIp;
  CString sendPort;
  CString state;
  CString number;
  CString name;
  CString type;
  CString slot;
  CString recipient;
  CString message;
  CString photoUri;

 private:
  // The "PARAM" object; with maskKey the SRTP key is written empty.
  json::Object EncodeMessageReq(bool maskKey) const;
  json::Object EncodeMessageJsonObject(bool maskKey) const;
  bool DecodeParam(const json::Value& value);
  bool DecodeJsonObject(const json::Value& value);
};

class MainMsgCallState : public MainServiceMessage {
 public:
  MainMsgCallState() : MainServiceMessage(KIND_NONE, 9) {}

  // Never sent: writes nothing and answers -1.
  int Encode(char*, int*) override { return -1; }
  bool Decode(const json::Value& value) override;

  CString state;
  CString number;
  CString name;
  CString codec;
  CString type;
  CString slot;

 private:
  bool DecodeParam(const json::Value& value);
  bool DecodeJsonObject(const json::Value& value);
};

}  // namespace MorvaneKeldaMain
