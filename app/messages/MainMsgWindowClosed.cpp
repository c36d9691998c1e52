#include "app/messages/MainMsgWindowClosed.h"

#include "app/messages/MainMessageRules.h"

namespace MorvaneKeldaMain {

int MainMsgWindowClosed::Encode(char* buffer, int* length) {
  json::Object message;
  message.emplace_back("TYPE", "NOTI");
  message.emplace_back("MSG", "CloseWindow");
  return service_envelope::FinishEncode(message, buffer, length, service_envelope::SentLine::Main, false,
                                        json::Layout::Pretty);
}

bool MainMsgWindowClosed::DecodeParam(const json::Value& value) {
  if (!value.IsString()) return ParamTypeError(value);
  param = service_envelope::Wide(value.GetStr());
  return true;
}

bool MainMsgWindowClosed::Decode(const json::Value& value) {
  return DecodeEnvelope(value, service_envelope::CommonRules(
                                   "CloseWindow", service_envelope::KindBits(KIND_NOTI),
                                   [this](const json::Value& v) { return DecodeParam(v); }, true, true));
}

}  // namespace MorvaneKeldaMain
