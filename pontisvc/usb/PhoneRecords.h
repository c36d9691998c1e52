// The messages of the phone link that only the link carries, each described once (the
// messages that both links carry, VERSION, CONNECTIONOPEN, CONNECTIONCLOSE and APPATTACH, are
// in ConnRecords.h). Both sides send every request and response; the builders, the handlers
// and the C++ tests read these records.
#pragma once

#include "pontisvc/common/ConnRecords.h"

// TCPCONNECT request (type 3); TCPDISCONNECT (type 4) has the same layout, its port being the
// receiving side's port of the connection.
struct PhoneTcpConnectReq {
  ConnRequestHeader header;
  ConnLeU32 ruleId;
  char address[16];
  ConnLeU32 port;
};
using PhoneTcpDisconnectReq = PhoneTcpConnectReq;

struct PhoneTcpConnectRsp {
  ConnResponseHeader header;
  ConnLeU32 connectError;  // the local connect's error value, 0 when it worked
  ConnLeU32 ruleId;
  char address[16];
  ConnLeU32 port;
};

// DATA request (type 5): this header, then the payload.
struct PhoneDataHeader {
  ConnRequestHeader header;
  ConnLeU32 protocol;  // 6 TCP, 17 UDP
  ConnLeU32 ruleId;
  ConnLeU32 addressFamily;
  ConnLeU32 sender;    // the sender's connection id or port
  ConnLeU32 receiver;  // the receiver's connection id or port
  ConnLeU32 remotePort;
  ConnLeU32 localPort;
  ConnLeU32 headerLength;  // 56
  ConnLeU32 payloadLength;
};

// The data acknowledgement.
struct PhoneDataRsp {
  ConnResponseHeader header;
  ConnLeU32 acknowledged;  // total size of the DATA message answered
  ConnLeU32 zero;
};

// DEVICEINFO response (type 9); the request is a bare request header.
struct PhoneDeviceInfoRsp {
  ConnResponseHeader header;
  char id[64];
  char name[64];
  char third[64];
};

// LINKCONFIG (type 22): the link flags and link settings 1 to 13, not aligned.
constexpr int PHONE_LINK_VALUES = 13;
struct PhoneLinkConfigReq {
  ConnRequestHeader header;
  ConnLeU16 flags;
  ConnLeU32 values[PHONE_LINK_VALUES];
};
struct PhoneLinkConfigRsp {
  ConnResponseHeader header;
  ConnLeU16 flags;
  ConnLeU32 values[PHONE_LINK_VALUES];
};

static_assert(offsetof(PhoneTcpConnectReq, ruleId) == 20 && offsetof(PhoneTcpConnectReq, address) == 24);
static_assert(offsetof(PhoneTcpConnectReq, port) == 40 && sizeof(PhoneTcpConnectReq) == 44);
static_assert(offsetof(PhoneTcpConnectRsp, connectError) == 24 && offsetof(PhoneTcpConnectRsp, ruleId) == 28);
static_assert(offsetof(PhoneTcpConnectRsp, address) == 32 && offsetof(PhoneTcpConnectRsp, port) == 48);
static_assert(sizeof(PhoneTcpConnectRsp) == 52);
static_assert(offsetof(PhoneDataHeader, protocol) == 20 && offsetof(PhoneDataHeader, ruleId) == 24);
static_assert(offsetof(PhoneDataHeader, addressFamily) == 28 && offsetof(PhoneDataHeader, sender) == 32);
static_assert(offsetof(PhoneDataHeader, receiver) == 36 && offsetof(PhoneDataHeader, remotePort) == 40);
static_assert(offsetof(PhoneDataHeader, localPort) == 44 && offsetof(PhoneDataHeader, headerLength) == 48);
static_assert(offsetof(PhoneDataHeader, payloadLength) == 52 && sizeof(PhoneDataHeader) == 56);
static_assert(offsetof(PhoneDataRsp, acknowledged) == 24 && sizeof(PhoneDataRsp) == 32);
static_assert(offsetof(PhoneDeviceInfoRsp, id) == 24 && offsetof(PhoneDeviceInfoRsp, name) == 88);
static_assert(offsetof(PhoneDeviceInfoRsp, third) == 152 && sizeof(PhoneDeviceInfoRsp) == 216);
static_assert(offsetof(PhoneLinkConfigReq, flags) == 20 && offsetof(PhoneLinkConfigReq, values) == 22);
static_assert(sizeof(PhoneLinkConfigReq) == 74);
static_assert(offsetof(PhoneLinkConfigRsp, flags) == 24 && offsetof(PhoneLinkConfigRsp, values) == 26);
static_assert(sizeof(PhoneLinkConfigRsp) == 78);

constexpr uint32_t PHONE_SIZE_DATA_HEADER = sizeof(PhoneDataHeader);
// DEVICEATTACH to the phone: the bare 16-byte header of an indication.
constexpr uint32_t PHONE_SIZE_DEVICEATTACH = sizeof(ConnHeader);
