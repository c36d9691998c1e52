#include "app/messages/MainMsgTerminalInfo.h"

#include <string_view>
#include <variant>

#include "app/messages/MainMessageRules.h"
#include "app/messages/ServiceProtocolLog.h"
#include "corvex/EnvironVar.h"
#include "corvex/Log.h"
#include "platform/text/Format.h"
#include "platform/win/Version.h"

namespace MorvaneKeldaMain {

using service_envelope::KindBits;
using service_envelope::Utf8;
using service_envelope::Wide;

namespace {

using Info = MainMsgTerminalInfo;
using TextMember = CString Info::*;
using FlagMember = bool Info::*;
using IntMember = int Info::*;

// The keys read from the phone's "PARAM", besides "User" and "Resolution".
struct PhoneKey {
  std::string_view key;
  std::variant<TextMember, FlagMember, IntMember> member;
};

const PhoneKey kPhoneKeys[] = {
    {"CallForwardVersion", &Info::callForwardVersion},
    {"ModelName", &Info::modelName},
    {"DisplayName", &Info::displayName},
    {"UserFriendlyDisplayName", &Info::userFriendlyDisplayName},
    {"BaseModel", &Info::baseModel},
    {"Platform", &Info::platform},
    {"PlatformVersion", &Info::platformVersion},
    {"Version", &Info::version},
    {"ProductCode", &Info::productCode},
    {"SerialNumber", &Info::serialNumber},
    {"IMEI", &Info::imei},
    {"PhoneNumber", &Info::phoneNumber},
    {"DeviceType", &Info::deviceType},
    {"HardWareMenuKey", &Info::hardWareMenuKey},
    {"Support_CocktailBar", &Info::supportCocktailBar},
    {"isWfdPause", &Info::isWfdPause},
    {"SIM_STATE", &Info::simState},
    {"SrcWfdSupport", &Info::srcWfdSupport},
    {"SrcZepSupport", &Info::srcZepSupport},
    {"HardWareKey", &Info::hardWareKey},
    {"SUPPORT_SYMMETRIC", &Info::supportSymmetric},
    {"BypassHardwareKey", &Info::bypassHardwareKey},
    {"CallForwarding", &Info::callForwarding},
    {"ApkVersion", &Info::apkVersion},
    {"Wifi_MACAddress", &Info::wifiMacAddress},
    {"mbrowser", &Info::mbrowser},
    {"isVideo", &Info::isVideo},
    {"ConnectedOtherDevice", &Info::connectedOtherDevice},
    {"SourceAppSwitchLongClickChange", &Info::sourceAppSwitchLongClickChange},
    {"UnsupportRotationDevice", &Info::unsupportRotationDevice},
    {"SourceEncryptVersion", &Info::sourceEncryptVersion},
    {"SupportWfdResolutionChange", &Info::supportWfdResolutionChange},
    {"SourceIDCConnectBeforehand", &Info::sourceIdcConnectBeforehand},
    {"SecuredKmsSupport", &Info::securedKmsSupport},
};

// The members that a response can write, by item code; item 19 is the "User" object.
struct ResponseItem {
  int code;
  const char* key;
  std::variant<TextMember, FlagMember, IntMember> member;
};

const ResponseItem kResponseItems[] = {
    {Info::ITEM_MODEL_NAME, "ModelName", &Info::modelName},
    {Info::ITEM_DISPLAY_NAME, "DisplayName", &Info::displayName},
    {Info::ITEM_USER_FRIENDLY_DISPLAY_NAME, "UserFriendlyDisplayName", &Info::userFriendlyDisplayName},
    {Info::ITEM_BASE_MODEL, "BaseModel", &Info::baseModel},
    {Info::ITEM_PLATFORM, "Platform", &Info::platform},
    {Info::ITEM_PLATFORM_VERSION, "PlatformVersion", &Info::platformVersion},
    {Info::ITEM_VERSION, "Version", &Info::version},
    {Info::ITEM_PRODUCT_CODE, "ProductCode", &Info::productCode},
    {Info::ITEM_SERIAL_NUMBER, "SerialNumber", &Info::serialNumber},
    {Info::ITEM_IMEI, "IMEI", &Info::imei},
    {Info::ITEM_PHONE_NUMBER, "PhoneNumber", &Info::phoneNumber},
    {Info::ITEM_DEVICE_TYPE, "DeviceType", &Info::deviceType},
    {Info::ITEM_HARDWARE_MENU_KEY, "HardWareMenuKey", &Info::hardWareMenuKey},
    {Info::ITEM_SINK_AUTO_START_STATUS, "SinkAutoStartStatus", &Info::sinkAutoStartStatus},
    {Info::ITEM_SINK_NOTIFICATION_STATUS, "SinkNotificationStatus", &Info::sinkNotificationStatus},
    {Info::ITEM_SINK_CMD_AS_CTRL_STATUS, "SinkCmdAsCtrlStatus", &Info::sinkCmdAsCtrlStatus},
};

void WarnUnknown(const std::string& key) {
  PROTOCOL_LOG(PROTOCOL_ERROR, L"WARNING: Invalid Object Tag.(Tag : %s)", Wide(key).GetString());
}

// "%d.%d.%d" of the Windows version that the system reports.
std::string OsVersion() {
  win::OSVERSIONINFOEXW info{};
  info.dwOSVersionInfoSize = sizeof(info);
  win::GetVersionExW(&info);
  const CString text =
      win::FormatW(L"%d.%d.%d", int(info.dwMajorVersion), int(info.dwMinorVersion), int(info.dwBuildNumber));
  _Log(1, L"MorvaneKeldaMain::MainMsgTerminalInfo::EncodeMessageReq", __LINE__,
       L"[MAQ678] [OSInfo] OS version: %s, Platform ID: %d, CSDVersion: %s", text.GetString(),
       int(info.dwPlatformId), info.szCSDVersion);
  return Utf8(text);
}

// The share of the monitor's width that the main window took last time, in percent.
double UiRatio() {
  const int monitorWidth = int(EnvironVar::GetLastMonitorWidth());
  if (monitorWidth <= 0) return 0.0;
  const float ratio = float(int(EnvironVar::GetLastWindowWidth())) * 100.0f / float(monitorWidth);
  return double(ratio);
}

}  // namespace

// --- User -------------------------------------------------------------------------------------

bool User::Encode(json::Object& object) const {
  json::Object user;
  user.emplace_back("Desc", Utf8(desc));
  user.emplace_back("ID", Utf8(id));
  user.emplace_back("Name", Utf8(name));
  object.emplace_back("User", std::move(user));
  return true;
}

bool User::Decode(const json::Object& object) {
  for (const json::Pair& p : object) {
    CString* field = nullptr;
    const wchar_t* typeLine = nullptr;
    if (p.name == "Desc") {
      field = &desc;
      typeLine = L"Invalid \"Desc\" type.";
    } else if (p.name == "ID") {
      field = &id;
      typeLine = L"Invalid \"ID\" type.";
    } else if (p.name == "Name") {
      field = &name;
      typeLine = L"Invalid \"Name\" type.";
    } else {
      continue;
    }
    if (!p.value.IsString()) {
      PROTOCOL_LOG(PROTOCOL_ERROR, L"%s", typeLine);
      return false;
    }
    *field = Wide(p.value.GetStr());
  }
  return true;
}

// --- TerminalInfo -----------------------------------------------------------------------------

MainMsgTerminalInfo::MainMsgTerminalInfo(int kind) : MainServiceMessage(kind, 2) {
  PROTOCOL_LOG(PROTOCOL_DEBUG, L"MainMsgTerminalInfo will be created");
  sinkAutoStartStatus = EnvironVar::GetIsAutoRun() == 1;
  sinkNotificationStatus = EnvironVar::GetIsCheckReceiveNotice() == 1;
  PROTOCOL_LOG(PROTOCOL_DEBUG, L"MainMsgTerminalInfo is created");
}

bool MainMsgTerminalInfo::EncodeMessageReq(json::Object& message) const {
  json::Object param;
  if (sinkType == SINK_WINDOWS)
    param.emplace_back("SinkType", "Windows");
  else if (sinkType == SINK_TABLET)
    param.emplace_back("SinkType", "Tablet");
  else
    return false;
  param.emplace_back("SinkMAC", Utf8(sinkMac));
  param.emplace_back("SinkName", Utf8(sinkName));
  param.emplace_back("SinkIP", Utf8(sinkIp));
  param.emplace_back("KmsVer", Utf8(kmsVer));
  param.emplace_back("PcVer", Utf8(pcVer));
  param.emplace_back("CallForwardVersion", Utf8(callForwardVersion));
  param.emplace_back("ConnectedSourceIP", Utf8(connectedSourceIp));
  param.emplace_back("SinkEncryptVersion", std::to_string(sinkEncryptVersion));
  param.emplace_back("SinkNotificationStatus", sinkNotificationStatus);
  param.emplace_back("SinkAutoStartStatus", sinkAutoStartStatus);
  param.emplace_back("SinkCmdAsCtrlStatus", sinkCmdAsCtrlStatus);
  param.emplace_back("SinkOSVersion", OsVersion());
  param.emplace_back("SinkUIRatio", UiRatio());
  param.emplace_back("SinkSilentInstallCount", int64_t(EnvironVar::GetSilentInstallCount()));
  param.emplace_back("SinkIDCConnectBeforehand", sinkIdcConnectBeforehand);
  param.emplace_back("WifiConnectivity", Utf8(EnvironVar::GetWiFiConnectivityState()));
  message.emplace_back("PARAM", std::move(param));
  return true;
}

bool MainMsgTerminalInfo::EncodeMessageResp(json::Object& message) const {
  if (!result) return EncodeResult(message);
  message.emplace_back("RESULT", true);
  json::Object param;
  for (const int code : responseItems) {
    if (code == ITEM_USER) {
      user.Encode(param);
      continue;
    }
    for (const ResponseItem& item : kResponseItems) {
      if (item.code != code) continue;
      if (const auto* text = std::get_if<TextMember>(&item.member)) {
        if (!(this->*(*text)).IsEmpty()) param.emplace_back(item.key, Utf8(this->*(*text)));
      } else if (const auto* flag = std::get_if<FlagMember>(&item.member)) {
        param.emplace_back(item.key, this->*(*flag));
      } else {
        param.emplace_back(item.key, this->*std::get<IntMember>(item.member));
      }
    }
  }
  message.emplace_back("PARAM", std::move(param));
  return true;
}

int MainMsgTerminalInfo::Encode(char* buffer, int* length) {
  return service_envelope::EncodeMessage(kind, "TerminalInfo", KindBits(KIND_REQ, KIND_RESP),
                                         {.req = [this](json::Object& m) { return EncodeMessageReq(m); },
                                          .resp = [this](json::Object& m) { return EncodeMessageResp(m); }},
                                         buffer, length, service_envelope::SentLine::Main, false);
}

bool MainMsgTerminalInfo::DecodeResolution(const json::Value& value) {
  if (!value.IsObject()) return ParamTypeError(value);
  for (const json::Pair& p : value.GetObject()) {
    if (p.name == "Width" || p.name == "Height") {
      if (!p.value.IsInt()) return CodeTypeError(p.value);
      (p.name == "Width" ? width : height) = p.value.GetInt();
    } else if (p.name == "Orientation") {
      if (!p.value.IsString()) return CodeTypeError(p.value);
      orientation = Wide(p.value.GetStr());
    } else {
      WarnUnknown(p.name);
    }
  }
  return true;
}

bool MainMsgTerminalInfo::DecodeParam(const json::Value& value) {
  if (!value.IsObject()) return ParamTypeError(value);
  for (const json::Pair& p : value.GetObject()) {
    const json::Value& v = p.value;
    if (p.name == "User") {
      if (!v.IsObject()) return CodeTypeError(v);
      if (!user.Decode(v.GetObject())) return false;
      continue;
    }
    if (p.name == "Resolution") {
      if (!DecodeResolution(v)) return false;
      continue;
    }
    const PhoneKey* key = nullptr;
    for (const PhoneKey& k : kPhoneKeys)
      if (k.key == p.name) key = &k;
    if (!key) {
      WarnUnknown(p.name);
      continue;
    }
    if (const auto* text = std::get_if<TextMember>(&key->member)) {
      if (!v.IsString()) return CodeTypeError(v);
      this->*(*text) = Wide(v.GetStr());
    } else if (const auto* flag = std::get_if<FlagMember>(&key->member)) {
      if (!v.IsBool()) return CodeTypeError(v);
      this->*(*flag) = v.GetBool();
    } else {
      if (!v.IsInt()) return CodeTypeError(v);
      this->*std::get<IntMember>(key->member) = v.GetInt();
    }
  }
  return true;
}

bool MainMsgTerminalInfo::Decode(const json::Value& value) {
  return DecodeEnvelope(value, service_envelope::CommonRules(
                                   "TerminalInfo", KindBits(KIND_REQ, KIND_RESP),
                                   [this](const json::Value& v) { return DecodeParam(v); }, true, true));
}

}  // namespace MorvaneKeldaMain
