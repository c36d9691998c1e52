#include "pontisvc/service/Requests.h"

#include <cstring>

#include "pontisvc/common/ConnLog.h"
#include "pontisvc/common/ConnMessage.h"
#include "pontisvc/service/Config.h"

namespace {

constexpr uint32_t kCategory = CONNLOG_CATEGORY_SERVER;

// Connection parameter of CONNECTIONOPEN, at its offsets in the message.
constexpr size_t kOpenDeviceId = 24;
constexpr size_t kOpenOperation = 92;
constexpr size_t kOpenProtocol = 100;
constexpr uint32_t kProtocolTcp = 6;
constexpr uint32_t kProtocolUdp = 17;
constexpr size_t kCloseDeviceId = 20;

const char* YesNo(bool v) { return v ? "true" : "false"; }

// Builds a response of the request's type and sequence with its status and sends it; -2 when
// no buffer can be had.
int32_t Answer(const ConnSocketPtr& socket, const uint8_t* request, uint32_t size, uint32_t status,
               void (*fill)(uint8_t*) = nullptr) {
  ConnMessageBuffer buffer = Connsvc_Service_NewBuffer();
  if (!buffer) {
    CONN_TRACE(kCategory, 1, L"no buffer for a response");
    return -2;
  }
  std::memset(buffer.get(), 0, size);
  ConnMsg_WriteHeader(buffer.get(), ConnMsg_GetU32(request + CONN_OFFSET_TYPE), size, CONN_KIND_RESPONSE,
                      ConnMsg_GetU32(request + CONN_OFFSET_SEQUENCE));
  ConnMsg_PutU32(buffer.get() + CONN_OFFSET_STATUS, status);
  if (fill) fill(buffer.get());
  Connsvc_Service_Send(std::move(buffer), size, socket);
  return 0;
}

int32_t ServiceModeRequest(const ConnSocketPtr& socket, const uint8_t* msg, uint32_t size) {
  auto connection = Connsvc_Service_FindConnection(socket);
  if (!connection) {
    CONN_TRACE(kCategory, 1, L"SERVICEMODE from a socket that is not a client");
    return -1;
  }
  uint32_t status = ConnMsg_StatusFromResult(-4);
  if (size >= CONN_SIZE_SERVICEMODE_REQ) {
    const uint32_t mode = ConnMsg_GetU32(msg + CONN_REQUEST_HEADER_SIZE);
    if (mode == 1 || mode == 2) {
      connection->serviceMode = mode;
      status = CONN_STATUS_SUCCESS;
    } else {
      CONN_TRACE(kCategory, 1, L"service mode %u refused", mode);
    }
  }
  return Answer(socket, msg, CONN_SIZE_SERVICEMODE_RSP, status);
}

int32_t VersionRequest(const ConnSocketPtr& socket, const uint8_t* msg) {
  return Answer(socket, msg, CONN_SIZE_VERSION_RSP, CONN_STATUS_SUCCESS, [](uint8_t* rsp) {
    ConnMsg_PutU32(rsp + 24, 2);
    ConnMsg_PutU32(rsp + 28, 0);
    std::memcpy(rsp + 32, Connsvc_HostIdentity().hostDescription, 64);
  });
}

int32_t DeviceListRequest(const ConnSocketPtr& socket, const uint8_t* msg) {
  Connsvc_Server().noticesEnabled = 1;
  return Answer(socket, msg, CONN_SIZE_DEVICELIST_RSP, CONN_STATUS_SUCCESS);
}

int32_t UnsupportedRequest(const ConnSocketPtr& socket, const uint8_t* msg) {
  CONN_TRACE(kCategory, 1, L"request type %u is not supported", ConnMsg_GetU32(msg + CONN_OFFSET_TYPE));
  return Answer(socket, msg, CONN_SIZE_UNSUPPORTED_RSP, CONN_STATUS_UNSUPPORTED_TYPE);
}

// Opening a forwarding rule for a listed device belongs to the device's forwarding tables,
// which this service does not keep: no operation can be opened on a device.
int32_t OpenForwarding(const UsbDevicePtr&, const uint8_t*) { return -8; }

int32_t ConnectionOpenRequest(const ConnSocketPtr& socket, uint8_t* msg, uint32_t size) {
  int32_t result = 0;
  if (size < CONN_SIZE_CONNECTIONOPEN_REQ) {
    result = -4;
  } else if (!Connsvc_Service_FindConnection(socket)) {
    result = -12;
  } else {
    const uint32_t protocol = ConnMsg_GetU32(msg + kOpenProtocol);
    const uint32_t operation = ConnMsg_GetU32(msg + kOpenOperation);
    if (protocol == kProtocolTcp) {
      if (operation != 1 && operation != 2) result = -8;
    } else if (protocol == kProtocolUdp) {
      if (operation < 1 || operation > 3) result = -8;
    } else {
      result = -8;
    }
    if (result == 0) {
      msg[kOpenDeviceId + 63] = 0;
      auto device = Connsvc_USB_FindDeviceBySuid(reinterpret_cast<const char*>(msg + kOpenDeviceId));
      result = device ? OpenForwarding(device, msg) : -13;
    }
  }
  if (result >= 0) return result;
  CONN_TRACE(kCategory, 1, L"CONNECTIONOPEN refused: %d", result);
  Answer(socket, msg, CONN_SIZE_CONNECTIONOPEN_RSP, ConnMsg_StatusFromResult(result));
  return result;
}

int32_t ConnectionCloseRequest(const ConnSocketPtr& socket, uint8_t* msg, uint32_t size) {
  int32_t result;
  if (size < CONN_SIZE_CONNECTIONCLOSE_REQ) {
    result = -4;
  } else if (!Connsvc_Service_FindConnection(socket)) {
    result = -12;
  } else {
    msg[kCloseDeviceId + 63] = 0;
    auto device = Connsvc_USB_FindDeviceBySuid(reinterpret_cast<const char*>(msg + kCloseDeviceId));
    // A device without forwarding tables has no rule of that id.
    result = device ? -12 : -13;
  }
  CONN_TRACE(kCategory, 1, L"CONNECTIONCLOSE refused: %d", result);
  Answer(socket, msg, CONN_SIZE_CONNECTIONCLOSE_RSP, ConnMsg_StatusFromResult(result));
  return result;
}

void DumpDevices(uint32_t scope) {
  auto& list = Connsvc_USB_Devices();
  std::lock_guard<std::mutex> lock(list.lock);
  if (list.devices.empty() && scope != 1) CONN_TRACE(kCategory, 2, L"[dump] device list is empty");
  if (scope != 0 && scope != 3) return;
  size_t index = 0;
  for (const auto& d : list.devices) {
    uint32_t reads;
    {
      std::lock_guard<std::mutex> readsLock(d->readsLock);
      reads = d->readsStarted;
    }
    CONN_TRACE(kCategory, 2,
               L"[dump] device %zu: suid %hs, model %hs, third text %hs, path %hs, handle %hs, state %u, "
               L"device id %u, VID %04x PID %04x, speed %u, bulk in %u, bulk out %u, reads started %hs",
               index++, d->suid, d->modelName, d->thirdText, d->interfacePath, YesNo(d->handle != nullptr),
               d->state.load(), d->deviceId, d->vendorId, d->productId, d->usbSpeed, d->bulkInPacketSize,
               d->bulkOutPacketSize, YesNo(reads != 0));
  }
}

void DumpService() {
  auto& server = Connsvc_Server();
  {
    std::lock_guard<std::mutex> lock(server.clientsLock);
    size_t index = 0;
    for (const auto& c : server.clients)
      CONN_TRACE(kCategory, 2, L"[dump] client %zu: service mode %u, connection state %u, socket %p", index++,
                 c->serviceMode.load(), c->connectionState.load(), c->socket.get());
  }
  const auto& id = Connsvc_HostIdentity();
  CONN_TRACE(kCategory, 2, L"[dump] host id %hs, computer name %hs, host description %hs", id.hostId,
             id.computerName, id.hostDescription);
  CONN_TRACE(kCategory, 2, L"[dump] server state %u", server.state.load());
  const auto& c = Connsvc_Config();
  CONN_TRACE(kCategory, 2,
             L"[dump] USB device node %hs, server address %hs, server port %u, data address %hs",
             c.usbDeviceNode.c_str(), c.serverAddress.c_str(), c.serverPort, c.dataAddress.c_str());
  CONN_TRACE(
      kCategory, 2,
      L"[dump] USB request time-out %u, link word %u, link value %u, link sizes %u %u %u, reserved %u %u",
      c.usbRequestTimeout, c.linkWord, c.linkValue, c.linkSizeA, c.linkSizeB, c.linkSizeC, c.reserved[0],
      c.reserved[1]);
  CONN_TRACE(kCategory, 2, L"[dump] USB counts %u %u, USB transfer sizes %u %u", c.usbCountA, c.usbCountB,
             c.usbTransferSizeA, c.usbTransferSizeB);
  CONN_TRACE(kCategory, 2, L"[dump] socket sizes %u %u %u %u, window sizes %u %u %u %u", c.socketSizes[0],
             c.socketSizes[1], c.socketSizes[2], c.socketSizes[3], c.windowSizes[0], c.windowSizes[1],
             c.windowSizes[2], c.windowSizes[3]);
  CONN_TRACE(kCategory, 2, L"[dump] forwarding limit %u, USB notification flag %u", c.forwardingLimit,
             unsigned(c.usbNotificationFlag));
  size_t devices;
  {
    auto& list = Connsvc_USB_Devices();
    std::lock_guard<std::mutex> lock(list.lock);
    devices = list.devices.size();
  }
  size_t clients;
  {
    std::lock_guard<std::mutex> lock(server.clientsLock);
    clients = server.clients.size();
  }
  CONN_TRACE(kCategory, 2, L"[dump] devices %zu of 20 reserved, clients %zu of 100 reserved", devices,
             clients);
  CONN_TRACE(kCategory, 2, L"[dump] acceptor %hs, endpoint %hs:%u",
             YesNo(server.acceptor && server.acceptor->is_open()),
             server.endpoint ? server.endpoint->address().to_string().c_str() : "none",
             server.endpoint ? unsigned(server.endpoint->port()) : 0u);
  CONN_TRACE(kCategory, 2, L"[dump] rule id counter %u, connection id counter %u",
             unsigned(server.ruleIdCounter.load()), unsigned(server.connectionIdCounter.load()));
  CONN_TRACE(kCategory, 2, L"[dump] statistics %u %u %u %u %u", server.statistics[0].load(),
             server.statistics[1].load(), server.statistics[2].load(), server.statistics[3].load(),
             server.statistics[4].load());
}

int32_t StateDumpRequest(const uint8_t* msg) {
  const uint32_t scope = ConnMsg_GetU32(msg + CONN_OFFSET_SEQUENCE);
  if (scope > 3) {
    CONN_TRACE(kCategory, 1, L"state dump scope %u is unknown", scope);
    return 0;
  }
  DumpDevices(scope);
  if (scope == 0 || scope == 1) DumpService();
  return 0;
}

}  // namespace

