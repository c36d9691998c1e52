#include "app/messages/MainMsgReportError.h"

#include "app/messages/MainMessageRules.h"
#include "app/messages/ServiceProtocolLog.h"

namespace MorvaneKeldaMain {

int MainMsgReportError::Encode(char* buffer, int* length) {
  if (kind == KIND_RESP) return -1;
  json::Object message;
  message.emplace_back("TYPE", "NOTI");
  message.emplace_back("MSG", "ReportError");
  return service_envelope::FinishEncode(message, buffer, length, service_envelope::SentLine::Main, false,
                                        json::Layout::Pretty);
}

bool MainMsgReportError::DecodeParam(const json::Value& value) {
  if (!value.IsObject()) return ParamTypeError(value);
  for (const json::Pair& p : value.GetObject()) {
    if (p.name != "QuorvelSupport") {
      PROTOCOL_LOG(PROTOCOL_ERROR, L"Invalid Value.(value : %s)", service_envelope::Wide(p.name).GetString());
      return false;
    }
    if (!p.value.IsBool()) {
      return service_envelope::TypeError("QuorvelSupport");
    }
    quorvelSupport = p.value.GetBool() ? 1 : 0;
  }
  return true;
}

bool MainMsgReportError::Decode(const json::Value& value) {
  return DecodeEnvelope(
      value, service_envelope::CommonRules("ReportError", service_envelope::KindBits(KIND_REQ, KIND_RESP),
                                           [this](const json::Value& v) { return DecodeParam(v); }));
}

}  // namespace MorvaneKeldaMain
