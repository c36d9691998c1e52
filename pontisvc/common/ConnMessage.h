// The "CONN" message header that every message between the service, its library and the phone
// begins with, the message types and kinds, the sequence counter, and the two maps between
// internal results and the status codes that travel in responses.
//
// All integers on the wire are little-endian with no padding. The records of ConnRecords.h
// describe each message's fields once; they are copied in and out of the message bytes, never
// cast over them.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr uint32_t CONN_MAGIC = 0x4E4E4F43;  // the bytes "CONN"

// --- Little-endian fields ---------------------------------------------------------------------
// Fields of fixed width and alignment 1: a record made of them and of byte arrays has no
// padding, so its layout is the byte layout on the wire and sizeof is the message size.
struct ConnLeU16 {
  uint8_t bytes[2];
  uint16_t get() const { return uint16_t(bytes[0] | bytes[1] << 8); }
  void set(uint16_t v) {
    bytes[0] = uint8_t(v);
    bytes[1] = uint8_t(v >> 8);
  }
};
struct ConnLeU32 {
  uint8_t bytes[4];
  uint32_t get() const {
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
  }
  void set(uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes[i] = uint8_t(v >> (8 * i));
  }
};

// --- Headers ----------------------------------------------------------------------------------------
// Every message; an indication's own fields follow at 16.
struct ConnHeader {
  ConnLeU32 magic;
  ConnLeU32 type;
  ConnLeU32 size;  // of the whole message, this header included
  ConnLeU32 kind;
};
// A request's fields follow at 20.
struct ConnRequestHeader {
  ConnHeader base;
  ConnLeU32 sequence;
};
// A response's fields follow at 24.
struct ConnResponseHeader {
  ConnHeader base;
  ConnLeU32 sequence;  // the request's, copied
  ConnLeU32 status;
};
static_assert(sizeof(ConnHeader) == 16 && alignof(ConnHeader) == 1);
static_assert(sizeof(ConnRequestHeader) == 20 && sizeof(ConnResponseHeader) == 24);

constexpr size_t CONN_OFFSET_MAGIC = offsetof(ConnHeader, magic);
constexpr size_t CONN_OFFSET_TYPE = offsetof(ConnHeader, type);
constexpr size_t CONN_OFFSET_SIZE = offsetof(ConnHeader, size);
constexpr size_t CONN_OFFSET_KIND = offsetof(ConnHeader, kind);
constexpr size_t CONN_OFFSET_SEQUENCE = offsetof(ConnRequestHeader, sequence);
constexpr size_t CONN_OFFSET_STATUS = offsetof(ConnResponseHeader, status);
static_assert(CONN_OFFSET_MAGIC == 0 && CONN_OFFSET_TYPE == 4 && CONN_OFFSET_SIZE == 8 &&
              CONN_OFFSET_KIND == 12);
static_assert(CONN_OFFSET_SEQUENCE == 16 && CONN_OFFSET_STATUS == 20);

// A reader takes magic, type and size first; the smallest whole message is magic, type, size
// and kind.
constexpr size_t CONN_PREFIX_SIZE = 12;
constexpr size_t CONN_MIN_MESSAGE_SIZE = sizeof(ConnHeader);
constexpr size_t CONN_REQUEST_HEADER_SIZE = sizeof(ConnRequestHeader);
constexpr size_t CONN_RESPONSE_HEADER_SIZE = sizeof(ConnResponseHeader);

constexpr uint32_t CONN_KIND_REQUEST = 1;
constexpr uint32_t CONN_KIND_RESPONSE = 2;
constexpr uint32_t CONN_KIND_INDICATION = 3;

constexpr uint32_t CONN_TYPE_SERVICEMODE = 1;
constexpr uint32_t CONN_TYPE_VERSION = 2;
constexpr uint32_t CONN_TYPE_TCPCONNECT = 3;     // phone link
constexpr uint32_t CONN_TYPE_TCPDISCONNECT = 4;  // phone link
constexpr uint32_t CONN_TYPE_DATA = 5;           // phone link
constexpr uint32_t CONN_TYPE_DEVICELIST = 6;
constexpr uint32_t CONN_TYPE_DEVICEADD = 7;
constexpr uint32_t CONN_TYPE_DEVICEREMOVE = 8;
constexpr uint32_t CONN_TYPE_DEVICEINFO = 9;  // phone link
constexpr uint32_t CONN_TYPE_KEEPALIVE = 10;  // phone link
constexpr uint32_t CONN_TYPE_LINKSTART = 11;  // phone link
constexpr uint32_t CONN_TYPE_APPATTACH = 12;
constexpr uint32_t CONN_TYPE_DEVICEATTACH = 13;
constexpr uint32_t CONN_TYPE_CONNECTIONOPEN = 20;
constexpr uint32_t CONN_TYPE_CONNECTIONCLOSE = 21;
constexpr uint32_t CONN_TYPE_LINKCONFIG = 22;      // phone link
constexpr uint32_t CONN_TYPE_LINKCONFIGDONE = 23;  // phone link
constexpr uint32_t CONN_TYPE_DEVICEHANDLECLOSED = 24;
constexpr uint32_t CONN_TYPE_STATEDUMP = 100;

