#include "app/screen/RTSPSocket.h"

#include "corvex/Log.h"
#include "corvex/SUtil.h"

namespace MorvaneKeldaMain {

namespace {
constexpr size_t kHostChars = 64;
}

RTSPSocket::RTSPSocket(RTSPSocketOptions options) : _options(options) {
  SUtil::_gUseScramble = 0;
  _tcp.SetDelegate(this);
  _rtp.SetDelegate(this);
  _rtcp.SetDelegate(this);
  _rtcp.SetGapReportPeriod(_options.gapReportPeriodMs);
}

RTSPSocket::~RTSPSocket() {
  _tcp.SetDelegate(nullptr);
  _rtp.SetDelegate(nullptr);
  _rtcp.SetDelegate(nullptr);
  Close();
}

int RTSPSocket::State() {
  std::lock_guard<std::recursive_mutex> lock(_machineLock);
  return _machine ? _machine->State() : WFD_STATE_CONNECTED;
}

int RTSPSocket::Connect(const char* host, int port) {
  static constexpr wchar_t kMethod[] = L"RTSPSocket::Connect";
  _sourceAddress = std::string(host ? host : "").substr(0, kHostChars);
  _rtspPort = port;
  // The ports are bound now, so that the capability answer names the ones in use.
  if (const int rtp = _rtp.Bind(_options.rtpPort); rtp != UDP_OK)
    _Log(1, kMethod, __LINE__, L"RTP port %d not bound: %d", _options.rtpPort, rtp);
  if (const int rtcp = _rtcp.Bind(_options.rtcpPort); rtcp != UDP_OK)
    _Log(1, kMethod, __LINE__, L"RTCP port %d not bound: %d", _options.rtcpPort, rtcp);
  {
    std::lock_guard<std::recursive_mutex> lock(_machineLock);
    WfdSinkConfig config;
    config.sourceAddress = _sourceAddress;
    config.rtspPort = port;
    config.frameRateControl = _frameRateControl;
    config.rtpPort = _rtp.LocalPort() ? _rtp.LocalPort() : _options.rtpPort;
    config.rtcpPort = _rtcp.LocalPort() ? _rtcp.LocalPort() : _options.rtcpPort;
    _machine = std::make_unique<WfdSinkMachine>(static_cast<IWfdSinkHost&>(*this), config);
  }
  int result = RTSP_CONNECT_NO_FIRST_DATA;
  for (int attempt = 0; attempt < _options.firstDataTries; ++attempt) {
    {
      std::lock_guard<std::mutex> lock(_eventLock);
      _dataReceived = false;
      _connectFailed = false;
    }
    const int started = _tcp.connectSocket(_sourceAddress, port);
    if (started < 0) {
      _Log(1, kMethod, __LINE__, L"error: connectSocket, ret: %d", started);
      result = started;
      break;
    }
    bool received = false;
    {
      std::unique_lock<std::mutex> lock(_eventLock);
      // A refused connection ends the wait early: that try is over.
      _event.wait_for(lock, _options.firstDataWait, [this] { return _dataReceived || _connectFailed; });
      received = _dataReceived;
      _Log(1, kMethod, __LINE__, L"wait recv event, dwRet: %d", received ? 0 : 258);
    }
    if (received) {
      result = RTSP_CONNECT_OK;
      break;
    }
    // A try that got no answer is no session: its end is not the owner's news.
    _closingTry = true;
    _tcp.closeSocket();
    _closingTry = false;
    result = RTSP_CONNECT_NO_FIRST_DATA;
  }
  _Log(1, kMethod, __LINE__, L"ret: %d", result);
  return result;
}

void RTSPSocket::Close() {
  _tcp.closeSocket();
  _rtp.stop();
  _rtcp.stop();
}

void RTSPSocket::TCP_Connected() {
  _Log(1, L"RTSPSocket::TCP_Connected", __LINE__, L"%p, TCP_Connected", this);
}

void RTSPSocket::TCP_ConnectFailed() {
  _Log(1, L"RTSPSocket::TCP_ConnectFailed", __LINE__, L"%p, TCP_ConnectFailed", this);
  {
    std::lock_guard<std::mutex> lock(_eventLock);
    _connectFailed = true;
  }
  _event.notify_all();
}

void RTSPSocket::TCP_Disconnected() {
  _Log(1, L"RTSPSocket::TCP_Disconnected", __LINE__, L"%p, TCP_Disconnected", this);
  if (_closingTry.load()) return;
  if (IRTSPSocketDelegate* delegate = _delegate.load()) delegate->RTSP_Disconnected(this);
}

void RTSPSocket::TCP_ReceiveData(const char* data, int length) {
  {
    std::lock_guard<std::mutex> lock(_eventLock);
    if (!_firstDataSeen) {
      _firstDataSeen = true;
      _Log(1, L"RTSPSocket::TCP_ReceiveData", __LINE__, L"First tcp data received");
    }
  }
  bool keep = true;
  {
    std::lock_guard<std::recursive_mutex> lock(_machineLock);
    if (_machine) keep = _machine->Feed(data, size_t(length));
  }
  {
    std::lock_guard<std::mutex> lock(_eventLock);
    _dataReceived = true;
  }
  _event.notify_all();
  if (!keep) _tcp.closeSocket();  // not RTSP: the peer is dropped
}

void RTSPSocket::RTP_PacketReceived(const uint8_t* packet, const uint8_t* payload, int length) {
  IRTSPSocketDelegate* delegate = _delegate.load();
  if (!delegate) return;
  _rtcp.SetHeader(packet);
  delegate->RTSP_DataReceived(this, payload, length);
}

void RTSPSocket::RTCP_ReceiverReport(uint8_t fractionLost, int cumulativeLost) {
  _fractionLost = fractionLost;
  _cumulativeLost = cumulativeLost;
  if (fractionLost == 0) return;
  if (IRTSPSocketDelegate* delegate = _delegate.load()) delegate->RTSP_ConnectionWeak(this);
}

void RTSPSocket::RTCP_SequenceGaps(int) {}

bool RTSPSocket::SendRtspText(const std::string& text) { return _tcp.Send(text) >= 0; }

void RTSPSocket::ConnectUIBC(const UibcCapabilityInfo& info) {
  UibcCapabilityInfo copy = info;
  if (IRTSPSocketDelegate* delegate = _delegate.load()) delegate->ConnectUIBC(this, &copy);
}

void RTSPSocket::SetupResponseReceived(const WfdSessionInfo& info) {
  WfdSessionInfo copy = info;
  if (IRTSPSocketDelegate* delegate = _delegate.load()) delegate->RTSP_SetupResponseReceived(this, &copy);
}

void RTSPSocket::StartReceivers(const WfdStreamStart& start) {
  static constexpr wchar_t kMethod[] = L"RTSPSocket::Process_Rtsp_Response";
  if (!_rtp.IsRunning()) {
    _rtp.SetScramble(start.scrambleKey, start.useScramble);
    if (const int result = _rtp.start(_options.rtpPort, _sourceAddress); result != UDP_OK)
      _Log(1, kMethod, __LINE__, L"RTP receiver not started: %d", result);
  }
  if (const int result = _rtcp.start(_options.sourceRtcpPort, _options.rtcpPort, _sourceAddress);
      result != UDP_OK)
    _Log(1, kMethod, __LINE__, L"RTCP receiver not started: %d", result);
}

void RTSPSocket::TearDownReceived() {
  {
    std::lock_guard<std::mutex> lock(_eventLock);
    _teardownDone = true;
  }
  _event.notify_all();
  if (IRTSPSocketDelegate* delegate = _delegate.load()) delegate->RTSP_TearDownRecieved(this);
}

void RTSPSocket::ControlAnswered(int cseq) {
  {
    std::lock_guard<std::mutex> lock(_eventLock);
    if (cseq == WFD_CSEQ_TEARDOWN) _teardownDone = true;
    if (cseq == WFD_CSEQ_PLAY) _playAnswered = true;
    if (cseq == WFD_CSEQ_PAUSE) _pauseAnswered = true;
  }
  _event.notify_all();
}

int RTSPSocket::SendControl(int cseq) {
  static constexpr wchar_t kMethod[] = L"RTSPSocket::SendControl";
  if (!_tcp.IsConnected()) {
    _Log(1, kMethod, __LINE__, L"error: socket disconnected");
    return -1;
  }
  bool* flag = cseq == WFD_CSEQ_PAUSE  ? &_pauseAnswered
               : cseq == WFD_CSEQ_PLAY ? &_playAnswered
                                       : &_teardownDone;
  {
    std::lock_guard<std::mutex> lock(_eventLock);
    *flag = false;
  }
  std::string text;
  {
    std::lock_guard<std::recursive_mutex> lock(_machineLock);
    if (!_machine) return -1;
    text = cseq == WFD_CSEQ_PAUSE  ? _machine->PauseRequest()
           : cseq == WFD_CSEQ_PLAY ? _machine->PlayRequest()
                                   : _machine->TeardownRequest();
  }
  _Log(1, kMethod, __LINE__, L"[RTSPSocket] Send Buffer : %S", text.c_str());
  const int sent = _tcp.Send(text);
  if (sent < 0) _Log(1, kMethod, __LINE__, L"error: send, ret: %d", sent);
  bool answered = false;
  {
    std::unique_lock<std::mutex> lock(_eventLock);
    answered = _event.wait_for(lock, _options.answerWait, [flag] { return *flag; });
  }
  if (!answered) {
    _Log(1, kMethod, __LINE__, L"type: %d, wait_count: %d, not received", cseq,
         int(_options.answerWait.count() / 10));
    return sent;
  }
  if (cseq != WFD_CSEQ_TEARDOWN) {
    if (IRTSPSocketDelegate* delegate = _delegate.load())
      delegate->RTSP_PauseResumeResponseRecieved(this, cseq == WFD_CSEQ_PAUSE);
  }
  return sent;
}

int RTSPSocket::wfd_send_pause() { return SendControl(WFD_CSEQ_PAUSE); }
int RTSPSocket::wfd_send_play() { return SendControl(WFD_CSEQ_PLAY); }
int RTSPSocket::wfd_send_teardown() { return SendControl(WFD_CSEQ_TEARDOWN); }

}  // namespace MorvaneKeldaMain
