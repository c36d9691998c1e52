// The messages between the connectivity library and the service, each described once: the
// builders, the request handlers, the state report and the C++ tests all read these records.
// A record is copied out of the message bytes (ConnRecord_Read) or built and copied into a
// message buffer (ConnRecord_Write); texts are zero-terminated within their fields.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "pontisvc/common/ConnMessage.h"

// SERVICEMODE request (type 1). The response is a bare ConnResponseHeader.
struct ConnServiceModeReq {
  ConnRequestHeader header;
  ConnLeU32 mode;  // 1 the client's notification connection, 2 a stack's connection
};

// VERSION response (type 2); the request is a bare ConnRequestHeader.
struct ConnVersionRsp {
  ConnResponseHeader header;
  ConnLeU32 protocolVersion;  // always 2
  ConnLeU32 reserved;         // always 0
  char hostDescription[64];
};

// The library's connection parameter, carried through unchanged.
struct ConnConnectionParam {
  uint8_t recordType;    // 1
  uint8_t revision;      // 1
  ConnLeU16 recordSize;  // 28
  ConnLeU32 operation;   // 1, 2, or 3 (UDP only)
  ConnLeU32 addressFamily;
  ConnLeU32 protocol;  // 6 TCP, 17 UDP
  ConnLeU32 remotePort;
  ConnLeU32 ephemeralPort;  // nonzero: a TCP rule of operation 2 listens on a port the system chooses
  ConnLeU32 clientPort;
};

// CONNECTIONOPEN (type 20), the same on both links.
struct ConnConnectionOpenReq {
  ConnRequestHeader header;
  ConnLeU32 serviceConnectionId;  // 0 from the library
  char deviceId[64];              // the phone's suid
  ConnConnectionParam param;
};
struct ConnConnectionOpenRsp {
  ConnResponseHeader header;
  ConnLeU32 serviceConnectionId;
  ConnLeU32 localPort;
  ConnLeU32 clientPort;
};

// CONNECTIONCLOSE (type 21); the response is a bare ConnResponseHeader.
struct ConnConnectionCloseReq {
  ConnRequestHeader header;
  char deviceId[64];
  ConnLeU32 serviceConnectionId;
};

// STATEDUMP (type 100): the scope stands where a request has its sequence. Never answered.
struct ConnStateDumpReq {
  ConnHeader header;
  ConnLeU32 scope;  // 0 everything, 1 the service, 2 the forwarding, 3 the devices
};

// The device fields of the four device notices (from offset 16).
struct ConnDeviceFields {
  char suid[64];
  char modelName[64];
  char serialNumber[64];
  ConnLeU16 vendorId;
  ConnLeU16 productId;
  char interfacePath[256];
  ConnLeU32 online;  // 1 when the device is stable
  ConnLeU32 deviceId;
};

// DEVICEADD (type 7) and DEVICEATTACH (type 13, whose last three words stay zero). A DEVICEADD
// whose every field is zero ends the initial device list.
struct ConnDeviceAddInd {
  ConnHeader header;
  ConnDeviceFields device;
  ConnLeU32 usbSpeed;
  ConnLeU32 bulkInPacketSize;
  ConnLeU32 bulkOutPacketSize;
};

// DEVICEREMOVE (type 8) and DEVICEHANDLECLOSED (type 24).
struct ConnDeviceRemoveInd {
  ConnHeader header;
  ConnDeviceFields device;
};

// APPATTACH (type 12) as a client sends it (at most this size) and as it goes to a phone.
struct ConnAppAttachInd {
  ConnHeader header;
  char appTag[256];
};
struct ConnAppAttachToPhone {
  ConnHeader header;
  char appTag[256];
  char hostId[64];
};

// --- Layout checks: every offset and size as the protocol fixes it ----------------------------------
static_assert(offsetof(ConnServiceModeReq, mode) == 20 && sizeof(ConnServiceModeReq) == 24);
static_assert(offsetof(ConnVersionRsp, protocolVersion) == 24 && offsetof(ConnVersionRsp, reserved) == 28);
static_assert(offsetof(ConnVersionRsp, hostDescription) == 32 && sizeof(ConnVersionRsp) == 96);
static_assert(offsetof(ConnConnectionParam, recordSize) == 2 &&
              offsetof(ConnConnectionParam, operation) == 4);
static_assert(offsetof(ConnConnectionParam, addressFamily) == 8 &&
              offsetof(ConnConnectionParam, protocol) == 12);
static_assert(offsetof(ConnConnectionParam, remotePort) == 16 &&
              offsetof(ConnConnectionParam, ephemeralPort) == 20);
static_assert(offsetof(ConnConnectionParam, clientPort) == 24 && sizeof(ConnConnectionParam) == 28);
static_assert(offsetof(ConnConnectionOpenReq, serviceConnectionId) == 20);
static_assert(offsetof(ConnConnectionOpenReq, deviceId) == 24 &&
              offsetof(ConnConnectionOpenReq, param) == 88);
