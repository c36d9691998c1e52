/* The connectivity library: the client of the connectivity service. A program lists the
 * phones on USB, hears of their arrival and removal through callbacks, and opens forwarded
 * connections to their ports, which it then reaches on the loopback address.
 *
 * Every function returns a signed 32-bit result (0 success) or nothing; handles are positive
 * 32-bit integers. Records are packed, little-endian, and begin with a record header of type
 * 1, a revision and their size. Callbacks run on the library's notifier thread, which holds
 * none of the library's locks while it calls: a callback may call any function but
 * ConnlibCleanup (which waits for that thread).
 */
#ifndef PONTIS_CONNLIB_H
#define PONTIS_CONNLIB_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(PONTIS_BUILDING)
#define CONNLIB_API __attribute__((visibility("default")))
#else
#define CONNLIB_API
#endif

#pragma pack(push, 1)

typedef struct ConnlibRecordHeader {
  uint8_t Type;     /* 1 */
  uint8_t Revision; /* 1, or 3 for the device entry */
  uint16_t Size;    /* of the whole record */
} ConnlibRecordHeader;

/* One known phone (header 1, 3, 476). */
typedef struct ConnlibDeviceEntry {
  ConnlibRecordHeader Header;
  char suid[64];
  char ModelName[64];
  char iSerialNumber[64];
  uint16_t VendorId;
  uint16_t ProductId;
  char DevicePath[256];
  uint32_t deviceState; /* 0 offline, nonzero online */
  uint32_t ServiceDeviceId;
  uint32_t usbType; /* 0 not determined, 1 low, 2 full, 3 high, 4 super speed */
  uint32_t UsbBulkInMaxPacketSize;
  uint32_t UsbBulkOutMaxPacketSize;
} ConnlibDeviceEntry;

/* What to forward (header 1, 1, 28). */
typedef struct ConnlibConnectionParam {
  ConnlibRecordHeader Header;
  uint32_t Operation;     /* 1 started on the phone, 2 the service listens on the PC, 3 UDP both ways */
  uint32_t AddressFamily; /* passed through */
  uint32_t Protocol;      /* 6 TCP, 17 UDP */
  uint32_t RemotePort;    /* on the phone */
  uint32_t EphemeralPort; /* TCP operation 2: nonzero listens on a port the system chooses */
  uint32_t ClientPort;    /* operation 3: required */
} ConnlibConnectionParam;

/* A notification callback: the category (1 device, 2 application), the type and the record
 * of that type, which is valid during the call only. */
typedef void (*ConnlibNotificationCallback)(uint32_t category, uint32_t type, const void* record);

/* Registration of one callback (header 1, 1, 24): the 64-bit layout, the callback after four
 * zero bytes. */
typedef struct ConnlibNotificationParam {
  ConnlibRecordHeader Header;
  uint32_t Register; /* 1 registers, anything else removes the category's registration */
  uint32_t Category; /* 1 device, 2 application */
  uint32_t Reserved; /* 0 */
  ConnlibNotificationCallback Callback;
} ConnlibNotificationParam;

/* What the phone's application sent (header 1, 1, 324). */
typedef struct ConnlibAppAttachRecord {
  ConnlibRecordHeader Header;
  char Tag[256];
  char UsbId[64];
} ConnlibAppAttachRecord;

/* The library's own connection to the service ended (header 1, 1, 8): 2 when the service
 * closed it, otherwise the system's socket error code. */
typedef struct ConnlibServiceEndRecord {
  ConnlibRecordHeader Header;
  uint32_t ServicePortEndCode;
} ConnlibServiceEndRecord;

#pragma pack(pop)

enum {
  CONN_NOTI_CATEGORY_DEVICE = 1,
  CONN_NOTI_CATEGORY_APP = 2,
  CONN_NOTI_TYPE_DEVICEADD = 1,
  CONN_NOTI_TYPE_DEVICEREMOVE = 2,
  CONN_NOTI_TYPE_APPATTACH = 3,
  CONN_NOTI_TYPE_DEVICEATTACH = 4,
  CONN_NOTI_TYPE_DEVICEHANDLECLOSED = 5,
  CONN_NOTI_TYPE_SERVICEEND = 6
};