int32_t Connsvc_Service_RequestHandler(const ConnSocketPtr& socket, uint8_t* message, uint32_t size) {
  if (!socket || !message || size == 0) {
    CONN_TRACE(kCategory, 1, L"request without socket or message");
    return -4;
  }
  // A request shorter than its header has no sequence that an answer could carry.
  if (size < CONN_REQUEST_HEADER_SIZE) {
    CONN_TRACE(kCategory, 1, L"request of %u bytes dropped", size);
    return -4;
  }
  switch (ConnMsg_GetU32(message + CONN_OFFSET_TYPE)) {
    case CONN_TYPE_SERVICEMODE:
      return ServiceModeRequest(socket, message, size);
    case CONN_TYPE_VERSION:
      return VersionRequest(socket, message);
    case CONN_TYPE_DEVICELIST:
      return DeviceListRequest(socket, message);
    case CONN_TYPE_CONNECTIONOPEN:
      return ConnectionOpenRequest(socket, message, size);
    case CONN_TYPE_CONNECTIONCLOSE:
      return ConnectionCloseRequest(socket, message, size);
    case CONN_TYPE_STATEDUMP:
      return StateDumpRequest(message);
    default:
      return UnsupportedRequest(socket, message);
  }
}

int32_t Connsvc_Service_IndicationHandler(const ConnSocketPtr& socket, uint8_t* message, uint32_t size) {
  const uint32_t type = ConnMsg_GetU32(message + CONN_OFFSET_TYPE);
  if (type == CONN_TYPE_APPATTACH) {
    Connsvc_Service_AppAttachedIndHandler(socket, message, size);
  } else {
    CONN_TRACE(kCategory, 1, L"indication type %u from a client dropped", type);
  }
  return 0;
}

