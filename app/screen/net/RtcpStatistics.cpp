#include "app/screen/net/RtcpStatistics.h"

#include <cstring>

#include "app/screen/net/RtpWire.h"

namespace MorvaneKeldaMain {

namespace {
constexpr uint32_t kRtpSeqMod = 1u << 16;
constexpr uint32_t kMaxDropout = 3000;
constexpr uint32_t kMaxMisorder = 100;
constexpr uint32_t kNoBadSeq = kRtpSeqMod + 1;
constexpr int32_t kMaxLost = 0x7fffff;
constexpr int32_t kMinLost = -0x800000;
constexpr size_t kMaxCnameBytes = 100;
}  // namespace

void RtcpStatistics::Restart(uint16_t sequence) {
  _baseSeq = sequence;
  _maxSeq = sequence;
  _cycles = 0;
  _expectedPrior = 0;
  _receivedPrior = 0;
  _received = 1;
  _badSeq = kNoBadSeq;
}

int RtcpStatistics::Update(uint16_t sequence, uint32_t timestamp, uint32_t ssrc, uint32_t arrival90k) {
  int gap = 0;
  if (_seen && int(sequence) - int(_prevSeq) > 1) gap = int(sequence) - int(_prevSeq);
  _prevSeq = sequence;
  _ssrc = ssrc;
  if (!_seen) {
    _seen = true;
    Restart(sequence);
  } else {
    const uint32_t delta = uint16_t(sequence - _maxSeq);
    if (delta < kMaxDropout) {
      if (sequence < _maxSeq) _cycles += kRtpSeqMod;
      _maxSeq = sequence;
      ++_received;
    } else if (delta > kRtpSeqMod - kMaxMisorder) {
      ++_received;  // a duplicate or a late packet
    } else if (sequence == _badSeq) {
      Restart(sequence);  // two in a row after a jump: the source restarted
    } else {
      _badSeq = (uint32_t(sequence) + 1) & (kRtpSeqMod - 1);
    }
  }
  const int32_t transit = int32_t(arrival90k - timestamp);
  if (_haveTransit) {
    int64_t d = int64_t(transit) - int64_t(_transit);
    if (d < 0) d = -d;
    _jitter += (double(d) - _jitter) / 16.0;
  }
  _haveTransit = true;
  _transit = transit;
  return gap;
}

RtcpReportFigures RtcpStatistics::Report() {
  RtcpReportFigures f;
  f.sourceSsrc = _ssrc;
  f.received = _received;
  f.extendedMax = _cycles + _maxSeq;
  f.expected = int64_t(f.extendedMax) - int64_t(_baseSeq) + 1;
  int64_t lost = f.expected - int64_t(_received);
  if (lost > kMaxLost) lost = kMaxLost;
  if (lost < kMinLost) lost = kMinLost;
  f.cumulativeLost = int32_t(lost);
  f.expectedInterval = f.expected - _expectedPrior;
  f.receivedInterval = int64_t(_received) - _receivedPrior;
  f.lostInterval = f.expectedInterval - f.receivedInterval;
  _expectedPrior = f.expected;
  _receivedPrior = _received;
  if (f.expectedInterval > 0 && f.lostInterval > 0)
    f.fractionLost = uint8_t((f.lostInterval << 8) / f.expectedInterval);
  f.jitter = uint32_t(_jitter);
  return f;
}

std::vector<uint8_t> BuildReceiverReport(uint32_t ownSsrc, const RtcpReportFigures& f,
                                         const std::string& cname) {
  using namespace rtp_wire;
  const size_t nameBytes = cname.size() < kMaxCnameBytes ? cname.size() : kMaxCnameBytes;
  // The description: header, SSRC, item type and length, the text, then at least one zero
  // byte that ends the item list, up to the next 32-bit word.
  const size_t sdesUnpadded = sizeof(RtcpReceiverReport) - kReceiverReportBytes + nameBytes + 1;
  const size_t sdesBytes = (sdesUnpadded + 3) / 4 * 4;
  std::vector<uint8_t> packet(kReceiverReportBytes + sdesBytes, 0);
  RtcpReceiverReport r{};
  r.versionCount = 0x81;
  r.packetType = 201;
  StoreBe16(r.length, uint16_t(kReceiverReportBytes / 4 - 1));
  StoreBe32(r.senderSsrc, ownSsrc);
  StoreBe32(r.sourceSsrc, f.sourceSsrc);
  r.fractionLost = f.fractionLost;
  StoreBe24(r.cumulativeLost, uint32_t(f.cumulativeLost) & 0xffffff);
  StoreBe32(r.extendedHighestSequence, f.extendedMax);
  StoreBe32(r.jitter, f.jitter);
  r.sdesVersionCount = 0x81;
  r.sdesPacketType = 202;
  StoreBe16(r.sdesLength, uint16_t(sdesBytes / 4 - 1));
  StoreBe32(r.sdesSsrc, ownSsrc);
  r.itemType = 1;
  r.itemLength = uint8_t(nameBytes);
  std::memcpy(packet.data(), &r, sizeof(r));
  std::memcpy(packet.data() + sizeof(r), cname.data(), nameBytes);
  return packet;
}

}  // namespace MorvaneKeldaMain
