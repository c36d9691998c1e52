#include "app/messages/MainMsgVideoShare.h"

#include "app/messages/MainMessageRules.h"
#include "app/messages/ServiceProtocolLog.h"
#include "platform/text/Convert.h"

namespace MorvaneKeldaMain {

using service_envelope::KindBits;
using service_envelope::Member;
using service_envelope::Wide;

int MainMsgVideoShare::Encode(char* buffer, int* length) {
  json::Object message;
  message.emplace_back("TYPE", "NOTI");
  if (subtype == SUBTYPE_DASHBOARD_REQUEST) {
    message.emplace_back("MSG", "VideoDashboardRequest");
  } else if (subtype == SUBTYPE_STREAMING_ENABLE) {
    message.emplace_back("MSG", "VideoStreamingEnable");
    PROTOCOL_LOG(
        PROTOCOL_DEBUG,
        streamingEnabled ? L"[%s] VIDEO_STREAMING Enable TRUE" : L"[%s] VIDEO_STREAMING Enable FALSE",
        L"MorvaneKeldaMain::MainMsgVideoShare::Encode");
    message.emplace_back("PARAM", streamingEnabled ? "true" : "false");
  }
  return service_envelope::FinishEncode(message, buffer, length,
                                        L"MainMsgVideoShare - Encoded Json String : %s");
}

bool MainMsgVideoShare::SplitVideoInfo(const CString& text) {
  positions = SplitPositions(text, true);
  return true;
}

bool MainMsgVideoShare::DecodeParam(const CString& text) {
  if (text.IsEmpty()) return false;
  if (subtype == SUBTYPE_DASHBOARD_SHARE) {
    dashboardText = text;
    return true;
  }
  // Also a "PARAM" that comes before "MSG": there is no subtype yet.
  if (subtype != SUBTYPE_VIDEO_INFO) return false;
  SplitVideoInfo(text);
  const std::vector<CString>& p = positions;
  if (p.size() >= 7) {
    number0 = win::_wtoi(p[0].GetString());
    text1 = p[1];
    number2 = win::_wtoi(p[2].GetString());
    text3 = p[3];
    text4 = p[4];
    text5 = p[5];
    text6 = p[6];
  }
  if (p.size() >= 8) text7 = p[7];
  return true;
}

bool MainMsgVideoShare::Decode(const json::Value& value) {
  service_envelope::Rules rules = service_envelope::CommonRules(
      "VideoInfo", KindBits(KIND_REQ, KIND_RESP, KIND_NOTI),
      [this](const json::Value& v) { return v.IsString() && DecodeParam(Wide(v.GetStr())); }, true, true);
  rules.tag = {};
  // A withdrawn offer ends the walk: what follows its "MSG" is not read.
  bool removed = false;
  rules.member = [this, &removed](const json::Pair& p) {
    if (removed) return Member::Read;
    if (p.name != "MSG") return Member::NotMine;
    if (!p.value.IsString()) {
      service_envelope::TypeError("MSG");
      return Member::Failed;
    }
    const std::string& name = p.value.GetStr();
    if (name == "VideoInfo") {
      subtype = SUBTYPE_VIDEO_INFO;
    } else if (name == "VideoNotiRemove") {
      subtype = SUBTYPE_NOTI_REMOVE;
      removed = true;
    } else if (name == "VideoDashboardShare") {
      subtype = SUBTYPE_DASHBOARD_SHARE;
    }
    // Another name is accepted and leaves the subtype as it was.
    return Member::Read;
  };
  return DecodeEnvelope(value, rules);
}

}  // namespace MorvaneKeldaMain