int32_t Connsvc_Service_AppAttachedIndHandler(const ConnSocketPtr& socket, uint8_t* message, uint32_t size) {
  if (size > CONN_SIZE_APPATTACH_FROM_CLIENT_MAX) {
    CONN_TRACE(kCategory, 1, L"APPATTACH of %u bytes dropped", size);
    return -4;
  }
  auto& list = Connsvc_USB_Devices();
  std::lock_guard<std::mutex> lock(list.lock);
  for (const auto& device : list.devices) {
    if (device->state != STRUCT_STATE_STABLE) {
      CONN_TRACE(kCategory, 2, L"APPATTACH skips device %u in state %u", device->deviceId,
                 device->state.load());
      continue;
    }
    uint8_t forward[CONN_SIZE_APPATTACH_TO_PHONE] = {};
    std::memcpy(forward, message, size);
    ConnMsg_PutU32(forward + CONN_OFFSET_SIZE, CONN_SIZE_APPATTACH_TO_PHONE);
    forward[271] = 0;
    std::memcpy(forward + 272, Connsvc_HostIdentity().hostId, 64);
    const char* tag = reinterpret_cast<const char*>(forward + 16);
    CONN_LOG(kCategory, 2, L"Received APPATTACH Ind for Remote Sending. socket : %p, AppTag : %hs",
             socket.get(), tag);
    bool started;
    {
      std::lock_guard<std::mutex> readsLock(device->readsLock);
      started = device->readsStarted != 0;
    }
    if (!started) {
      CONN_LOG(kCategory, 2, L"Device not active state drop APPATTACH. socket : %p, AppTag : %hs",
               socket.get(), tag);
    } else if (device->handle) {
      Connsvc_USB_SendMessage(device, forward, CONN_SIZE_APPATTACH_TO_PHONE);
    }
  }
  return 0;
}

