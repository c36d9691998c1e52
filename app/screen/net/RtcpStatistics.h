// The reception statistics of one RTP source (RFC 3550, appendix A.1 and A.3) and the
// receiver report made from them. No lock and no clock: the RTCP receiver guards it and
// gives the arrival times.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace MorvaneKeldaMain {

struct RtcpReportFigures {
  uint32_t sourceSsrc = 0;
  uint32_t extendedMax = 0;
  int64_t expected = 0;
  int32_t cumulativeLost = 0;  // clamped to 24 bits
  int64_t expectedInterval = 0;
  int64_t receivedInterval = 0;
  int64_t lostInterval = 0;
  uint8_t fractionLost = 0;
  uint32_t jitter = 0;
  uint32_t received = 0;
};

class RtcpStatistics {
 public:
  // One packet's header fields and its arrival in 90 kHz units. Answers the sequence gap to
  // the previous packet when it skipped any (0 otherwise).
  int Update(uint16_t sequence, uint32_t timestamp, uint32_t ssrc, uint32_t arrival90k);

  // The figures of a report now, and the start of the next interval.
  RtcpReportFigures Report();

  bool Seen() const { return _seen; }
  uint32_t Cycles() const { return _cycles; }
  uint32_t Received() const { return _received; }
  uint16_t HighestSequence() const { return _maxSeq; }
  uint16_t BaseSequence() const { return uint16_t(_baseSeq); }

 private:
  void Restart(uint16_t sequence);

  bool _seen = false;
  uint16_t _prevSeq = 0;
  uint16_t _maxSeq = 0;
  uint32_t _cycles = 0;
  uint32_t _baseSeq = 0;
  uint32_t _badSeq = 0;
  uint32_t _received = 0;
  int64_t _expectedPrior = 0;
  int64_t _receivedPrior = 0;
  bool _haveTransit = false;
  int32_t _transit = 0;
  double _jitter = 0;
  uint32_t _ssrc = 0;
};

// The compound packet: receiver report and CNAME description, padded to 32-bit words.
std::vector<uint8_t> BuildReceiverReport(uint32_t ownSsrc, const RtcpReportFigures& figures,
                                         const std::string& cname);

}  // namespace MorvaneKeldaMain