/* Results. */
enum {
  CONNLIB_OK = 0,
  CONNLIB_NOT_READY = 1,       /* ConnlibGetDeviceList: the device list has not come yet */
  CONNLIB_ALREADY_STARTED = 4, /* ConnlibStartup */
  CONNLIB_UNKNOWN_HANDLE = -1, /* also: no port data, the service refused the connection */
  CONNLIB_NO_MEMORY = -2,
  CONNLIB_INVALID_ARGUMENT = -4,
  CONNLIB_TIMEOUT = -7,
  CONNLIB_UNKNOWN_STACK = -12,
  CONNLIB_NOT_STARTED = -14,
  CONNLIB_NOT_BIDIRECTIONAL = -17,
  CONNLIB_VERSION_MISMATCH = -18
};

CONNLIB_API int32_t ConnlibStartup(void);
CONNLIB_API void ConnlibCleanup(void);
CONNLIB_API int32_t ConnlibGetDeviceList(ConnlibDeviceEntry** list, int32_t* count);
CONNLIB_API int32_t ConnlibGetDeviceListFree(ConnlibDeviceEntry* list);
CONNLIB_API int32_t ConnlibStackOpen(int32_t* stack);
CONNLIB_API int32_t ConnlibStackClose(int32_t stack);
CONNLIB_API int32_t ConnlibStackRegisterNotification(int32_t stack, const ConnlibNotificationParam* param);
CONNLIB_API int32_t ConnlibDeviceOpen(int32_t stack, const char* suid, int32_t* device);
CONNLIB_API void ConnlibDeviceClose(int32_t device);
CONNLIB_API int32_t ConnlibConnectionOpen(int32_t device, const ConnlibConnectionParam* param,
                                          int32_t* connection);
CONNLIB_API void ConnlibConnectionClose(int32_t connection);
/* The address of a forwarded connection: "127.0.0.1" and its terminator into a buffer of at
 * least 16 bytes. */
CONNLIB_API int32_t ConnlibConnectionGetIpAddr(int32_t connection, char* address);
CONNLIB_API int32_t ConnlibConnectionGetPort(int32_t connection, int32_t* port);
CONNLIB_API int32_t ConnlibConnectionGetClientIpAddr(int32_t connection, char* address);
CONNLIB_API int32_t ConnlibConnectionGetClientPort(int32_t connection, int32_t* port);

#ifdef __cplusplus
}

static_assert(sizeof(ConnlibRecordHeader) == 4);
static_assert(offsetof(ConnlibDeviceEntry, suid) == 4 && offsetof(ConnlibDeviceEntry, ModelName) == 68);
static_assert(offsetof(ConnlibDeviceEntry, iSerialNumber) == 132 &&
              offsetof(ConnlibDeviceEntry, VendorId) == 196);
static_assert(offsetof(ConnlibDeviceEntry, ProductId) == 198 &&
              offsetof(ConnlibDeviceEntry, DevicePath) == 200);
static_assert(offsetof(ConnlibDeviceEntry, deviceState) == 456 &&
              offsetof(ConnlibDeviceEntry, ServiceDeviceId) == 460);
static_assert(offsetof(ConnlibDeviceEntry, usbType) == 464 &&
              offsetof(ConnlibDeviceEntry, UsbBulkInMaxPacketSize) == 468);
static_assert(offsetof(ConnlibDeviceEntry, UsbBulkOutMaxPacketSize) == 472 &&
              sizeof(ConnlibDeviceEntry) == 476);
static_assert(offsetof(ConnlibConnectionParam, Operation) == 4 &&
              offsetof(ConnlibConnectionParam, AddressFamily) == 8);
static_assert(offsetof(ConnlibConnectionParam, Protocol) == 12 &&
              offsetof(ConnlibConnectionParam, RemotePort) == 16);
static_assert(offsetof(ConnlibConnectionParam, EphemeralPort) == 20 &&
              offsetof(ConnlibConnectionParam, ClientPort) == 24);
static_assert(sizeof(ConnlibConnectionParam) == 28);
static_assert(offsetof(ConnlibNotificationParam, Register) == 4 &&
              offsetof(ConnlibNotificationParam, Category) == 8);
static_assert(offsetof(ConnlibNotificationParam, Reserved) == 12 &&
              offsetof(ConnlibNotificationParam, Callback) == 16);
static_assert(sizeof(ConnlibNotificationParam) == 24);
static_assert(offsetof(ConnlibAppAttachRecord, Tag) == 4 && offsetof(ConnlibAppAttachRecord, UsbId) == 260);
static_assert(sizeof(ConnlibAppAttachRecord) == 324);
static_assert(offsetof(ConnlibServiceEndRecord, ServicePortEndCode) == 4 &&
              sizeof(ConnlibServiceEndRecord) == 8);
#endif

#endif