void Connsvc_Service_SendInitialDeviceList(const ConnSocketPtr& socket) {
  auto& list = Connsvc_USB_Devices();
  std::lock_guard<std::mutex> lock(list.lock);
  for (const auto& device : list.devices) Connsvc_Service_NotificationDeviceArrival(device, socket);
  Connsvc_Service_NotificationDeviceArrival(nullptr, socket);
}

uint32_t Connsvc_Service_BuildDeviceIndication(uint8_t* buffer, uint32_t type,
                                               const _CONNSVC_USB_DEVICE* device) {
  const bool large = type == CONN_TYPE_DEVICEADD || type == CONN_TYPE_DEVICEATTACH;
  const uint32_t size = large ? CONN_SIZE_DEVICEADD_IND : CONN_SIZE_DEVICEREMOVE_IND;
  std::memset(buffer, 0, size);
  ConnMsg_WriteHeader(buffer, type, size, CONN_KIND_INDICATION);
  if (!device) return size;
  std::memcpy(buffer + 16, device->suid, 64);
  std::memcpy(buffer + 80, device->modelName, 64);
  std::memcpy(buffer + 144, device->serialNumber, 64);
  ConnMsg_PutU16(buffer + 208, device->vendorId);
  ConnMsg_PutU16(buffer + 210, device->productId);
  std::memcpy(buffer + 212, device->interfacePath, 256);
  ConnMsg_PutU32(buffer + 468, device->state == STRUCT_STATE_STABLE ? 1 : 0);
  ConnMsg_PutU32(buffer + 472, device->deviceId);
  if (type == CONN_TYPE_DEVICEADD) {
    ConnMsg_PutU32(buffer + 476, device->usbSpeed);
    ConnMsg_PutU32(buffer + 480, device->bulkInPacketSize);
    ConnMsg_PutU32(buffer + 484, device->bulkOutPacketSize);
  }
  return size;
}
