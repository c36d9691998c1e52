#include "app/messages/MainState.h"

#include "app/messages/MainMessageRules.h"
#include "app/messages/ServiceProtocolLog.h"

namespace MorvaneKeldaMain {

using service_envelope::EncodeMessage;
using service_envelope::KindBits;
using service_envelope::Utf8;
using service_envelope::Wide;

namespace {

// The wire text of a 0-or-1 field; null for any other value.
const char* Binary(int value) { return value == 0 ? "0" : value == 1 ? "1" : nullptr; }

}  // namespace

// --- ChangePSSState ---------------------------------------------------------------------------

bool MainMsgChangePssState::EncodeMessageNoti(json::Object& message) const {
  const char* state = Binary(pssState);
  const char* mode = Binary(pssMode);
  if (!state || !mode) return false;
  json::Object param;
  param.emplace_back("PSS_STATE", state);
  param.emplace_back("PSS_MODE", mode);
  message.emplace_back("PARAM", std::move(param));
  return true;
}

// The notice's parameters and the stream resolution.
bool MainMsgChangePssState::EncodeMessageReq(json::Object& message) const {
  if (!EncodeMessageNoti(message)) return false;
  json::Object& param = message.back().value.GetObject();
  param.emplace_back("WfdResolutionWidth", Utf8(wfdResolutionWidth));
  param.emplace_back("WfdResolutionHeight", Utf8(wfdResolutionHeight));
  return true;
}

int MainMsgChangePssState::Encode(char* buffer, int* length) {
  return EncodeMessage(kind, "ChangePSSState", KindBits(KIND_REQ, KIND_RESP, KIND_NOTI),
                       {.req = [this](json::Object& m) { return EncodeMessageReq(m); },
                        .resp = [this](json::Object& m) { return AppendResult(m); },
                        .noti = [this](json::Object& m) { return EncodeMessageNoti(m); }},
                       buffer, length, service_envelope::SentLine::Main, false);
}

bool MainMsgChangePssState::Decode(const json::Value& value) {
  return DecodeEnvelope(
      value, StrictRules("ChangePSSState", KindBits(KIND_REQ, KIND_RESP), DecodeNoParam, true, true));
}

// --- ChangeKMSState ---------------------------------------------------------------------------

bool MainMsgChangeKmsState::EncodeMessageReq(json::Object& message) const {
  if (kmsState != KMS_STATE_OFF && kmsState != KMS_STATE_ON) return false;
  json::Object param;
  param.emplace_back("KMS_STATE", kmsState == KMS_STATE_ON ? "1" : "0");
  message.emplace_back("PARAM", std::move(param));
  return true;
}

int MainMsgChangeKmsState::Encode(char* buffer, int* length) {
  return EncodeMessage(kind, "ChangeKMSState", KindBits(KIND_REQ, KIND_RESP),
                       {.req = [this](json::Object& m) { return EncodeMessageReq(m); },
                        .resp = [this](json::Object& m) { return AppendResult(m); }},
                       buffer, length, L"MSG : %s", false);
}

bool MainMsgChangeKmsState::Decode(const json::Value& value) {
  return DecodeEnvelope(
      value, StrictRules("ChangeKMSState", KindBits(KIND_REQ, KIND_RESP), DecodeNoParam, true, true));
}

// --- FinishApp --------------------------------------------------------------------------------

bool MainMsgFinishApp::EncodeMessageNoti(json::Object& message) const {
  message.emplace_back("PARAM", Utf8(finishReason));
  return true;
}

int MainMsgFinishApp::Encode(char* buffer, int* length) {
  return EncodeMessage(kind, "FinishApp", KindBits(KIND_NOTI),
                       {.noti = [this](json::Object& m) { return EncodeMessageNoti(m); }}, buffer, length,
                       service_envelope::SentLine::Main, false);
}

bool MainMsgFinishApp::Decode(const json::Value& value) {
  const auto param = [this](const json::Value& v) {
    if (!v.IsString()) return ParamTypeError(v);
    finishReason = Wide(v.GetStr());
    return true;
  };
  return DecodeEnvelope(value, StrictRules("FinishApp", KindBits(KIND_NOTI), param, true, true));
}

}  // namespace MorvaneKeldaMain
