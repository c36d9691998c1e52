// "TerminalInfo", the capability exchange of the main control channel once it is
// authenticated. The PC (the sink) sends a request that describes itself; the phone (the
// source) answers with a response that describes the phone and the features it supports.
// One object serves both: the sender sets the Sink* members and encodes kind 1, the factory
// decodes the phone's answer into the other members, which keep their presets when the phone
// leaves them out.
//
// The phone's identity (serial number, IMEI, phone number, addresses) is private: decode
// lines name keys, never values, and the sent line is a private one.
#pragma once

#include <vector>

#include "app/messages/ServiceMessage.h"

namespace MorvaneKeldaMain {

class User {
 public:
  virtual ~User() = default;

  // Adds "User": {"Desc", "ID", "Name"} to the object.
  bool Encode(json::Object& object) const;
  // "Desc", "ID" and "Name" must be strings; other members are skipped.
  bool Decode(const json::Object& object);

  CString desc;
  CString id;
  CString name;
};

class MainMsgTerminalInfo : public MainServiceMessage {
 public:
  // The members that a response writes, by code (responseItems).
  enum TerminalInfoItem : int {
    ITEM_MODEL_NAME = 6,
    ITEM_DISPLAY_NAME = 7,
    ITEM_USER_FRIENDLY_DISPLAY_NAME = 8,
    ITEM_BASE_MODEL = 9,
    ITEM_PLATFORM = 10,
    ITEM_PLATFORM_VERSION = 11,
    ITEM_VERSION = 12,
    ITEM_PRODUCT_CODE = 13,
    ITEM_SERIAL_NUMBER = 14,
    ITEM_IMEI = 15,
    ITEM_PHONE_NUMBER = 16,
    ITEM_DEVICE_TYPE = 17,
    ITEM_HARDWARE_MENU_KEY = 18,
    ITEM_USER = 19,
    ITEM_SINK_AUTO_START_STATUS = 21,
    ITEM_SINK_NOTIFICATION_STATUS = 22,
    ITEM_SINK_CMD_AS_CTRL_STATUS = 23,
  };
  enum SinkType : int { SINK_WINDOWS = 0, SINK_TABLET = 1 };

  // The sender gives KIND_REQ; the factory gives KIND_NONE. Reads the AutoRun and
  // CheckReceiveNotice settings for the two status flags.
  explicit MainMsgTerminalInfo(int kind = KIND_NONE);

  // REQ (the PC's request) or RESP.
  int Encode(char* buffer, int* length) override;
  // REQ or RESP; unknown top-level keys and unknown "PARAM" keys are logged and skipped.
  bool Decode(const json::Value& value) override;

  std::vector<int> responseItems{ITEM_SINK_AUTO_START_STATUS, ITEM_SINK_NOTIFICATION_STATUS,
                                 ITEM_SINK_CMD_AS_CTRL_STATUS};
  int sinkType = SINK_WINDOWS;
  CString sinkMac;
  CString sinkName;
  CString sinkIp;
  CString kmsVer;
  CString pcVer;
  CString callForwardVersion;  // the PC sends its own empty; decoding stores the phone's
  CString modelName;
  CString displayName;
  CString userFriendlyDisplayName;
  CString connectedSourceIp;
  int sinkEncryptVersion = 0;  // sent as decimal text
  CString baseModel;
  CString platform;
  CString platformVersion;
  CString version;
  CString productCode;
  CString serialNumber;
  CString imei;
  CString phoneNumber;
  CString orientation;  // inside "Resolution", as sent
  int deviceType = 0;
  bool hardWareMenuKey = true;
  bool supportCocktailBar = false;
  bool isWfdPause = false;
  bool simState = false;
  bool srcWfdSupport = true;
  bool srcZepSupport = true;
  bool hardWareKey = true;
  bool sinkAutoStartStatus = false;
  bool sinkNotificationStatus = false;
  bool sinkCmdAsCtrlStatus = false;
  User user;
  int width = 1920;   // inside "Resolution"
  int height = 1080;  // inside "Resolution"
  bool supportSymmetric = false;
  bool bypassHardwareKey = true;
  bool callForwarding = false;
  CString apkVersion;
  CString wifiMacAddress;
  bool mbrowser = true;
  bool isVideo = false;
  bool connectedOtherDevice = false;  // the phone is taken: the receiver refuses the connection
  bool sourceAppSwitchLongClickChange = false;
  bool unsupportRotationDevice = false;
  int sourceEncryptVersion = 0;
  int reservedValue = 0;  // no key fills it; the receiver copies it as it is
  int supportWfdResolutionChange = 0;
  bool sourceIdcConnectBeforehand = false;
  bool sinkIdcConnectBeforehand = false;
  bool securedKmsSupport = false;

 private:
  bool EncodeMessageReq(json::Object& message) const;
  bool EncodeMessageResp(json::Object& message) const;
  bool DecodeParam(const json::Value& value);
  bool DecodeResolution(const json::Value& value);
};

}  // namespace MorvaneKeldaMain
