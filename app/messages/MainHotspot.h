// The phone's instant hotspot and its battery on the main control channel. The PC can ask
// for the hotspot to be switched on or off or for its status (REQ without "PARAM"); the phone
// answers, and reports its battery level:
//
//   "ENABLE_INSTANCEHOTSPOT"       RESP: {"HOTSPOT_SSID", "HOTSPOT_PW", "HOTSPOT_MAC_ADDR",
//                                  "HOTSPOT_CRYPT_MODE"}, the first three enciphered unless
//                                  the crypt mode is "NONE"
//   "DISABLE_INSTANCEHOTSPOT"      RESP, nothing more
//   "STATUS_INSTANCEHOTSPOT_INFO"  {"HOTSPOT_STATUS", "SIM_STATUS"} booleans, "TYPE" not read;
//                                  asked for as "REQUEST_INSTANCEHOTSPOT_INFO"
//   "Battery_Info"                 NOTI: {"Level"}
//
// The hotspot values decipher with the key that the session hands over (SetHotspotKey, the
// same key as the keyboard-and-mouse channel's hotspot answer); no key is built in. They are
// private: they reach only private log lines, the password and the plain texts none at all.
#pragma once

#include "app/messages/ServiceMessage.h"

namespace MorvaneKeldaMain {

class MainMsgHotspotEnable : public MainServiceMessage {
 public:
  MainMsgHotspotEnable() : MainServiceMessage(KIND_NONE, 23) {}

  // REQ only.
  int Encode(char* buffer, int* length) override;
  // RESP only; unknown members of "PARAM" are logged and skipped.
  bool Decode(const json::Value& value) override;

  // One received value deciphered; "NONE" when it cannot be (no key, not Base64, does not
  // decipher) or deciphers to nothing.
  static CString DecryptValue(const CString& text);

  CString ssid;
  CString password;
  CString macAddress;
  CString cryptMode;  // "NONE": sent in clear; "DES" or empty: enciphered; other: left as sent

 private:
  bool DecodeParam(const json::Value& value);
};

class MainMsgHotspotDisable : public MainServiceMessage {
 public:
  MainMsgHotspotDisable() : MainServiceMessage(KIND_NONE, 25) {}

  // REQ only.
  int Encode(char* buffer, int* length) override;
  // RESP only; it reads no "PARAM".
  bool Decode(const json::Value& value) override;
};

class MainMsgHotspotStatus : public MainServiceMessage {
 public:
  // The factory gives KIND_RESP: the phone's status carries no "TYPE" that is read.
  explicit MainMsgHotspotStatus(int kind = KIND_RESP) : MainServiceMessage(kind, 26) {}

  // REQ only, as "REQUEST_INSTANCEHOTSPOT_INFO".
  int Encode(char* buffer, int* length) override;
  bool Decode(const json::Value& value) override;

  int hotspotStatus = 0;  // 1 on
  int simStatus = 0;      // 1 present

 private:
  bool DecodeParam(const json::Value& value);
};

// Received only.
class MainMsgBatteryInfo : public MainServiceMessage {
 public:
  MainMsgBatteryInfo() : MainServiceMessage(KIND_NONE, 27) {}

  int Encode(char*, int*) override { return -1; }
  // NOTI only; "PARAM" holds "Level" and nothing else.
  bool Decode(const json::Value& value) override;

  int level = 0;  // percent

 private:
  bool DecodeParam(const json::Value& value);
};

}  // namespace MorvaneKeldaMain
