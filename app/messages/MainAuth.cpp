#include "app/messages/MainAuth.h"

#include <initializer_list>

#include "app/messages/MainMessageRules.h"
#include "app/messages/ServiceProtocolLog.h"

namespace MorvaneKeldaMain {

using service_envelope::KindBits;
using service_envelope::RefuseKind;
using service_envelope::StartMessage;
using service_envelope::Utf8;

namespace {

// One member of the phone's "PARAM": a string or a boolean.
struct Received {
  const char* key;
  std::string* text;
  bool* flag;
};

bool DecodeReceived(const json::Value& value, std::initializer_list<Received> members) {
  if (!value.IsObject()) return false;
  for (const json::Pair& p : value.GetObject()) {
    const Received* member = nullptr;
    for (const Received& m : members)
      if (p.name == m.key) member = &m;
    if (!member) {
      PROTOCOL_LOG(PROTOCOL_ERROR, L"DecodeParam() failed.");
      return false;
    }
    if (member->text) {
      if (!p.value.IsString()) return CodeTypeError(p.value);
      *member->text = p.value.GetStr();
    } else {
      if (!p.value.IsBool()) return CodeTypeError(p.value);
      *member->flag = p.value.GetBool();
    }
  }
  return true;
}

int EncodeAuth(int kind, const char* name, json::Object param, char* buffer, int* length) {
  if (kind != KIND_AUTH) return RefuseKind();
  json::Object message = StartMessage(KIND_AUTH, name);
  message.emplace_back("PARAM", std::move(param));
  return service_envelope::FinishEncode(message, buffer, length, service_envelope::SentLine::Main, false);
}

// "AUTH" only; a "MSG" that names another message is tagged with mismatchTag.
service_envelope::Rules AuthRules(const char* name, const char* mismatchTag,
                                  std::function<bool(const json::Value&)> param) {
  service_envelope::Rules rules =
      service_envelope::CommonRules(name, KindBits(KIND_AUTH), std::move(param), true, true);
  rules.member = NameHook({name}, mismatchTag);
  return rules;
}

}  // namespace

// --- SEQ1 ------------------------------------------------------------------------------------

json::Object MainMsgAuth_01::EncodeMessage() const {
  json::Object param;
  param.emplace_back("MAC", Utf8(pcIdentity));
  param.emplace_back("Device", "PC");
  param.emplace_back("Type", Utf8(connectionType));
  param.emplace_back("Name", Utf8(pcName));
  return param;
}

int MainMsgAuth_01::Encode(char* buffer, int* length) {
  return EncodeAuth(kind, "SEQ1", EncodeMessage(), buffer, length);
}

bool MainMsgAuth_01::DecodeParam(const json::Value& value) {
  return DecodeReceived(value, {{"Show", nullptr, &showPassKey},
                                {"HPubKey", &phoneHPubKey, nullptr},
                                {"UID", &phoneIdentity, nullptr},
                                {"Name", &phoneName, nullptr},
                                {"Device", &phoneDeviceType, nullptr}});
}

bool MainMsgAuth_01::Decode(const json::Value& value) {
  return DecodeEnvelope(value,
                        AuthRules("SEQ1", "MSG", [this](const json::Value& v) { return DecodeParam(v); }));
}

// --- SEQ2 ------------------------------------------------------------------------------------

json::Object MainMsgAuth_02::EncodeMessage() const {
  json::Object param;
  param.emplace_back("PubKey", pcPublicKey);
  return param;
}

int MainMsgAuth_02::Encode(char* buffer, int* length) {
  return EncodeAuth(kind, "SEQ2", EncodeMessage(), buffer, length);
}

bool MainMsgAuth_02::DecodeParam(const json::Value& value) {
  return DecodeReceived(value, {{"PubKey", &phonePublicKey, nullptr}, {"HMAC", &phoneProof, nullptr}});
}

bool MainMsgAuth_02::Decode(const json::Value& value) {
  return DecodeEnvelope(
      value, AuthRules("SEQ2", "MESSAGE_NAME", [this](const json::Value& v) { return DecodeParam(v); }));
}

// --- SEQ3 ------------------------------------------------------------------------------------

json::Object MainMsgAuth_03::EncodeMessage() const {
  json::Object param;
  param.emplace_back("HMAC", pcProof);
  param.emplace_back("Verified", pcVerified);
  return param;
}

int MainMsgAuth_03::Encode(char* buffer, int* length) {
  return EncodeAuth(kind, "SEQ3", EncodeMessage(), buffer, length);
}

bool MainMsgAuth_03::DecodeParam(const json::Value& value) {
  return DecodeReceived(value, {{"Verified", nullptr, &phoneVerified}});
}

bool MainMsgAuth_03::Decode(const json::Value& value) {
  return DecodeEnvelope(value,
                        AuthRules("SEQ3", "SEQ3", [this](const json::Value& v) { return DecodeParam(v); }));
}

}  // namespace MorvaneKeldaMain
