#include "app/screen/net/RTCPSocket.h"

#include <chrono>
#include <cstdio>
#include <random>
#include <vector>

#include "app/screen/net/RtpWire.h"
#include "corvex/Log.h"
#include "corvex/SUtil.h"
#include "platform/sync/Clock.h"

namespace MorvaneKeldaMain {

namespace {

// The high-resolution clock (100 ns units) in the RTP clock's 90 kHz units.
uint32_t Arrival90k() {
  LONGLONG count = 0;
  win::QueryPerformanceCounter(&count);
  return uint32_t((count / 10000000) * 90000 + ((count % 10000000) * 9 + 500) / 1000);
}

}  // namespace

int RTCPSocket::start(int remotePort, int localPort, const std::string& host) {
  const int result = _udp.start(remotePort, localPort, host);
  if (result != UDP_OK) return result;
  std::lock_guard<std::mutex> lock(_lock);
  if (_thread.joinable()) return UDP_OK;
  _cname = std::string(SUtil::UTF16toUTF8(SUtil::GetHostName()).GetString());
  _stopping = false;
  _thread = std::thread([this] { ReportLoop(); });
  return UDP_OK;
}

void RTCPSocket::stop() {
  {
    std::lock_guard<std::mutex> lock(_lock);
    _stopping = true;
  }
  _wake.notify_all();
  if (_thread.joinable()) _thread.join();
  _udp.stop();
}

void RTCPSocket::SetHeader(const uint8_t* header) {
  using namespace rtp_wire;
  const uint16_t sequence = LoadBe16(header + offsetof(RtpHeader, sequence));
  const uint32_t timestamp = LoadBe32(header + offsetof(RtpHeader, timestamp));
  const uint32_t ssrc = LoadBe32(header + offsetof(RtpHeader, ssrc));
  bool first = false;
  int gap = 0;
  uint16_t previous = 0;
  {
    std::lock_guard<std::mutex> lock(_lock);
    first = !_statistics.Seen();
    previous = _lastSequence;
    _lastSequence = sequence;
    gap = _statistics.Update(sequence, timestamp, ssrc, Arrival90k());
    if (gap) ++_gapCount;
    if (gap) {
      _Log(1, L"RTCPSocket::SetHeader", __LINE__,
           L"prev_seq: %6d, cur_seq: %6d, seq_diff: %3d, seq_drop: %2d", int(previous), int(sequence), gap,
           _gapCount);
    }
  }
  if (first) _wake.notify_all();
}

bool RTCPSocket::send_receiver_report() {
  RtcpReportFigures f;
  {
    std::lock_guard<std::mutex> lock(_lock);
    f = _statistics.Report();
  }
  if (IRTCPSocketDelegate* delegate = _delegate.load())
    delegate->RTCP_ReceiverReport(f.fractionLost, f.cumulativeLost);
  const std::vector<uint8_t> packet = BuildReceiverReport(_ownSsrc, f, _cname);
  if (f.fractionLost != 0) {
    static constexpr wchar_t kMethod[] = L"RTCPSocket::send_receiver_report";
    _Log(1, kMethod, __LINE__,
         L"extmax: %d, exp: %d, rcv: %d, plost: %d, expint: %d, rcvint: %d, lostint: %d, fl: %d",
         int(f.extendedMax), int(f.expected), int(f.received), f.cumulativeLost, int(f.expectedInterval),
         int(f.receivedInterval), int(f.lostInterval), int(f.fractionLost));
    std::string hex;
    for (size_t i = 0; i < packet.size(); ++i) {
      char cell[4];
      std::snprintf(cell, sizeof(cell), "%02x", packet[i]);
      hex += cell;
      if (i % 4 == 3) hex += ' ';
    }
    _Log(1, kMethod, __LINE__, L"\n%S", hex.c_str());
  }
  return _udp.SendTo(packet.data(), packet.size());
}

void RTCPSocket::UDP_ReceiveData(UDPSocketBase*, uint8_t*, int) {}

void RTCPSocket::ReportLoop() {
  using Clock = std::chrono::steady_clock;
  _ownSsrc = std::random_device()();
  std::unique_lock<std::mutex> lock(_lock);
  // Reports begin with the first RTP packet.
  _wake.wait(lock, [this] { return _stopping || _statistics.Seen(); });
  auto nextReport = Clock::now() + std::chrono::milliseconds(kReportIntervalMs);
  auto nextGaps = Clock::now() + std::chrono::milliseconds(_gapPeriodMs.load());
  while (!_stopping) {
    _wake.wait_until(lock, std::min(nextReport, nextGaps), [this] { return _stopping; });
    if (_stopping) break;
    const auto now = Clock::now();
    if (now >= nextGaps) {
      const int count = _gapCount;
      _gapCount = 0;
      nextGaps = now + std::chrono::milliseconds(_gapPeriodMs.load());
      lock.unlock();
      if (IRTCPSocketDelegate* delegate = _delegate.load()) delegate->RTCP_SequenceGaps(count);
      lock.lock();
    }
    if (now >= nextReport) {
      nextReport += std::chrono::milliseconds(kReportIntervalMs);
      if (nextReport < now) nextReport = now + std::chrono::milliseconds(kReportIntervalMs);
      lock.unlock();
      const bool sent = send_receiver_report();
      lock.lock();
      if (!sent) {
        _Log(1, L"RTCPSocket::ReportLoop", __LINE__, L"report not sent, reports end");
        break;
      }
    }
  }
}

}  // namespace MorvaneKeldaMain
