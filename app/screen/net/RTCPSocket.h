// The RTCP receiver: keeps the reception statistics of the RTP stream and sends the phone a
// receiver report with the PC's host name as CNAME once a second, beginning after the first
// RTP packet; every gap-report period it tells the sink how many sequence gaps it saw.
// Datagrams that reach its own port (the phone's sender reports) are read and dropped.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "app/screen/net/RtcpStatistics.h"
#include "app/screen/net/UDPSocketBase.h"

namespace MorvaneKeldaMain {

class IRTCPSocketDelegate {
 public:
  virtual ~IRTCPSocketDelegate() = default;
  // Thread: the report thread, once per report.
  virtual void RTCP_ReceiverReport(uint8_t fractionLost, int cumulativeLost) = 0;
  // Thread: the report thread, once per gap-report period.
  virtual void RTCP_SequenceGaps(int count) = 0;
};

class RTCPSocket : public IUDPSocketDelegate {
 public:
  static constexpr int kReportIntervalMs = 1000;
  static constexpr int kDefaultGapReportPeriodMs = 1000;

  RTCPSocket() : _udp(this) {}
  ~RTCPSocket() override { stop(); }

  void SetDelegate(IRTCPSocketDelegate* delegate) { _delegate.store(delegate); }
  // The WfdIdrRepeatTime setting; 0 or less means the default, never a stopped thread.
  void SetGapReportPeriod(int ms) { _gapPeriodMs = ms > 0 ? ms : kDefaultGapReportPeriodMs; }

  int Bind(int localPort) { return _udp.Bind(localPort); }
  int LocalPort() const { return _udp.LocalPort(); }
  // The socket towards the phone's RTCP port, then the report thread. Thread: the owner's.
  int start(int remotePort, int localPort, const std::string& host);
  // Ends the report thread, then the socket. Thread: the owner's.
  void stop();

  // One RTP packet's header. Thread: the RTP receive thread.
  void SetHeader(const uint8_t* rtpHeader);
  // Builds and sends one report; false when the send failed.
  bool send_receiver_report();

  void UDP_ReceiveData(UDPSocketBase* socket, uint8_t* data, int length) override;

 private:
  void ReportLoop();

  UDPSocketBase _udp;
  std::atomic<IRTCPSocketDelegate*> _delegate{nullptr};
  std::atomic<int> _gapPeriodMs{kDefaultGapReportPeriodMs};
  std::string _cname;
  uint32_t _ownSsrc = 0;

  std::mutex _lock;  // the statistics, the gap count and the thread's wake-up
  std::condition_variable _wake;
  RtcpStatistics _statistics;
  int _gapCount = 0;
  uint16_t _lastSequence = 0;
  bool _stopping = false;
  std::thread _thread;
};

}  // namespace MorvaneKeldaMain
