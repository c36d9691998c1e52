// The "CONN" message header that every message between the service, its library and the phone
// begins with, the message types and kinds, the sequence counter, and the two maps between
// internal results and the status codes that travel in responses.
//
// All integers on the wire are little-endian with no padding; fields are read and written
// through the helpers below, never by casting a record over the bytes.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr uint32_t CONN_MAGIC = 0x4E4E4F43;  // the bytes "CONN"

// Offsets of the header fields.
constexpr size_t CONN_OFFSET_MAGIC = 0;
constexpr size_t CONN_OFFSET_TYPE = 4;
constexpr size_t CONN_OFFSET_SIZE = 8;
constexpr size_t CONN_OFFSET_KIND = 12;
constexpr size_t CONN_OFFSET_SEQUENCE = 16;
constexpr size_t CONN_OFFSET_STATUS = 20;

// A reader takes magic, type and size first; the smallest whole message is magic, type, size
// and kind.
constexpr size_t CONN_PREFIX_SIZE = 12;
constexpr size_t CONN_MIN_MESSAGE_SIZE = 16;
// Requests and responses carry a sequence; a response also its status.
constexpr size_t CONN_REQUEST_HEADER_SIZE = 20;
constexpr size_t CONN_RESPONSE_HEADER_SIZE = 24;

constexpr uint32_t CONN_KIND_REQUEST = 1;
constexpr uint32_t CONN_KIND_RESPONSE = 2;
constexpr uint32_t CONN_KIND_INDICATION = 3;

constexpr uint32_t CONN_TYPE_SERVICEMODE = 1;
constexpr uint32_t CONN_TYPE_VERSION = 2;
constexpr uint32_t CONN_TYPE_DEVICELIST = 6;
constexpr uint32_t CONN_TYPE_DEVICEADD = 7;
constexpr uint32_t CONN_TYPE_DEVICEREMOVE = 8;
constexpr uint32_t CONN_TYPE_APPATTACH = 12;
constexpr uint32_t CONN_TYPE_DEVICEATTACH = 13;
constexpr uint32_t CONN_TYPE_CONNECTIONOPEN = 20;
constexpr uint32_t CONN_TYPE_CONNECTIONCLOSE = 21;
constexpr uint32_t CONN_TYPE_DEVICEHANDLECLOSED = 24;
constexpr uint32_t CONN_TYPE_STATEDUMP = 100;

// Whole-message sizes of the messages between library and service.
constexpr uint32_t CONN_SIZE_SERVICEMODE_REQ = 24;
constexpr uint32_t CONN_SIZE_SERVICEMODE_RSP = 24;
constexpr uint32_t CONN_SIZE_VERSION_REQ = 20;
constexpr uint32_t CONN_SIZE_VERSION_RSP = 96;
constexpr uint32_t CONN_SIZE_DEVICELIST_REQ = 20;
constexpr uint32_t CONN_SIZE_DEVICELIST_RSP = 24;
constexpr uint32_t CONN_SIZE_DEVICEADD_IND = 488;
constexpr uint32_t CONN_SIZE_DEVICEATTACH_IND = 488;
constexpr uint32_t CONN_SIZE_DEVICEREMOVE_IND = 476;
constexpr uint32_t CONN_SIZE_DEVICEHANDLECLOSED_IND = 476;
constexpr uint32_t CONN_SIZE_APPATTACH_FROM_CLIENT_MAX = 272;
constexpr uint32_t CONN_SIZE_APPATTACH_TO_PHONE = 336;
constexpr uint32_t CONN_SIZE_CONNECTIONOPEN_REQ = 116;
constexpr uint32_t CONN_SIZE_CONNECTIONOPEN_RSP = 36;
constexpr uint32_t CONN_SIZE_CONNECTIONCLOSE_REQ = 88;
constexpr uint32_t CONN_SIZE_CONNECTIONCLOSE_RSP = 24;
constexpr uint32_t CONN_SIZE_STATEDUMP_REQ = 20;
constexpr uint32_t CONN_SIZE_UNSUPPORTED_RSP = 24;

// Status codes of responses that the service sets itself.
constexpr uint32_t CONN_STATUS_SUCCESS = 0;
constexpr uint32_t CONN_STATUS_UNSUPPORTED_TYPE = 8;

// --- Little-endian fields ---------------------------------------------------------------------
inline uint32_t ConnMsg_GetU32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline uint16_t ConnMsg_GetU16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
inline void ConnMsg_PutU32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v >> 16);
  p[3] = uint8_t(v >> 24);
}
inline void ConnMsg_PutU16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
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

// --- Results and status codes --------------------------------------------------------------------
// Internal result (0 success, negative failure) to the unsigned status of a response; codes
// that have no status of their own travel as 1.
uint32_t ConnMsg_StatusFromResult(int32_t result);
// Status of a response to an internal result; unknown statuses become -1.
int32_t ConnMsg_ResultFromStatus(uint32_t status);
