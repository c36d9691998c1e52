// The Wi-Fi Display sink of one phone-screen connection. The stream player creates one,
// connects it to the phone's RTSP port, and from then on the sink answers the phone's
// capability exchange, asks for the stream when the phone triggers it, receives it over RTP,
// reports reception over RTCP, and tells the player through IRTSPSocketDelegate. The player
// also pauses, resumes and tears the stream down through it.
//
// The exchange itself is WfdSinkMachine; this class carries it over the TCP connection and
// the two UDP sockets, and turns its answers into waits for the player's requests.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "app/screen/WfdSessionInfo.h"
#include "app/screen/net/RTCPSocket.h"
#include "app/screen/net/RTPSocket.h"
#include "app/screen/net/TCPSocketBase.h"
#include "app/screen/sink/WfdSinkMachine.h"

namespace MorvaneKeldaMain {

class RTSPSocket;

// Implemented by the stream player; every operation has an empty default. Thread: the RTSP
// receive thread, except RTSP_DataReceived (the RTP receive thread), RTSP_ConnectionWeak
// (the RTCP report thread) and RTSP_PauseResumeResponseRecieved (the sender's thread).
class IRTSPSocketDelegate {
 public:
  virtual ~IRTSPSocketDelegate() = default;
  virtual void RTSP_Disconnected(RTSPSocket*) {}
  virtual void ConnectUIBC(RTSPSocket*, UibcCapabilityInfo*) {}
  virtual void RTSP_Reserved(RTSPSocket*) {}  // a slot that nothing calls
  virtual void RTSP_ConnectionWeak(RTSPSocket*) {}
  virtual void RTSP_SetupResponseReceived(RTSPSocket*, WfdSessionInfo*) {}
  virtual void RTSP_DataReceived(RTSPSocket*, const unsigned char*, int) {}
  virtual void RTSP_PauseResumeResponseRecieved(RTSPSocket*, bool /*isPause*/) {}
  virtual void RTSP_TearDownRecieved(RTSPSocket*) {}
};

// Results of Connect.
enum RtspConnectResult : int {
  RTSP_CONNECT_OK = 0,
  RTSP_CONNECT_NO_FIRST_DATA = -1993,  // the phone sent nothing in any of the tries
};

// The ports and waits of a sink; a test gives short waits and port 0.
struct RTSPSocketOptions {
  int rtpPort = 18000;         // local
  int rtcpPort = 18001;        // local
  int sourceRtcpPort = 19001;  // the phone's, where receiver reports go
  int firstDataTries = 3;
  std::chrono::milliseconds firstDataWait{2000};
  std::chrono::milliseconds answerWait{1000};  // PLAY, PAUSE, TEARDOWN
  int gapReportPeriodMs = 1000;                // the WfdIdrRepeatTime setting
};

class RTSPSocket : public ITCPSocketDelegate,
                   public IRTPSocketDelegate,
                   public IRTCPSocketDelegate,
                   private IWfdSinkHost {
 public:
  explicit RTSPSocket(RTSPSocketOptions options = {});
  ~RTSPSocket() override;
  RTSPSocket(const RTSPSocket&) = delete;
  RTSPSocket& operator=(const RTSPSocket&) = delete;

  // Thread: the owner's, before Connect.
  void SetDelegate(IRTSPSocketDelegate* delegate) { _delegate.store(delegate); }
  void SetFrameRateControl(int value) { _frameRateControl = value; }

  // Connects to the phone's RTSP port and waits for its first message: 0 when it came, a
  // negative code otherwise (TcpSocketResult, RtspConnectResult). Thread: the owner's.
  int Connect(const char* host, int port);
  // Closes the connection and both receivers. Thread: the owner's, never a callback.
  void Close();

  // Sends PAUSE, PLAY or TEARDOWN for the session and waits for the answer at most the
  // answer wait: the byte count sent, negative when the send failed, -1 without a
  // connection. Thread: the owner's, never a callback.
  int wfd_send_pause();
  int wfd_send_play();
  int wfd_send_teardown();

  // The last receiver report's figures.
  uint8_t GetFractionLost() const { return _fractionLost.load(); }
  int GetCumulativeLost() const { return _cumulativeLost.load(); }
  // The local ports in use (after Connect).
  int RtpPort() const { return _rtp.LocalPort(); }
  int RtcpPort() const { return _rtcp.LocalPort(); }
  // The session state (WfdSinkState).
  int State();

  // ITCPSocketDelegate
  void TCP_Connected() override;
  void TCP_ConnectFailed() override;
  void TCP_Disconnected() override;
  void TCP_ReceiveData(const char* data, int length) override;
  // IRTPSocketDelegate
  void RTP_PacketReceived(const uint8_t* packet, const uint8_t* payload, int length) override;
  // IRTCPSocketDelegate
  void RTCP_ReceiverReport(uint8_t fractionLost, int cumulativeLost) override;
  void RTCP_SequenceGaps(int count) override;

 private:
  // IWfdSinkHost: called by the machine under _machineLock.
  bool SendRtspText(const std::string& text) override;
  void ConnectUIBC(const UibcCapabilityInfo& info) override;
  void SetupResponseReceived(const WfdSessionInfo& info) override;
  void StartReceivers(const WfdStreamStart& start) override;
  void TearDownReceived() override;
  void ControlAnswered(int cseq) override;

  int SendControl(int cseq);

  const RTSPSocketOptions _options;
  std::atomic<IRTSPSocketDelegate*> _delegate{nullptr};
  int _frameRateControl = 0;
  std::string _sourceAddress;
  int _rtspPort = 0;

  TCPSocketBase _tcp;
  RTPSocket _rtp;
  RTCPSocket _rtcp;

  // The machine is fed on the receive thread and asked for requests on the owner's; a
  // delegate that calls a sender from its callback still finds the lock its own.
  std::recursive_mutex _machineLock;
  std::unique_ptr<WfdSinkMachine> _machine;

  std::mutex _eventLock;  // the first data and the answers below
  std::condition_variable _event;
  bool _dataReceived = false;
  bool _connectFailed = false;
  bool _teardownDone = false;
  bool _playAnswered = false;
  bool _pauseAnswered = false;
  bool _firstDataSeen = false;
  std::atomic<bool> _closingTry{false};

  std::atomic<uint8_t> _fractionLost{0};
  std::atomic<int> _cumulativeLost{0};
};

}  // namespace MorvaneKeldaMain
