// M5 to M7 and what follows: the phone's triggers and input switch, the SETUP answer that
// starts the stream, and the answers to the owner's PLAY, PAUSE and TEARDOWN.
#include <algorithm>
#include <iterator>
#include <mutex>
#include <optional>

#include "app/screen/sink/RtspMessage.h"
#include "app/screen/sink/WfdSinkMachine.h"
#include "corvex/Log.h"
#include "corvex/SUtil.h"

namespace MorvaneKeldaMain {

namespace {
constexpr char kUserAgent[] = "WYQ-WDH/VND-DAREF";
constexpr size_t kSessionIdChars = 19;
}  // namespace

void WfdSinkMachine::OnSessionParameter(std::string_view message, int cseq) {
  const bool uibcSetting = rtsp_text::HeaderLine(message, "wfd_uibc_setting:").has_value();
  const std::optional<std::string> trigger = rtsp_text::HeaderToken(message, "wfd_trigger_method:", 1);
  const bool hasTrigger = rtsp_text::HeaderLine(message, "wfd_trigger_method:").has_value();
  if (uibcSetting) {
    _uibcEnabled = rtsp_text::IsEnable(message, "wfd_uibc_setting:") ? 1 : 0;
    _host.ConnectUIBC(UibcInfo());
  }
  // One answer for the request, whichever of the two it carries.
  if (!SendOk(cseq) || !hasTrigger) return;
  if (trigger == "SETUP") {
    _state = WFD_STATE_SETUP_SENT;
    Send(RtspMessage::Request("SETUP", _presentationUrl)
             .Header("CSeq", std::to_string(cseq + 1))
             .Header("User-Agent", kUserAgent)
             .Header("Transport", "RTP/AVP;unicast;client_port=" + std::to_string(_config.rtpPort) + "-" +
                                      std::to_string(_config.rtcpPort)));
  } else if (trigger == "TEARDOWN") {
    _Log(1, L"RTSPSocket::Process_Rtsp_Request_set_parameter", __LINE__, L"TEARDOWN request received");
    _host.TearDownReceived();
  }
}

void WfdSinkMachine::OnSetupAnswered(std::string_view message, int cseq) {
  const std::optional<std::string> session = rtsp_text::HeaderToken(message, "Session:", 1);
  if (!session) return;
  _sessionId = session->substr(0, std::min(session->find(';'), kSessionIdChars));
  const std::optional<std::string> transport = rtsp_text::HeaderLine(message, "Transport:");
  if (!transport || transport->find("client_port=") == std::string::npos || _sessionStarted) return;
  const UibcCapabilityInfo uibc = UibcInfo();
  _host.ConnectUIBC(uibc);
  WfdSessionInfo info{};
  static_assert(sizeof(info.inputCategoryList) == sizeof(uibc.inputCategoryList));
  std::copy(std::begin(uibc.inputCategoryList), std::end(uibc.inputCategoryList), info.inputCategoryList);
  std::copy(std::begin(uibc.genericCapList), std::end(uibc.genericCapList), info.genericCapList);
  std::copy(std::begin(uibc.hidcCapList), std::end(uibc.hidcCapList), info.hidcCapList);
  info.uibcPort = uibc.uibcPort;
  info.uibcEnabled = uibc.uibcEnabled;
  info.videoWidth = _videoWidth;
  info.videoHeight = _videoHeight;
  _sessionStarted = true;
  _host.SetupResponseReceived(info);

  WfdStreamStart start;
  {
    std::lock_guard<std::recursive_mutex> lock(SUtil::SessionKeyLock());
    start.scrambleKey = SUtil::_gSessionKey;
  }
  start.useScramble = SUtil::_gUseScramble != 0;
  _host.StartReceivers(start);

  _state = WFD_STATE_STREAMING;
  Send(RtspMessage::Request("PLAY", _presentationUrl)
           .Header("CSeq", std::to_string(cseq + 1))
           .Header("User-Agent", kUserAgent)
           .Header("Session", _sessionId));
}

void WfdSinkMachine::OnControlAnswered(std::string_view message, int cseq) {
  static constexpr wchar_t kMethod[] = L"RTSPSocket::Process_Rtsp_Response";
  if (cseq == WFD_CSEQ_TEARDOWN && rtsp_text::HeaderLine(message, "Connection: close")) {
    _Log(1, kMethod, __LINE__, L"TEARDOWN response received");
  } else if (cseq == WFD_CSEQ_PLAY && rtsp_text::HeaderLine(message, "Range: npt=")) {
    _Log(1, kMethod, __LINE__, L"PLAY response received");
  } else if (cseq == WFD_CSEQ_PAUSE) {
    _Log(1, kMethod, __LINE__, L"PAUSE response received");
  } else {
    return;
  }
  _host.ControlAnswered(cseq);
}

std::string WfdSinkMachine::ControlRequest(const char* method, int cseq) const {
  return RtspMessage::Request(method, _presentationUrl)
      .Header("CSeq", std::to_string(cseq))
      .Header("User-Agent", kUserAgent)
      .Header("Session", _sessionId)
      .ToString();
}

std::string WfdSinkMachine::PauseRequest() const { return ControlRequest("PAUSE", WFD_CSEQ_PAUSE); }
std::string WfdSinkMachine::PlayRequest() const { return ControlRequest("PLAY", WFD_CSEQ_PLAY); }
std::string WfdSinkMachine::TeardownRequest() const { return ControlRequest("TEARDOWN", WFD_CSEQ_TEARDOWN); }

}  // namespace MorvaneKeldaMain
