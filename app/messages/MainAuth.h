// The three "AUTH" exchanges that open the main control channel, each class serving both
// directions: the device fills the PC's members and encodes, the factory decodes the phone's
// members. The two sets are apart: decoding never touches what is sent, encoding never reads
// what was received.
//
//   "SEQ1"  PC:    {"MAC": identity, "Device": "PC", "Type": connection type, "Name": PC name}
//           phone: {"Show", "HPubKey", "UID", "Name", "Device"}
//   "SEQ2"  PC:    {"PubKey"}                phone: {"PubKey", "HMAC"}
//   "SEQ3"  PC:    {"HMAC", "Verified"}      phone: {"Verified"}
//
// Only kind 4 ("AUTH") encodes and decodes. The phone's "PARAM" may hold its members in any
// order but nothing else: one unknown member refuses the whole message. Texts received are
// kept as the UTF-8 bytes they arrived as.
#pragma once

#include <string>

#include "app/messages/ServiceMessage.h"

namespace MorvaneKeldaMain {

class MainMsgAuth_01 : public MainServiceMessage {
 public:
  // The device gives KIND_AUTH to send; the factory gives KIND_NONE.
  explicit MainMsgAuth_01(int kind = KIND_NONE) : MainServiceMessage(kind, 28) {}

  int Encode(char* buffer, int* length) override;
  bool Decode(const json::Value& value) override;

  // Sent.
  CString pcIdentity;      // "MAC": the digest of the PC's adapter address
  CString pcName;          // "Name"
  CString connectionType;  // "Type"
  // Received.
  bool showPassKey = false;     // "Show"
  std::string phoneHPubKey;     // "HPubKey"
  std::string phoneIdentity;    // "UID"
  std::string phoneName;        // "Name"
  std::string phoneDeviceType;  // "Device"

 private:
  json::Object EncodeMessage() const;
  bool DecodeParam(const json::Value& value);
};

class MainMsgAuth_02 : public MainServiceMessage {
 public:
  explicit MainMsgAuth_02(int kind = KIND_NONE) : MainServiceMessage(kind, 29) {}

  int Encode(char* buffer, int* length) override;
  bool Decode(const json::Value& value) override;

  // Sent.
  std::string pcPublicKey;  // "PubKey", Base64
  // Received.
  std::string phonePublicKey;  // "PubKey", Base64
  std::string phoneProof;      // "HMAC", Base64

 private:
  json::Object EncodeMessage() const;
  bool DecodeParam(const json::Value& value);
};

class MainMsgAuth_03 : public MainServiceMessage {
 public:
  explicit MainMsgAuth_03(int kind = KIND_NONE) : MainServiceMessage(kind, 30) {}

  int Encode(char* buffer, int* length) override;
  bool Decode(const json::Value& value) override;

  // Sent.
  std::string pcProof;  // "HMAC", Base64
  bool pcVerified = false;
  // Received.
  bool phoneVerified = false;

 private:
  json::Object EncodeMessage() const;
  bool DecodeParam(const json::Value& value);
};

}  // namespace MorvaneKeldaMain
