#include "app/screen/sink/WfdSinkMachine.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "app/screen/sink/RtspMessage.h"
#include "corvex/Log.h"
#include "corvex/SUtil.h"

namespace MorvaneKeldaMain {

namespace {
constexpr size_t kHostChars = 64;
}

const WfdSinkMachine::RequestRoute WfdSinkMachine::kRequests[] = {
    {"OPTIONS", &WfdSinkMachine::OnOptions},
    {"GET_PARAMETER", &WfdSinkMachine::OnGetParameter},
    {"SET_PARAMETER", &WfdSinkMachine::OnSetParameter},
};

const WfdSinkMachine::ResponseRoute WfdSinkMachine::kResponses[] = {
    {WFD_STATE_OPTIONS_SENT, &WfdSinkMachine::OnOptionsAnswered},
    {WFD_STATE_SETUP_SENT, &WfdSinkMachine::OnSetupAnswered},
    {WFD_STATE_STREAMING, &WfdSinkMachine::OnControlAnswered},
};

// The first rule whose parameter the message holds applies.
const WfdSinkMachine::ParameterRoute WfdSinkMachine::kParameters[] = {
    {"wfd_vnd_wyq_control_playback:", &WfdSinkMachine::AnswerOk},
    {"wfd_vnd_wyq_sink_display_rotation:", &WfdSinkMachine::AnswerOk},
    {"wfd_audio_codecs:", &WfdSinkMachine::OnFormats},
    {"", &WfdSinkMachine::OnSessionParameter},
};

WfdSinkMachine::WfdSinkMachine(IWfdSinkHost& host, WfdSinkConfig config)
    : _host(host), _config(std::move(config)) {
  if (_config.sourceAddress.size() > kHostChars) _config.sourceAddress.resize(kHostChars);
  SUtil::_gUseScramble = 0;
}

bool WfdSinkMachine::Feed(const char* data, size_t length) {
  static constexpr wchar_t kMethod[] = L"RTSPSocket::Process_Rtsp_Recv";
  _Log(1, kMethod, __LINE__, L"(+)");
  std::vector<std::string> messages;
  const RTSPReceiveBuffer::Result result = _buffer.Append(data, length, messages);
  for (const std::string& message : messages) {
    _Log(1, kMethod, __LINE__, L" > %S", message.c_str());
    Dispatch(message);
  }
  if (result == RTSPReceiveBuffer::Result::kOverflow) {
    _Log(1, kMethod, __LINE__, L"more than %d bytes without a whole message",
         int(RTSPReceiveBuffer::kCapacity));
    return false;
  }
  return true;
}

void WfdSinkMachine::Dispatch(const std::string& message) {
  const std::optional<std::string> cseqToken = rtsp_text::HeaderToken(message, "CSeq:", 1);
  const std::optional<int> cseq = cseqToken ? rtsp_text::LeadingNumber(*cseqToken) : std::nullopt;
  if (!cseq) {
    // Without its number a request cannot be answered, nor a response matched.
    _Log(1, L"RTSPSocket::Process_Rtsp_Recv", __LINE__, L"message without CSeq ignored");
    return;
  }
  if (message.compare(0, 4, "RTSP") == 0) {
    const std::optional<std::string> status = rtsp_text::FirstLineToken(message, 1);
    if (!status || rtsp_text::LeadingNumber(*status) != 200) return;
    for (const ResponseRoute& route : kResponses)
      if (route.state == _state) return (this->*route.handler)(message, *cseq);
    return;
  }
  const std::optional<std::string> method = rtsp_text::FirstLineToken(message, 0);
  if (!method) return;
  for (const RequestRoute& route : kRequests)
    if (route.method == *method) return (this->*route.handler)(message, *cseq);
}

void WfdSinkMachine::OnSetParameter(std::string_view message, int cseq) {
  for (const ParameterRoute& route : kParameters) {
    if (route.parameter.empty() || rtsp_text::HeaderLine(message, route.parameter)) {
      (this->*route.handler)(message, cseq);
      break;
    }
  }
  static constexpr wchar_t kMethod[] = L"RTSPSocket::Process_Rtsp_Request";
  const std::string text(message);
  _Log(1, kMethod, __LINE__, L"[RTSPSocket] ------------------------------------------------- ");
  _Log(1, kMethod, __LINE__, L"[RTSPSocket] SET_PARAMETER Buffer : %S", text.c_str());
  _Log(1, kMethod, __LINE__, L"[RTSPSocket] ------------------------------------------------- ");
}

void WfdSinkMachine::AnswerOk(std::string_view, int cseq) { SendOk(cseq); }

bool WfdSinkMachine::SendOk(int cseq) {
  return Send(RtspMessage::Response(200, "OK").Header("CSeq", std::to_string(cseq)));
}

bool WfdSinkMachine::Send(const RtspMessage& message) {
  const std::string text = message.ToString();
  _Log(1, L"RTSPSocket::Process_Rtsp_Request", __LINE__, L"[RTSPSocket] Send Buffer : %S", text.c_str());
  return _host.SendRtspText(text);
}

UibcCapabilityInfo WfdSinkMachine::UibcInfo() const {
  UibcCapabilityInfo info{};
  auto copy = [](char(&field)[128], const std::string& text) {
    const size_t n = std::min(text.size(), sizeof(field) - 1);
    std::memcpy(field, text.data(), n);
    field[n] = '\0';
  };
  copy(info.inputCategoryList, _inputCategoryList);
  copy(info.genericCapList, _genericCapList);
  copy(info.hidcCapList, _hidcCapList);
  info.uibcPort = _uibcPort;
  info.uibcEnabled = _uibcEnabled;
  return info;
}

}  // namespace MorvaneKeldaMain