static_assert(offsetof(ConnConnectionOpenReq, param) + offsetof(ConnConnectionParam, operation) == 92);
static_assert(offsetof(ConnConnectionOpenReq, param) + offsetof(ConnConnectionParam, protocol) == 100);
static_assert(sizeof(ConnConnectionOpenReq) == 116);
static_assert(offsetof(ConnConnectionOpenRsp, serviceConnectionId) == 24);
static_assert(offsetof(ConnConnectionOpenRsp, localPort) == 28 &&
              offsetof(ConnConnectionOpenRsp, clientPort) == 32);
static_assert(sizeof(ConnConnectionOpenRsp) == 36);
static_assert(offsetof(ConnConnectionCloseReq, deviceId) == 20);
static_assert(offsetof(ConnConnectionCloseReq, serviceConnectionId) == 84 &&
              sizeof(ConnConnectionCloseReq) == 88);
static_assert(offsetof(ConnStateDumpReq, scope) == 16 && sizeof(ConnStateDumpReq) == 20);
static_assert(offsetof(ConnDeviceFields, modelName) == 64 && offsetof(ConnDeviceFields, serialNumber) == 128);
static_assert(offsetof(ConnDeviceFields, vendorId) == 192 && offsetof(ConnDeviceFields, productId) == 194);
static_assert(offsetof(ConnDeviceFields, interfacePath) == 196 && offsetof(ConnDeviceFields, online) == 452);
static_assert(offsetof(ConnDeviceFields, deviceId) == 456 && sizeof(ConnDeviceFields) == 460);
static_assert(offsetof(ConnDeviceAddInd, device) == 16 && offsetof(ConnDeviceAddInd, usbSpeed) == 476);
static_assert(offsetof(ConnDeviceAddInd, bulkInPacketSize) == 480);
static_assert(offsetof(ConnDeviceAddInd, bulkOutPacketSize) == 484 && sizeof(ConnDeviceAddInd) == 488);
static_assert(sizeof(ConnDeviceRemoveInd) == 476);
static_assert(offsetof(ConnAppAttachInd, appTag) == 16 && sizeof(ConnAppAttachInd) == 272);
static_assert(offsetof(ConnAppAttachToPhone, hostId) == 272 && sizeof(ConnAppAttachToPhone) == 336);

// Whole-message sizes, as the records make them.
constexpr uint32_t CONN_SIZE_SERVICEMODE_REQ = sizeof(ConnServiceModeReq);
constexpr uint32_t CONN_SIZE_VERSION_RSP = sizeof(ConnVersionRsp);
constexpr uint32_t CONN_SIZE_BARE_RSP =
    sizeof(ConnResponseHeader);  // SERVICEMODE, DEVICELIST, CLOSE, unsupported
constexpr uint32_t CONN_SIZE_CONNECTIONOPEN_REQ = sizeof(ConnConnectionOpenReq);
constexpr uint32_t CONN_SIZE_CONNECTIONOPEN_RSP = sizeof(ConnConnectionOpenRsp);
constexpr uint32_t CONN_SIZE_CONNECTIONCLOSE_REQ = sizeof(ConnConnectionCloseReq);
constexpr uint32_t CONN_SIZE_DEVICEADD_IND = sizeof(ConnDeviceAddInd);
constexpr uint32_t CONN_SIZE_DEVICEREMOVE_IND = sizeof(ConnDeviceRemoveInd);
constexpr uint32_t CONN_SIZE_APPATTACH_FROM_CLIENT_MAX = sizeof(ConnAppAttachInd);
constexpr uint32_t CONN_SIZE_APPATTACH_TO_PHONE = sizeof(ConnAppAttachToPhone);

// Copies a record out of a message of size bytes: false, and out untouched, when the message
// is too short to hold it.
template <typename Record>
bool ConnRecord_Read(const uint8_t* message, uint32_t size, Record& out) {
  static_assert(std::is_trivially_copyable_v<Record> && alignof(Record) == 1);
  if (!message || size < sizeof(Record)) return false;
  std::memcpy(&out, message, sizeof(Record));
  return true;
}

// Copies a whole record to the start of a message buffer; returns its size.
template <typename Record>
uint32_t ConnRecord_Write(uint8_t* buffer, const Record& record) {
  static_assert(std::is_trivially_copyable_v<Record> && alignof(Record) == 1);
  std::memcpy(buffer, &record, sizeof(Record));
  return uint32_t(sizeof(Record));
}

// Fills the header of a response of size bytes to request: the request's type and sequence.
inline void ConnRecord_AnswerHeader(ConnResponseHeader& h, const uint8_t* request, uint32_t size,
                                    uint32_t status) {
  h.base.magic.set(CONN_MAGIC);
  h.base.type.set(ConnMsg_GetU32(request + CONN_OFFSET_TYPE));
  h.base.size.set(size);
  h.base.kind.set(CONN_KIND_RESPONSE);
  h.sequence.set(ConnMsg_GetU32(request + CONN_OFFSET_SEQUENCE));
  h.status.set(status);
}

// Fills the header of an indication of the record's size.
template <typename Record>
void ConnRecord_IndicationHeader(Record& indication, uint32_t type) {
  ConnHeader& h = indication.header;
  h.magic.set(CONN_MAGIC);
  h.type.set(type);
  h.size.set(uint32_t(sizeof(Record)));
  h.kind.set(CONN_KIND_INDICATION);
}
