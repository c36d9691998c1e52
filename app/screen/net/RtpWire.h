// The RTP and RTCP records the receivers read and write, each described once: fixed-width
// byte fields in network byte order, with their offsets checked.
#pragma once

#include <cstddef>
#include <cstdint>

namespace MorvaneKeldaMain::rtp_wire {

inline uint16_t LoadBe16(const uint8_t* p) { return uint16_t((p[0] << 8) | p[1]); }
inline uint32_t LoadBe32(const uint8_t* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}
inline void StoreBe16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v >> 8);
  p[1] = uint8_t(v);
}
inline void StoreBe24(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v >> 16);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v);
}
inline void StoreBe32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v >> 24);
  p[1] = uint8_t(v >> 16);
  p[2] = uint8_t(v >> 8);
  p[3] = uint8_t(v);
}

// The fixed RTP header (RFC 3550 5.1); the phone sends no CSRC list and no extension.
struct RtpHeader {
  uint8_t versionFlags;  // V, P, X, CC
  uint8_t markerType;    // M, PT
  uint8_t sequence[2];
  uint8_t timestamp[4];
  uint8_t ssrc[4];
};
static_assert(offsetof(RtpHeader, sequence) == 2);
static_assert(offsetof(RtpHeader, timestamp) == 4);
static_assert(offsetof(RtpHeader, ssrc) == 8);
static_assert(sizeof(RtpHeader) == 12);

// The sink's compound report: one receiver report with one block, then a source description
// with the CNAME item, whose text and zero padding follow the record.
struct RtcpReceiverReport {
  uint8_t versionCount;  // 0x81: version 2, no padding, one report block
  uint8_t packetType;    // 201
  uint8_t length[2];     // 7: 32-bit words minus one
  uint8_t senderSsrc[4];
  uint8_t sourceSsrc[4];
  uint8_t fractionLost;
  uint8_t cumulativeLost[3];  // signed 24 bits
  uint8_t extendedHighestSequence[4];
  uint8_t jitter[4];  // 90 kHz units
  uint8_t lastSr[4];
  uint8_t delaySinceLastSr[4];
  uint8_t sdesVersionCount;  // 0x81: one chunk
  uint8_t sdesPacketType;    // 202
  uint8_t sdesLength[2];     // the source description's bytes / 4 - 1
  uint8_t sdesSsrc[4];
  uint8_t itemType;  // 1: CNAME
  uint8_t itemLength;
};
static_assert(offsetof(RtcpReceiverReport, packetType) == 1);
static_assert(offsetof(RtcpReceiverReport, length) == 2);
static_assert(offsetof(RtcpReceiverReport, senderSsrc) == 4);
static_assert(offsetof(RtcpReceiverReport, sourceSsrc) == 8);
static_assert(offsetof(RtcpReceiverReport, fractionLost) == 12);
static_assert(offsetof(RtcpReceiverReport, cumulativeLost) == 13);
static_assert(offsetof(RtcpReceiverReport, extendedHighestSequence) == 16);
static_assert(offsetof(RtcpReceiverReport, jitter) == 20);
static_assert(offsetof(RtcpReceiverReport, lastSr) == 24);
static_assert(offsetof(RtcpReceiverReport, delaySinceLastSr) == 28);
static_assert(offsetof(RtcpReceiverReport, sdesVersionCount) == 32);
static_assert(offsetof(RtcpReceiverReport, sdesPacketType) == 33);
static_assert(offsetof(RtcpReceiverReport, sdesLength) == 34);
static_assert(offsetof(RtcpReceiverReport, sdesSsrc) == 36);
static_assert(offsetof(RtcpReceiverReport, itemType) == 40);
static_assert(offsetof(RtcpReceiverReport, itemLength) == 41);
static_assert(sizeof(RtcpReceiverReport) == 42);

constexpr size_t kReceiverReportBytes = offsetof(RtcpReceiverReport, sdesVersionCount);

}  // namespace MorvaneKeldaMain::rtp_wire
