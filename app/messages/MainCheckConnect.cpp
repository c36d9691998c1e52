#include "app/messages/MainCheckConnect.h"

#include "app/messages/MainMessageRules.h"
#include "platform/sync/Clock.h"
#include "platform/text/Format.h"

namespace MorvaneKeldaMain {

using service_envelope::KindBits;
using service_envelope::TypeError;

// Fixed width, so that the size query and the copy of the two-call encode agree although each
// reads the clock.
std::string MainMsgCheckConnect::PcTime() {
  SYSTEMTIME now;
  win::GetLocalTime(&now);
  return win::FormatA("%02u:%02u:%02u.%03u", unsigned(now.wHour), unsigned(now.wMinute),
                      unsigned(now.wSecond), unsigned(now.wMilliseconds));
}

int MainMsgCheckConnect::Encode(char* buffer, int* length) {
  const auto request = [](json::Object& message) {
    json::Object param;
    param.emplace_back("PcTime", PcTime());
    message.emplace_back("PARAM", std::move(param));
    return true;
  };
  return service_envelope::EncodeMessage(
      kind, "CheckConnect", KindBits(KIND_REQ, KIND_RESP),
      {.req = request, .resp = [this](json::Object& m) { return AppendResult(m); }}, buffer, length,
      service_envelope::SentLine::None, false);
}

bool MainMsgCheckConnect::Decode(const json::Value& value) {
  service_envelope::Rules rules =
      StrictRules("CheckConnect", KindBits(KIND_REQ, KIND_RESP), DecodeNoParam, true, true);
  rules.member = [](const json::Pair& p) {
    using service_envelope::Member;
    if (p.name != "DeviceTime") return Member::NotMine;
    if (p.value.IsString()) return Member::Read;
    TypeError(p.name);
    return Member::Failed;
  };
  return DecodeEnvelope(value, rules);
}

}  // namespace MorvaneKeldaMain
