#include "app/messages/ServiceInformation.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include <crypto++/misc.h>
#include <crypto++/secblock.h>

#include "app/messages/DesDecryptBase64.h"
#include "app/messages/ServiceProtocolLog.h"

namespace MorvaneKelda {

using service_envelope::BuildMessage;
using service_envelope::CodeTypeError;
using service_envelope::CommonRules;
using service_envelope::EncodeMessage;
using service_envelope::KindBits;
using service_envelope::SentLine;
using service_envelope::TypeError;
using service_envelope::Utf8;
using service_envelope::Wide;

// --- TerminalInfo -----------------------------------------------------------------------------

namespace {

const char* ItemName(int item) {
  switch (item) {
    case MsgTerminalInfo::ITEM_IMEI:
      return "IMEI";
    case MsgTerminalInfo::ITEM_IMSI:
      return "IMSI";
    case MsgTerminalInfo::ITEM_MODEL_NAME:
      return "ModelName";
    case MsgTerminalInfo::ITEM_DISPLAY:
      return "Display";
    case MsgTerminalInfo::ITEM_MOUSE_SPEED:
      return "MouseSpeed";
    default:
      return "";
  }
}

}  // namespace

bool MsgTerminalInfo::EncodeMessageReq(json::Object& message) const {
  if (requestedItems.empty()) {
    PROTOCOL_LOG(PROTOCOL_DEBUG, L"No information to request.");
    return false;
  }
  json::Array names;
  for (int item : requestedItems) names.emplace_back(ItemName(item));
  message.emplace_back("PARAM", std::move(names));
  return true;
}

bool MsgTerminalInfo::EncodeMessageResp(json::Object& message) const {
  if (!result) return EncodeResult(message);
  message.emplace_back("RESULT", true);
  json::Object param;
  for (int item : requestedItems) {
    const CString* text = item == ITEM_IMEI         ? &imei
                          : item == ITEM_IMSI       ? &imsi
                          : item == ITEM_MODEL_NAME ? &modelName
                                                    : nullptr;
    if (text) {
      if (!text->IsEmpty()) param.emplace_back(ItemName(item), Utf8(*text));
    } else if (item == ITEM_DISPLAY && !display.EncodeByObject(param)) {
      PROTOCOL_LOG(PROTOCOL_DEBUG, L"Encoding Display failed.");
      return false;
    }
  }
  message.emplace_back("PARAM", std::move(param));
  return true;
}

int MsgTerminalInfo::Encode(char* buffer, int* length) {
  return EncodeMessage(kind, "TerminalInfo", KindBits(KIND_REQ, KIND_RESP),
                       {.req = [this](json::Object& m) { return EncodeMessageReq(m); },
                        .resp = [this](json::Object& m) { return EncodeMessageResp(m); }},
                       buffer, length, SentLine::Kms);
}

bool MsgTerminalInfo::DecodeParam(const json::Value& value) {
  // A request's array is not read: only responses are.
  if (!value.IsObject()) return service_envelope::ParamTypeError(value);
  for (const json::Pair& p : value.GetObject()) {
    CString* text = p.name == "IMEI"         ? &imei
                    : p.name == "IMSI"       ? &imsi
                    : p.name == "ModelName"  ? &modelName
                    : p.name == "DeviceName" ? &deviceName
                                             : nullptr;
    if (text) {
      if (!p.value.IsString()) return CodeTypeError(p.value);
      *text = Wide(p.value.GetStr());
    } else if (p.name == "Display") {
      if (!p.value.IsObject()) return CodeTypeError(p.value);
      if (!display.DecodeByObject(p.value.GetObject())) return false;
    } else if (p.name == "MouseSpeed") {
      if (!p.value.IsObject()) return CodeTypeError(p.value);
      for (const json::Pair& m : p.value.GetObject()) {
        if (m.name != "SettingNum" || !(m.value.IsInt() || m.value.IsReal())) {
          PROTOCOL_LOG(PROTOCOL_ERROR, L"Invalid Message Tag");
          return false;
        }
        mouseSpeed = m.value.GetReal();
      }
    } else {
      PROTOCOL_LOG(PROTOCOL_ERROR, L"Invalid Object Tag.(Tag : %s)", Wide(p.name).GetString());
      return false;
    }
  }
  return true;
}

bool MsgTerminalInfo::Decode(const json::Value& value) {
  return DecodeEnvelope(value, CommonRules(
                                   "TerminalInfo", KindBits(KIND_REQ, KIND_RESP),
                                   [this](const json::Value& v) { return DecodeParam(v); }, true, true));
}

// --- DisplayChanged ---------------------------------------------------------------------------

bool MsgDisplayChanged::EncodeMessageReq(json::Object& message) const {
  json::Object param;
  if (!display.EncodeByObject(param)) {
    PROTOCOL_LOG(PROTOCOL_ERROR, L"Encode DisplayInfo failed.");
    return false;
  }
  message.emplace_back("PARAM", std::move(param));
  return true;
}

bool MsgDisplayChanged::EncodeMessageNoti(json::Object& message) const { return EncodeMessageReq(message); }

int MsgDisplayChanged::Encode(char* buffer, int* length) {
  // A response has no form of its own: its encode fails.
  return EncodeMessage(kind, "DisplayChanged", KindBits(KIND_REQ, KIND_RESP, KIND_NOTI),
                       {.req = [this](json::Object& m) { return EncodeMessageReq(m); },
                        .resp = [](json::Object&) { return false; },
                        .noti = [this](json::Object& m) { return EncodeMessageNoti(m); }},
                       buffer, length, SentLine::Kms);
}

bool MsgDisplayChanged::DecodeParam(const json::Value& value) {
  if (!value.IsObject()) return TypeError("PARAM");
  for (const json::Pair& p : value.GetObject()) {
    if (p.name != "Display" || !p.value.IsObject()) continue;
    if (!display.DecodeByObject(p.value.GetObject())) {
      PROTOCOL_LOG(PROTOCOL_ERROR, L"Display DecodeByObject failed.");
      return false;
    }
  }
  return true;
}

bool MsgDisplayChanged::Decode(const json::Value& value) {
  return DecodeEnvelope(value, CommonRules(
                                   "DisplayChanged", KindBits(KIND_REQ, KIND_RESP, KIND_NOTI),
                                   [this](const json::Value& v) { return DecodeParam(v); }, true, true));
}

// --- MouseSpeed -------------------------------------------------------------------------------

bool MsgMouseSpeed::EncodeMessageNoti(json::Object& message) const {
  json::Object param;
  param.emplace_back("SettingNum", settingNum);
  message.emplace_back("PARAM", std::move(param));
  return true;
}

int MsgMouseSpeed::Encode(char* buffer, int* length) {
  return EncodeMessage(kind, "MouseSpeed", KindBits(KIND_REQ, KIND_RESP, KIND_NOTI),
                       {.noti = [this](json::Object& m) { return EncodeMessageNoti(m); }}, buffer, length,
                       SentLine::None);
}

bool MsgMouseSpeed::DecodeParam(const json::Value& value) {
  if (!value.IsObject()) return TypeError("PARAM");
  for (const json::Pair& p : value.GetObject()) {
    if (p.name != "SettingNum" || !(p.value.IsReal() || p.value.IsInt())) {
      PROTOCOL_LOG(PROTOCOL_ERROR, L"Invalid Message Tag");
      return false;
    }
    // An integer setting is a 32-bit number on the phone.
    settingNum = p.value.IsReal() ? p.value.GetReal() : double(p.value.GetInt());
  }
  return true;
}

bool MsgMouseSpeed::Decode(const json::Value& value) {
  return DecodeEnvelope(value, CommonRules(
                                   "MouseSpeed", KindBits(KIND_NOTI),
                                   [this](const json::Value& v) { return DecodeParam(v); }, true, true));
}

// --- FeatureList ------------------------------------------------------------------------------

int MsgFeatureList::Encode(char* buffer, int* length) {
  const auto request = [](json::Object& message) {
    message.emplace_back("PARAM", "KMS_FT_SUPPORTED");
    return true;
  };
  return EncodeMessage(kind, "FeatureList", KindBits(KIND_REQ), {.req = request}, buffer, length,
                       SentLine::Kms);
}

bool MsgFeatureList::HasFeature(CString name) const {
  return std::find(featureNames.begin(), featureNames.end(), name) != featureNames.end();
}

bool MsgFeatureList::DecodeParam(const json::Value& value) {
  if (!value.IsObject()) return TypeError("PARAM");
  for (const json::Pair& p : value.GetObject()) {
    if (p.name == "Version") {
      if (!p.value.IsString()) return CodeTypeError(p.value);
      version = Wide(p.value.GetStr());
    } else if (p.name == "Feature") {
      if (!p.value.IsArray()) return CodeTypeError(p.value);
      for (const json::Value& feature : p.value.GetArray())
        if (feature.IsString()) featureNames.push_back(Wide(feature.GetStr()));
    }
  }
  return true;
}

bool MsgFeatureList::Decode(const json::Value& value) {
  return DecodeEnvelope(value, CommonRules(
                                   "FeatureList", KindBits(KIND_REQ, KIND_RESP),
                                   [this](const json::Value& v) { return DecodeParam(v); }, true, false));
}

// --- DEVICE_MESSAGECOUNT_EVENT, DEVICE_CALLCOUNT_EVENT ----------------------------------------

namespace {

const wchar_t* StatusPhrase(int code) {
  switch (code) {
    case 400:
      return L"Bad Request";
    case 401:
      return L"Unauthorized";
    case 409:
      return L"Conflict";
    case 413:
      return L"Request Entity Too Large";
    case 503:
      return L"Service Unavailable";
    default:
      return L"";
  }
}

}  // namespace

int MsgDeviceCount::Encode(char* buffer, int* length) {
  const auto notice = [this](json::Object& message) {
    service_envelope::AppendResult(message, eventResult != 0, eventCode, StatusPhrase(eventCode));
    return true;
  };
  return EncodeMessage(kind, _name, KindBits(KIND_NOTI), {.noti = notice}, buffer, length, SentLine::None);
}

bool MsgDeviceCount::DecodeParam(const json::Value& value) {
  if (!value.IsObject()) return TypeError("PARAM");
  for (const json::Pair& p : value.GetObject())
    if (p.name == "Count" && p.value.IsInt()) count = p.value.GetInt();
  return true;
}

bool MsgDeviceCount::Decode(const json::Value& value) {
  return DecodeEnvelope(value, CommonRules(
                                   _name, KindBits(KIND_REQ, KIND_RESP, KIND_NOTI),
                                   [this](const json::Value& v) { return DecodeParam(v); }, false, false));
}

// --- KeyboardState ----------------------------------------------------------------------------

int MsgKeyboardState::Encode(char* buffer, int* length) {
  const auto notice = [this](json::Object& message) {
    json::Object param;
    param.emplace_back("CapsLock", capsLock != 0);
    param.emplace_back("NumLock", numLock != 0);
    param.emplace_back("ScrollLock", scrollLock != 0);
    message.emplace_back("PARAM", std::move(param));
    return true;
  };
  return EncodeMessage(kind, "KeyboardState", KindBits(KIND_NOTI), {.noti = notice}, buffer, length,
                       SentLine::None);
}

// --- Hotspot key and values -------------------------------------------------------------------

namespace {

constexpr size_t kDesKeyBytes = 8;

struct HotspotKeyStore {
  std::mutex lock;
  CryptoPP::SecByteBlock key;  // the narrow form; wiped when replaced or freed
};

HotspotKeyStore& KeyStore() {
  static HotspotKeyStore store;
  return store;
}

void WipeText(std::string& text) {
  CryptoPP::SecureWipeBuffer(reinterpret_cast<CryptoPP::byte*>(text.data()), text.size());
  text.clear();
}

}  // namespace

void SetHotspotKey(const CString& key) {
  std::string narrow = win::WideToAnsi(key.str());
  HotspotKeyStore& store = KeyStore();
  {
    std::lock_guard<std::mutex> guard(store.lock);
    store.key.Assign(reinterpret_cast<const CryptoPP::byte*>(narrow.data()), narrow.size());
  }
  WipeText(narrow);
}

void ClearHotspotKey() {
  HotspotKeyStore& store = KeyStore();
  std::lock_guard<std::mutex> guard(store.lock);
  store.key.CleanNew(0);
}

CString DecryptHotspotValue(const CString& text, DWORD* error) {
  if (error) *error = 0;
  CryptoPP::SecByteBlock key(kDesKeyBytes);
  {
    HotspotKeyStore& store = KeyStore();
    std::lock_guard<std::mutex> guard(store.lock);
    // Never read past a short key.
    if (store.key.size() < kDesKeyBytes) {
      PROTOCOL_LOG(PROTOCOL_ERROR, L"No hotspot key of 8 bytes is set.");
      return CString();
    }
    std::memcpy(key.data(), store.key.data(), kDesKeyBytes);
  }
  const std::string encoded = win::WideToAnsi(text.str());
  CStringA plain;
  int length = 0;
  DesDecryptBase64(key.data(), encoded.c_str(), plain, &length, error);
  CString result(plain);
  WipeText(plain.str());
  return result;
}

// --- ENABLE_INSTANCEHOTSPOT, DISABLE_INSTANCEHOTSPOT ------------------------------------------

namespace {

int EncodeHotspotRequest(int kind, const char* name, char* buffer, int* length) {
  return EncodeMessage(kind, name, KindBits(KIND_REQ), {}, buffer, length, SentLine::None);
}

}  // namespace

int MsgEnableHotspotEvent::Encode(char* buffer, int* length) {
  return EncodeHotspotRequest(kind, "ENABLE_INSTANCEHOTSPOT", buffer, length);
}

bool MsgEnableHotspotEvent::DecodeParam(const json::Value& value) {
  if (!value.IsObject()) return TypeError("PARAM");
  for (const json::Pair& p : value.GetObject()) {
    CString* field = p.name == "HOTSPOT_SSID"       ? &networkName
                     : p.name == "HOTSPOT_PW"       ? &password
                     : p.name == "HOTSPOT_MAC_ADDR" ? &macAddress
                                                    : nullptr;
    if (!field || !p.value.IsString()) continue;
    *field = DecryptHotspotValue(Wide(p.value.GetStr()));
  }
  return true;
}

bool MsgEnableHotspotEvent::Decode(const json::Value& value) {
  return DecodeEnvelope(value, CommonRules(
                                   "ENABLE_INSTANCEHOTSPOT", KindBits(KIND_RESP),
                                   [this](const json::Value& v) { return DecodeParam(v); }, false, false));
}

int MsgDisableHotspotEvent::Encode(char* buffer, int* length) {
  return EncodeHotspotRequest(kind, "DISABLE_INSTANCEHOTSPOT", buffer, length);
}

bool MsgDisableHotspotEvent::Decode(const json::Value& value) {
  return DecodeEnvelope(value, CommonRules("DISABLE_INSTANCEHOTSPOT", KindBits(KIND_RESP), {}, false, false));
}

// --- TASK_SHR, OFFICE_SHR_REQUEST, OFFICE_SHR_START, SHR_INFO ---------------------------------

namespace {

// The office messages name their method in the length line and have success lines of their
// own (sentFormat takes the text; null: none).
int EncodeOffice(const json::Object& message, char* buffer, int* length, const wchar_t* method,
                 const wchar_t* sentFormat) {
  std::string text;
  if (!service_envelope::WriteText(message, text)) return -1;
  const int bufferLength = length ? *length : 0;
  const int n = service_envelope::CopyOut(text, buffer, length);
  if (n < 0) {
    PROTOCOL_LOG(PROTOCOL_DEBUG, L"[%s]Invalid message length(MSGLEN : %d, BUFLEN : %d)", method,
                 int(text.size()), bufferLength);
    return -1;
  }
  if (sentFormat) PROTOCOL_LOG(PROTOCOL_DEBUG | LOG_PRIVATE, sentFormat, Wide(text).GetString());
  return n;
}

service_envelope::Rules OfficeRules(const char* name, std::function<bool(const json::Value&)> param) {
  return CommonRules(name, KindBits(KIND_NOTI), std::move(param), false, false);
}

}  // namespace

bool MsgOfficeStateNotification::EncodeMessage(json::Object& message) const {
  json::Object param;
  if (isActiveOffice != 0) param.emplace_back("OFFICE_NOTI_STATE", isActiveOffice);
  if (!activeFileName.IsEmpty()) param.emplace_back("OFFICE_NOTI_TITLE", Utf8(activeFileName));
  message.emplace_back("PARAM", std::move(param));
  return true;
}

int MsgOfficeStateNotification::Encode(char* buffer, int* length) {
  json::Object message;
  if (!BuildMessage(kind, "TASK_SHR", KindBits(KIND_NOTI),
                    {.noti = [this](json::Object& m) { return EncodeMessage(m); }}, message))
    return -1;
  return EncodeOffice(message, buffer, length, L"MorvaneKelda::MsgOfficeStateNotification::Encode",
                      L"[OFFICE] MsgOfficeStateNotification - Encoded Json String : %s");
}

bool MsgOfficeStateNotification::DecodeParam(const json::Value& value) {
  if (!value.IsObject()) return TypeError("PARAM");
  for (const json::Pair& p : value.GetObject()) {
    if (p.name == "OFFICE_NOTI_STATE" && p.value.IsInt()) {
      isActiveOffice = p.value.GetInt();
      PROTOCOL_LOG(PROTOCOL_DEBUG, L"[OFFICE] MsgOfficeStateNotification::DecodeParam - isActiveOffice [%d]",
                   isActiveOffice);
    } else if (p.name == "OFFICE_NOTI_TITLE" && p.value.IsString()) {
      activeFileName = Wide(p.value.GetStr());
      PROTOCOL_LOG(PROTOCOL_DEBUG | LOG_PRIVATE,
                   L"[OFFICE] MsgOfficeStateNotification::DecodeParam - activeFileName [%s]",
                   activeFileName.GetString());
    } else {
      return TypeError("PARAM");
    }
  }
  return true;
}

bool MsgOfficeStateNotification::Decode(const json::Value& value) {
  return DecodeEnvelope(value,
                        OfficeRules("TASK_SHR", [this](const json::Value& v) { return DecodeParam(v); }));
}

int MsgOfficeShareRequest::Encode(char* buffer, int* length) {
  json::Object message;
  if (!BuildMessage(kind, "OFFICE_SHR_REQUEST", KindBits(KIND_NOTI), {}, message)) return -1;
  return EncodeOffice(message, buffer, length, L"MorvaneKelda::MsgOfficeShareRequest::Encode",
                      L"[OFFICE] MsgOfficeShareRequest - Encoded Json String : %s");
}

int MsgOfficeShareStart::Encode(char* buffer, int* length) {
  json::Object message;
  if (!BuildMessage(kind, "OFFICE_SHR_START", KindBits(KIND_NOTI), {}, message)) return -1;
  return EncodeOffice(message, buffer, length, L"MorvaneKelda::MsgOfficeShareStart::Encode", nullptr);
}

int MsgOfficeShareInfo::Encode(char* buffer, int* length) {
  const auto notice = [this](json::Object& m) {
    json::Object param;
    param.emplace_back("OFFICE_SHR_INFO", pageNum);
    m.emplace_back("PARAM", std::move(param));
    return true;
  };
  json::Object message;
  if (!BuildMessage(kind, "SHR_INFO", KindBits(KIND_NOTI), {.noti = notice}, message)) return -1;
  return EncodeOffice(message, buffer, length, L"MorvaneKelda::MsgOfficeShareInfo::Encode",
                      L"[office] MsgOfficeShareInfo - Encoded Json String : %s");
}

bool MsgOfficeShareInfo::DecodeParam(const json::Value& value) {
  if (!value.IsObject()) return TypeError("PARAM");
  for (const json::Pair& p : value.GetObject()) {
    if (p.name != "OFFICE_SHR_INFO" || !p.value.IsInt()) return TypeError("PARAM");
    pageNum = p.value.GetInt();
  }
  return true;
}

bool MsgOfficeShareInfo::Decode(const json::Value& value) {
  return DecodeEnvelope(value,
                        OfficeRules("SHR_INFO", [this](const json::Value& v) { return DecodeParam(v); }));
}

// --- SEND_FILE_NOTIFICATION, DragDropFileTransfer ---------------------------------------------

namespace {

int EncodeOneTextNotice(int kind, const char* name, const char* key, const CString& text, char* buffer,
                        int* length) {
  const auto notice = [&](json::Object& message) {
    json::Object param;
    param.emplace_back(key, Utf8(text));
    message.emplace_back("PARAM", std::move(param));
    return true;
  };
  return EncodeMessage(kind, name, KindBits(KIND_NOTI), {.noti = notice}, buffer, length, SentLine::Kms);
}

}  // namespace

int MsgSendFileNotification::Encode(char* buffer, int* length) {
  return EncodeOneTextNotice(kind, "SEND_FILE_NOTIFICATION", "Sender", sender, buffer, length);
}

int MsgDragFileEvent::Encode(char* buffer, int* length) {
  return EncodeOneTextNotice(kind, "DragDropFileTransfer", "Event", event, buffer, length);
}

}  // namespace MorvaneKelda
