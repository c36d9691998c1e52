#include "app/messages/MainHotspot.h"

#include <string>

#include "app/messages/DesDecryptBase64.h"
#include "app/messages/MainMessageRules.h"
#include "app/messages/ServiceInformation.h"
#include "app/messages/ServiceProtocolLog.h"

namespace MorvaneKeldaMain {

using service_envelope::KindBits;
using service_envelope::Member;
using service_envelope::Wide;

namespace {

// The texts of the errors that the DES step reports.
const wchar_t* ErrorText(DWORD code) {
  switch (code) {
    case win::ERROR_INVALID_PARAMETER:
      return L"The parameter is incorrect.";
    case des_error::ERROR_INVALID_DATA:
      return L"The data is invalid.";
    case des_error::NTE_BAD_DATA:
      return L"Bad Data.";
    case win::ERROR_NOT_ENOUGH_MEMORY:
      return L"Not enough memory resources are available to process this command.";
    default:
      return L"Unknown error.";
  }
}

// The request: "TYPE" "REQ" and "MSG" alone.
int EncodeRequest(int kind, const char* name, char* buffer, int* length) {
  if (kind != KIND_REQ) return service_envelope::RefuseKind();
  return service_envelope::FinishEncode(service_envelope::StartMessage(KIND_REQ, name), buffer, length,
                                        service_envelope::SentLine::None, true);
}

}  // namespace

// --- ENABLE_INSTANCEHOTSPOT -------------------------------------------------------------------

CString MainMsgHotspotEnable::DecryptValue(const CString& text) {
  DWORD error = 0;
  const CString plain = MorvaneKelda::DecryptHotspotValue(text, &error);
  if (error != 0)
    PROTOCOL_LOG(PROTOCOL_ERROR,
                 L"[Hotspot Descrpyt]Hotspot Descrypt FAILED! ErrorCode : %d, ErrorMessage : %s", int(error),
                 ErrorText(error));
  return plain.IsEmpty() ? CString(L"NONE") : plain;
}

int MainMsgHotspotEnable::Encode(char* buffer, int* length) {
  return EncodeRequest(kind, "ENABLE_INSTANCEHOTSPOT", buffer, length);
}

bool MainMsgHotspotEnable::DecodeParam(const json::Value& value) {
  if (!value.IsObject()) return service_envelope::TypeError("PARAM");
  ssid.Empty();
  password.Empty();
  macAddress.Empty();
  cryptMode.Empty();
  for (const json::Pair& p : value.GetObject()) {
    CString* field = nullptr;
    const wchar_t* line = nullptr;
    if (p.name == "HOTSPOT_SSID") {
      field = &ssid;
      line = L"[Hotspot] _ssid : %s";
    } else if (p.name == "HOTSPOT_PW") {
      field = &password;
    } else if (p.name == "HOTSPOT_MAC_ADDR") {
      field = &macAddress;
      line = L"[Hotspot] _macAddr : %s";
    } else if (p.name == "HOTSPOT_CRYPT_MODE") {
      field = &cryptMode;
      line = L"[Hotspot] _crypt_mode : %s";
    }
    if (!field || !p.value.IsString()) {
      PROTOCOL_LOG(PROTOCOL_ERROR | LOG_PRIVATE, L"[Hotspot Descrpyt]Descrpyt Problem %s, %s, %s",
                   ssid.GetString(), L"", macAddress.GetString());
      continue;
    }
    *field = Wide(p.value.GetStr());
    if (line) PROTOCOL_LOG(PROTOCOL_DEBUG | LOG_PRIVATE, line, field->GetString());
  }
  if (cryptMode == L"DES" || cryptMode.IsEmpty()) {
    ssid = DecryptValue(ssid);
    password = DecryptValue(password);
    macAddress = DecryptValue(macAddress);
  }
  return true;
}

bool MainMsgHotspotEnable::Decode(const json::Value& value) {
  return DecodeEnvelope(
      value, service_envelope::CommonRules("ENABLE_INSTANCEHOTSPOT", KindBits(KIND_RESP),
                                           [this](const json::Value& v) { return DecodeParam(v); }));
}

// --- DISABLE_INSTANCEHOTSPOT ------------------------------------------------------------------

int MainMsgHotspotDisable::Encode(char* buffer, int* length) {
  return EncodeRequest(kind, "DISABLE_INSTANCEHOTSPOT", buffer, length);
}

bool MainMsgHotspotDisable::Decode(const json::Value& value) {
  return DecodeEnvelope(value, service_envelope::CommonRules("DISABLE_INSTANCEHOTSPOT", KindBits(KIND_RESP)));
}

// --- STATUS_INSTANCEHOTSPOT_INFO --------------------------------------------------------------

int MainMsgHotspotStatus::Encode(char* buffer, int* length) {
  if (kind != KIND_REQ) return service_envelope::RefuseKind();
  std::string text;
  if (!service_envelope::WriteText(service_envelope::StartMessage(KIND_REQ, "REQUEST_INSTANCEHOTSPOT_INFO"),
                                   text))
    return -1;
  const int bufferLength = length ? *length : 0;
  const int n = service_envelope::CopyOut(text, buffer, length);
  if (n < 0)
    PROTOCOL_LOG(PROTOCOL_DEBUG, L"Invalid MainMsgHotspotStatus message length(MSGLEN : %d, BUFLEN : %d)",
                 int(text.size()), bufferLength);
  return n;
}

bool MainMsgHotspotStatus::DecodeParam(const json::Value& value) {
  if (!value.IsObject()) return service_envelope::TypeError("PARAM");
  for (const json::Pair& p : value.GetObject()) {
    int* field = p.name == "HOTSPOT_STATUS" ? &hotspotStatus : p.name == "SIM_STATUS" ? &simStatus : nullptr;
    if (!field) {
      service_envelope::UnknownTag(p.name);
      continue;
    }
    if (!p.value.IsBool()) return false;
    *field = p.value.GetBool() ? 1 : 0;
  }
  return true;
}

bool MainMsgHotspotStatus::Decode(const json::Value& value) {
  service_envelope::Rules rules = service_envelope::CommonRules(
      "STATUS_INSTANCEHOTSPOT_INFO", 0, [this](const json::Value& v) { return DecodeParam(v); });
  // Whatever "TYPE" says, the status is read as an answer.
  rules.member = [](const json::Pair& p) { return p.name == "TYPE" ? Member::Read : Member::NotMine; };
  return DecodeEnvelope(value, rules);
}

// --- Battery_Info -----------------------------------------------------------------------------

bool MainMsgBatteryInfo::DecodeParam(const json::Value& value) {
  if (!value.IsObject()) return false;
  for (const json::Pair& p : value.GetObject()) {
    if (p.name != "Level") {
      PROTOCOL_LOG(PROTOCOL_ERROR, L"DecodeParam() failed.");
      return false;
    }
    if (!p.value.IsInt()) return CodeTypeError(p.value);
    level = p.value.GetInt();
  }
  return true;
}

bool MainMsgBatteryInfo::Decode(const json::Value& value) {
  service_envelope::Rules rules = service_envelope::CommonRules(
      "MainMsgBatteryInfo", KindBits(KIND_NOTI), [this](const json::Value& v) { return DecodeParam(v); });
  rules.member = NameHook({"Battery_Info"}, "Battery_Info");
  return DecodeEnvelope(value, rules);
}

}  // namespace MorvaneKeldaMain