namespace conn {

// Internal results of the service's and the library's operations, with the values they have
// had all along: 0 success, negative failure. Status() below gives each its wire status.
enum Result : int32_t {
  kSuccess = 0,
  kFailure = -1,              // unspecified failure; also: no such pending request
  kNoMemory = -2,             // a buffer or record could not be allocated
  kInvalidArgument = -4,      // an argument is missing, or a message too short for its fields
  kTimeout = -7,              // a waited-for response did not come in time
  kUnsupported = -8,          // the protocol or operation of a connection request is not supported
  kSocketFailed = -10,        // a forwarded socket could not be bound or connected
  kNoSuchForwarding = -12,    // no forwarding rule or connection of that id (or no such client)
  kNoSuchDevice = -13,        // no attached phone with that device id
  kCodeOfStatus2 = -15,       // the code of status 2; nothing here produces it
  kCodeOfStatus5 = -16,       // the code of status 5; nothing here produces it
  kUnknownType = -17,         // a request type the service does not know (answered as status 8)
  kVersionMismatch = -18,     // the peer speaks another protocol version
  kCodeOfStatus9 = -20,       // arrives as status 9 only; goes out as status 1
  kListenSocketFailed = -21,  // a listening socket could not be opened
  kSocketOptionFailed = -22,  // an option of that socket could not be set
  kBindFailed = -23,          // that socket could not be bound (the port is taken)
  kListenFailed = -24,        // that socket could not listen
  kRuleConflict = -25,        // a rule with the same family, protocol and remote port but another operation
  kBufferSizeFailed = -26,    // a socket buffer size could not be set
};

// Status codes of responses on the wire.
enum Status : uint32_t {
  kStatusSuccess = 0,
  kStatusOther = 1,  // every internal code without a status of its own
  kStatusCode15 = 2,
  kStatusNoMemory = 3,
  kStatusSocketFailed = 4,
  kStatusCode16 = 5,
  kStatusUnsupported = 6,
  kStatusTimeout = 7,
  kStatusUnknownType = 8,
  kStatusCode20 = 9,
  kStatusListenSocketFailed = 10,
  kStatusSocketOptionFailed = 11,
  kStatusBindFailed = 12,
  kStatusListenFailed = 13,
  kStatusRuleConflict = 14,
  kStatusBufferSizeFailed = 15,
};

}  // namespace conn

// --- Fields of raw message bytes ---------------------------------------------------------------
inline uint32_t ConnMsg_GetU32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline void ConnMsg_PutU32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v >> 16);
  p[3] = uint8_t(v >> 24);
}

// Copies a text into a fixed field of n bytes: at most n-1 characters, zero-padded.
void ConnMsg_PutText(uint8_t* field, size_t n, const char* text);

// --- Sequence and header -----------------------------------------------------------------------
// The process-wide sequence counter: 1 for the first request, never reset. Any thread.
uint32_t ConnMsg_NextSequence();

// Writes magic, type, size and kind. A request takes a fresh sequence, a response carries the
// given one, an indication has none. Returns the sequence written (0 for an indication).
uint32_t ConnMsg_WriteHeader(uint8_t* msg, uint32_t type, uint32_t size, uint32_t kind,
                             uint32_t sequence = 0);

// The first 12 bytes of a message as read from a peer: magic "CONN" and a size that holds at
// least magic, type, size and kind and fits the reader's buffer.
bool ConnMsg_CheckPrefix(const uint8_t* prefix, size_t bytesRead, size_t capacity);

// What the bytes at the start of a reader's buffer hold: the first whole message, not yet a
// whole one, or a header that no message may have (the reader then closes the link). Reads
// nothing beyond length.
struct ConnFrame {
  enum Kind { kNeedMore, kWhole, kBad };
  Kind kind;
  uint32_t size;  // of the whole message, for kWhole
};
ConnFrame ConnMsg_NextFrame(const uint8_t* data, size_t length, size_t capacity);

// --- Results and status codes --------------------------------------------------------------------
// Internal result to the status of a response; codes that have no status of their own, and
// kCodeOfStatus9, travel as kStatusOther.
uint32_t ConnMsg_StatusFromResult(int32_t result);
// Status of a response to an internal result; unknown statuses become kFailure.
int32_t ConnMsg_ResultFromStatus(uint32_t status);
