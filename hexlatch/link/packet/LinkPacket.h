// The link's packets, described once: a 4-byte header (the sender's protocol version, the
// packet type, the total length including the header, big-endian) and the payload. Multi-byte
// numbers in payloads are big-endian. Every fixed payload is a record of byte fields below;
// the builders and the readers of the channels use these records only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

namespace MorvaneKeldaNamespace {

enum PacketType : uint8_t {
  HEARTBEAT_REQUEST = 1,
  CHANGE_WORKING_DEVICE_NOTIFICATION = 3,
  CONFIRM_CONNECTED = 4,
  HEARTBEAT_RESPONSE = 5,
  MOUSE_EVENT = 20,
  KEYBOARD_EVENT = 21,
  COMMON_REQUEST_SINGLE = 30,
  COMMON_RESPONSE_SINGLE = 31,
  DATA_CLIPBOARD_START = 32,
  DATA_CLIPBOARD_BUFFER = 33,
  DATA_CLIPBOARD_END = 34,
  FILE_TRANSMISSION_START = 40,
  FILE_TRANSMISSION_STATUS = 41,
  FILE_TRANSMISSION_END = 42,
  CANCEL_FILE_SENDING = 44,
  CANCEL_FILE_RECEIVING = 45,
  FILE_TRANSMISSION_RECVER_READY = 46,
  FILE_TRANSMISSION_IS_RECVER_READY = 47,
  SCREEN_RESOLUTION = 51,
  DEVICE_NAME = 52,
  SCREEN_RESOLUTION_REQUEST = 53,
  DEVICE_NAME_REQUEST = 54,
  SECURITY_KEY_EXCHANGE = 90,
  SECURITY_DATA = 91,
  DATA_COMMON_REQUEST_START = 100,
  DATA_COMMON_REQUEST_BUFFER = 101,
  DATA_COMMON_REQUEST_END = 102,
  DATA_COMMON_RESPONSE_START = 103,
  DATA_COMMON_RESPONSE_BUFFER = 104,
  DATA_COMMON_RESPONSE_END = 105,
};

// The version this side writes into every packet.
inline constexpr uint8_t kOwnProtocolVersion = 3;
inline constexpr size_t kPacketHeaderSize = 4;
// The largest inner packet of a chunked text or message: 4 header bytes and 1446 data bytes.
inline constexpr size_t kMaxChunkPacket = 1450;
inline constexpr size_t kMaxChunkData = kMaxChunkPacket - kPacketHeaderSize;

// Big-endian fields.
template <size_t N>
using BeField = uint8_t[N];

template <size_t N>
inline uint64_t readBe(const BeField<N>& field) {
  uint64_t value = 0;
  for (size_t i = 0; i < N; ++i) value = (value << 8) | field[i];
  return value;
}
template <size_t N>
inline void writeBe(BeField<N>& field, uint64_t value) {
  for (size_t i = N; i-- > 0;) {
    field[i] = uint8_t(value & 0xFF);
    value >>= 8;
  }
}

struct PacketHeader {
  uint8_t version;
  uint8_t type;
  BeField<2> totalLength;
};
static_assert(offsetof(PacketHeader, type) == 1 && offsetof(PacketHeader, totalLength) == 2);
static_assert(sizeof(PacketHeader) == kPacketHeaderSize);

// Payloads, each followed by what its comment names.
struct FlagPayload {  // 3 working device, 4 confirm, 5 heartbeat response: one byte
  uint8_t flag;
};
static_assert(sizeof(FlagPayload) == 1);

struct MousePayload {  // 20
  uint8_t zero;
  uint8_t action;
  BeField<4> x;
  BeField<4> y;
};
static_assert(offsetof(MousePayload, action) == 1 && offsetof(MousePayload, x) == 2 &&
              offsetof(MousePayload, y) == 6 && sizeof(MousePayload) == 10);

struct KeyboardPayload {  // 21
  uint8_t zero;
  uint8_t action;
  uint8_t reserved;
  uint8_t keys[4];
};
static_assert(offsetof(KeyboardPayload, reserved) == 2 && offsetof(KeyboardPayload, keys) == 3 &&
              sizeof(KeyboardPayload) == 7);

struct CommonSinglePayload {  // 30, 31: then the data
  BeField<4> requestId;
};
static_assert(sizeof(CommonSinglePayload) == 4);

struct ClipboardStartPayload {  // 32
  BeField<4> length;
};
static_assert(sizeof(ClipboardStartPayload) == 4);

struct CommonStartPayload {  // 100, 103
  BeField<4> requestId;
  BeField<8> length;
  uint8_t zero[4];
};
static_assert(offsetof(CommonStartPayload, length) == 4 && offsetof(CommonStartPayload, zero) == 12 &&
              sizeof(CommonStartPayload) == 16);

struct ResolutionPayload {  // 51 from the phone
  uint8_t sign;
  BeField<4> width;
  BeField<4> height;
};
static_assert(offsetof(ResolutionPayload, width) == 1 && offsetof(ResolutionPayload, height) == 5 &&
              sizeof(ResolutionPayload) == 9);

struct FileStartPayload {  // 40: then the relative path, UTF-8, to the end of the packet
  BeField<8> size;
  BeField<8> offset;  // present from protocol version 2; before it the path starts here
};
static_assert(offsetof(FileStartPayload, offset) == 8 && sizeof(FileStartPayload) == 16);
// A file start is always the path length + 20 bytes, whichever form it has.
inline constexpr size_t kFileStartOverhead = kPacketHeaderSize + sizeof(FileStartPayload);

// A whole packet: header, a fixed payload record (or none) and trailing bytes.
std::vector<uint8_t> buildPacket(uint8_t type, const void* payload, size_t payloadSize,
                                 std::string_view trailing = {});
template <typename Payload>
std::vector<uint8_t> buildPacket(uint8_t type, const Payload& payload, std::string_view trailing = {}) {
  return buildPacket(type, &payload, sizeof(Payload), trailing);
}
// A header and, when given, trailing bytes (a path) as the whole payload.
inline std::vector<uint8_t> buildHeaderOnly(uint8_t type, std::string_view trailing = {}) {
  return buildPacket(type, static_cast<const void*>(nullptr), size_t(0), trailing);
}
// Writes a header of this side into the first 4 bytes of out.
void writeHeader(uint8_t* out, uint8_t type, size_t totalLength);

// FILE_TRANSMISSION_START for the relative path: size, then from protocol version 2 the
// offset; before it the path follows the size and eight zero bytes end the packet.
std::vector<uint8_t> buildFileStart(uint64_t size, uint64_t offset, std::string_view relativePath,
                                    int peerVersion);

// The fixed payload record at the start of a payload, or nothing when the payload is shorter.
template <typename Payload>
std::optional<Payload> readPayload(const uint8_t* payload, size_t length) {
  if (!payload || length < sizeof(Payload)) return std::nullopt;
  Payload record;
  std::memcpy(&record, payload, sizeof(Payload));
  return record;
}

}  // namespace MorvaneKeldaNamespace
