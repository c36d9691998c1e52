#include "app/messages/MainCall.h"

#include <initializer_list>
#include <utility>

#include "app/messages/MainMessageRules.h"
#include "app/messages/ServiceProtocolLog.h"

namespace MorvaneKeldaMain {

using service_envelope::KindBits;
using service_envelope::RefuseKind;
using service_envelope::StartMessage;
using service_envelope::TypeError;
using service_envelope::UnknownTag;
using service_envelope::Utf8;
using service_envelope::Wide;

namespace {

using TextFields = std::initializer_list<std::pair<const char*, CString*>>;

// "JSONObject": each listed key must hold a string; any other key fails.
bool DecodeTexts(const json::Value& value, const char* className, TextFields fields) {
  if (!value.IsObject()) return TypeError(className);
  for (const json::Pair& p : value.GetObject()) {
    CString* field = nullptr;
    for (const auto& [key, target] : fields)
      if (p.name == key) field = target;
    if (!field) return UnknownTag(p.name);
    if (!p.value.IsString()) return TypeError(p.name);
    *field = Wide(p.value.GetStr());
  }
  return true;
}

// "PARAM": the head text ("Action" or "State") and "JSONObject"; any other key fails.
template <typename DecodeDetails>
bool DecodeCallParam(const json::Value& value, const char* className, const char* headKey, CString& head,
                     DecodeDetails details) {
  if (!value.IsObject()) return TypeError(className);
  for (const json::Pair& p : value.GetObject()) {
    if (p.name == headKey) {
      if (!p.value.IsString()) return TypeError(p.name);
      head = Wide(p.value.GetStr());
    } else if (p.name == "JSONObject") {
      if (!details(p.value)) {
        PROTOCOL_LOG(PROTOCOL_ERROR, L"DecodeJsonObject() failed.");
        return false;
      }
    } else {
      return UnknownTag(p.name);
    }
  }
  return true;
}

}  // namespace

// --- CallForward ------------------------------------------------------------------------------

json::Object MainMsgCallForward::EncodeMessageJsonObject(bool maskKey) const {
  json::Object details;
  const std::pair<const char*, const CString*> fields[] = {
      {"RecvPort", &recvPort}, {"Codec", &codec},         {"SrtpKey", &srtpKey},
      {"SinkIp", &sinkIp},     {"SrcIp", &srcIp},         {"SendPort", &sendPort},
      {"Slot", &slot},         {"Recipient", &recipient}, {"Message", &message}};
  for (const auto& [key, field] : fields) {
    if (field->IsEmpty()) continue;
    const bool secret = maskKey && field == &srtpKey;
    details.emplace_back(key, secret ? std::string() : Utf8(*field));
  }
  return details;
}

json::Object MainMsgCallForward::EncodeMessageReq(bool maskKey) const {
  json::Object param;
  param.emplace_back("Action", Utf8(action));
  json::Object details = EncodeMessageJsonObject(maskKey);
  if (!details.empty()) param.emplace_back("JSONObject", std::move(details));
  return param;
}

int MainMsgCallForward::Encode(char* buffer, int* length) {
  if (kind == KIND_RESP) {
    PROTOCOL_LOG(PROTOCOL_ERROR, L"EncodeMessageResp() failed.");
    return -1;
  }
  if (kind != KIND_REQ) return RefuseKind();
  json::Object text = StartMessage(kind, "CallForward");
  json::Object logged = text;
  text.emplace_back("PARAM", EncodeMessageReq(false));
  logged.emplace_back("PARAM", EncodeMessageReq(true));

  std::string out;
  if (!service_envelope::WriteText(text, out)) return -1;
  const int bufferLength = length ? *length : 0;
  const int n = service_envelope::CopyOut(out, buffer, length);
  std::string shown;
  if (n >= 0 && service_envelope::WriteText(logged, shown))
    PROTOCOL_LOG(PROTOCOL_DEBUG | LOG_PRIVATE, L"Send Main message(MSGLEN : %d, BUFLEN : %d, Message : %s)",
                 n, bufferLength, Wide(shown).GetString());
  return n;
}

bool MainMsgCallForward::DecodeJsonObject(const json::Value& value) {
  return DecodeTexts(value, "CallForward",
                     {{"Uri", &photoUri},
                      {"Codec", &codec},
                      {"State", &state},
                      {"Number", &number},
                      {"Name", &name},
                      {"Type", &type},
                      {"Slot", &slot}});
}

bool MainMsgCallForward::DecodeParam(const json::Value& value) {
  return DecodeCallParam(value, "CallForward", "Action", action,
                         [this](const json::Value& v) { return DecodeJsonObject(v); });
}

bool MainMsgCallForward::Decode(const json::Value& value) {
  return DecodeEnvelope(value, StrictRules("CallForward", KindBits(KIND_REQ, KIND_RESP),
                                           [this](const json::Value& v) { return DecodeParam(v); }));
}

// --- CallState --------------------------------------------------------------------------------

bool MainMsgCallState::DecodeJsonObject(const json::Value& value) {
  return DecodeTexts(
      value, "CallState",
      {{"Number", &number}, {"Name", &name}, {"Codec", &codec}, {"Type", &type}, {"Slot", &slot}});
}

bool MainMsgCallState::DecodeParam(const json::Value& value) {
  return DecodeCallParam(value, "CallState", "State", state,
                         [this](const json::Value& v) { return DecodeJsonObject(v); });
}

bool MainMsgCallState::Decode(const json::Value& value) {
  return DecodeEnvelope(value, StrictRules("CallState", KindBits(KIND_REQ, KIND_RESP),
                                           [this](const json::Value& v) { return DecodeParam(v); }));
}

}  // namespace MorvaneKeldaMain
