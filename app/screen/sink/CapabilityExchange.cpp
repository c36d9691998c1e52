// M1 to M4: the phone's OPTIONS and ours, the capability question and the phone's choice.
#include <cstdio>
#include <optional>

#include "app/screen/sink/RtspMessage.h"
#include "app/screen/sink/WfdVideoFormats.h"
#include "app/screen/sink/WfdSinkMachine.h"
#include "corvex/Log.h"
#include "corvex/SUtil.h"

namespace MorvaneKeldaMain {

namespace {

constexpr char kUserAgent[] = "WYQ-WDH/VND-DAREF";
constexpr size_t kFieldChars = 127;

std::string Cut(std::string text, size_t chars) {
  if (text.size() > chars) text.resize(chars);
  return text;
}

// The text between key and the next ';' (or the line's end) of a capability line.
std::optional<std::string> Between(std::string_view line, std::string_view key) {
  const size_t at = line.find(key);
  if (at == std::string_view::npos) return std::nullopt;
  const std::string_view rest = line.substr(at + key.size());
  return std::string(rest.substr(0, rest.find(';')));
}

}  // namespace

void WfdSinkMachine::OnOptions(std::string_view, int cseq) {
  const bool sent = Send(RtspMessage::Response(200, "OK")
                             .Header("CSeq", std::to_string(cseq))
                             .Header("Date", "Fri Jan  2 16:19:00 1970")
                             .Header("Public", "org.wfa.wfd1.0, GET_PARAMETER, SET_PARAMETER"));
  if (!sent) return;
  _state = WFD_STATE_OPTIONS_SENT;
  Send(RtspMessage::Request("OPTIONS",
                            "rtsp://" + _config.sourceAddress + ":" + std::to_string(_config.rtspPort))
           .Header("CSeq", std::to_string(cseq + 1))
           .Header("User-Agent", kUserAgent));
}

void WfdSinkMachine::OnOptionsAnswered(std::string_view, int) { _state = WFD_STATE_OPTIONS_ANSWERED; }

void WfdSinkMachine::OnGetParameter(std::string_view message, int cseq) {
  static constexpr wchar_t kMethod[] = L"RTSPSocket::Process_Rtsp_Request";
  const std::string text(message);
  _Log(1, kMethod, __LINE__, L"[RTSPSocket] ------------------------------------------------- ");
  _Log(1, kMethod, __LINE__, L"[RTSPSocket] GET_PARAMETER Buffer : %S", text.c_str());
  _Log(1, kMethod, __LINE__, L"[RTSPSocket] ------------------------------------------------- ");
  if (rtsp_text::HeaderLine(message, "Session:")) {
    SendOk(cseq);  // a keep-alive during the session
    return;
  }
  // The same capabilities whatever the phone asked for.
  char formats[160];
  std::snprintf(formats, sizeof(formats),
                "wfd_video_formats: 02 00 02 04 0001DEFF 157C7FFF 00000FFF 00 0000 0000 %02d none none",
                _config.frameRateControl);
  const std::string body = std::string("wfd_audio_codecs: LPCM 00000003 00, AAC 0000000F 00\r\n") + formats +
                           "\r\nwfd_client_rtp_ports: RTP/AVP/UDP;unicast " +
                           std::to_string(_config.rtpPort) +
                           " 0 mode=play\r\n"
                           "wfd_uibc_capability: input_category_list=GENERIC;generic_cap_list=Keyboard, "
                           "SingleTouch;hidc_cap_list=none;port=" +
                           std::to_string(_uibcPort) + "\r\n\r\n";
  if (Send(RtspMessage::Response(200, "OK")
               .Header("CSeq", std::to_string(cseq))
               .Header("Content-Type", "text/parameters")
               .Body(body)))
    _state = WFD_STATE_CAPABILITIES_SENT;
}

void WfdSinkMachine::OnFormats(std::string_view message, int cseq) {
  static constexpr wchar_t kMethod[] = L"RTSPSocket::Process_Rtsp_Request_set_parameter";
  if (rtsp_text::HeaderLine(message, "wfd_uibc_setting:"))
    _uibcEnabled = rtsp_text::IsEnable(message, "wfd_uibc_setting:") ? 1 : 0;
  _presentationUrl =
      Cut(rtsp_text::HeaderToken(message, "wfd_presentation_url:", 1).value_or(""), kFieldChars);
  // The ports are ours to choose, whatever the phone proposes.
  _Log(1, kMethod, __LINE__, L"Using RTP client port = %d, RTCP client port = %d", _config.rtpPort,
       _config.rtcpPort);
  SUtil::_gUseScramble = 0;
  if (rtsp_text::HeaderLine(message, "wfd_wyq_scramble:")) {
    if (rtsp_text::IsEnable(message, "wfd_wyq_scramble:")) {
      SUtil::_gUseScramble = 1;
      _Log(1, kMethod, __LINE__, L"[RTSPSocket] RTP Scrambling is enabled.");
    } else {
      _Log(1, kMethod, __LINE__, L"[RTSPSocket] RTP Scrambling is disabled.");
    }
  }
  const std::optional<std::string> uibc = rtsp_text::HeaderLine(message, "wfd_uibc_capability:");
  const size_t portAt = uibc ? uibc->find("port=") : std::string::npos;
  if (portAt == std::string::npos) return;  // not answered
  if (const std::optional<int> port = rtsp_text::LeadingNumber(std::string_view(*uibc).substr(portAt + 5)))
    _uibcPort = *port;
  if (const std::optional<std::string> formats = rtsp_text::HeaderLine(message, "wfd_video_formats:")) {
    const VideoSize size = ChosenVideoSize(*formats);
    _videoWidth = size.width;
    _videoHeight = size.height;
  }
  _inputCategoryList = Cut(Between(*uibc, "input_category_list=").value_or(""), kFieldChars);
  _genericCapList = Cut(Between(*uibc, "generic_cap_list=").value_or(""), kFieldChars);
  _hidcCapList = Cut(Between(*uibc, "hidc_cap_list=").value_or("none"), kFieldChars);
  if (SendOk(cseq)) _state = WFD_STATE_FORMATS_ACCEPTED;
}

}  // namespace MorvaneKeldaMain
