#include "pontisvc/service/Requests.h"

#include <cstring>
#include <functional>

#include "pontisvc/common/ConnLog.h"
#include "pontisvc/common/ConnMessage.h"
#include "pontisvc/common/ConnRecords.h"
#include "pontisvc/data/Forwarding.h"
#include "pontisvc/service/Config.h"
#include "pontisvc/usb/UsbChannel.h"

namespace {

using namespace conn;
constexpr uint32_t kCategory = CONNLOG_CATEGORY_SERVER;

constexpr uint32_t kProtocolTcp = 6;
constexpr uint32_t kProtocolUdp = 17;

const char* YesNo(bool v) { return v ? "true" : "false"; }

// Sends a built response; -2 when no buffer can be had.
template <typename Record>
int32_t Answer(_CONNSVC_SERVICE_CONNECTION& client, const Record& response,
               std::function<void()> written = {}) {
  ConnMessageBuffer buffer = Connsvc_Service_NewBuffer();
  if (!buffer) {
    CONN_TRACE(kCategory, 1, L"no buffer for a response");
    return kNoMemory;
  }
  const uint32_t size = ConnRecord_Write(buffer.get(), response);
  client.Send(std::move(buffer), size, std::move(written));
  return kSuccess;
}

// A response of the request's type and sequence that carries only its status.
int32_t AnswerStatus(_CONNSVC_SERVICE_CONNECTION& client, const uint8_t* request, uint32_t status,
                     std::function<void()> written = {}) {
  ConnResponseHeader response = {};
  ConnRecord_AnswerHeader(response, request, sizeof response, status);
  return Answer(client, response, std::move(written));
}

bool IsListed(const _CONNSVC_SERVICE_CONNECTION& client) {
  return client.Owner().FindClient(client.socket) != nullptr;
}

int32_t ServiceModeRequest(_CONNSVC_SERVICE_CONNECTION& client, const uint8_t* msg, uint32_t size) {
  if (!IsListed(client)) {
    CONN_TRACE(kCategory, 1, L"SERVICEMODE from a socket that is not a client");
    return kFailure;
  }
  uint32_t status = ConnMsg_StatusFromResult(kInvalidArgument);
  ConnServiceModeReq request;
  if (ConnRecord_Read(msg, size, request)) {
    const uint32_t mode = request.mode.get();
    if (mode == 1 || mode == 2) {
      client.serviceMode = mode;
      status = kStatusSuccess;
    } else {
      CONN_TRACE(kCategory, 1, L"service mode %u refused", mode);
    }
  }
  return AnswerStatus(client, msg, status);
}

int32_t VersionRequest(_CONNSVC_SERVICE_CONNECTION& client, const uint8_t* msg) {
  ConnVersionRsp response = {};
  ConnRecord_AnswerHeader(response.header, msg, sizeof response, kStatusSuccess);
  response.protocolVersion.set(2);
  response.reserved.set(0);
  std::memcpy(response.hostDescription, Connsvc_HostIdentity().hostDescription,
              sizeof response.hostDescription);
  return Answer(client, response);
}

int32_t DeviceListRequest(_CONNSVC_SERVICE_CONNECTION& client, const uint8_t* msg) {
  client.Owner().EnableNotices();
  // The device list follows once the response has gone, so that it comes after it.
  return AnswerStatus(client, msg, kStatusSuccess,
                      [&client] { Connsvc_Service_SendInitialDeviceList(client); });
}

int32_t UnsupportedRequest(_CONNSVC_SERVICE_CONNECTION& client, const uint8_t* msg) {
  CONN_TRACE(kCategory, 1, L"request type %u is not supported", ConnMsg_GetU32(msg + CONN_OFFSET_TYPE));
  return AnswerStatus(client, msg, kStatusUnknownType);
}

// The 36-byte answer to a client's CONNECTIONOPEN.
void AnswerOpen(const ServiceConnectionPtr& client, const std::vector<uint8_t>& request, int32_t result,
                uint32_t ruleId, uint32_t localPort, uint32_t clientPort) {
  ConnConnectionOpenRsp response = {};
  ConnRecord_AnswerHeader(response.header, request.data(), sizeof response, ConnMsg_StatusFromResult(result));
  response.serviceConnectionId.set(ruleId);
  response.localPort.set(localPort);
  response.clientPort.set(clientPort);
  Answer(*client, response);
}

void CloseRule(const UsbDevicePtr& device, uint32_t protocol, uint16_t id) {
  if (protocol == kProtocolTcp)
    Connsvc_Data_Tcp_ConfigClose(device, id);
  else
    Connsvc_Data_Udp_ConfigClose(device, id);
}

// The phone's answer to a CONNECTIONOPEN relayed for a client: the rule goes live, and the
// client hears its ports.
int32_t PhoneOpened(const UsbDevicePtr& device, const ConnConnectionOpenReq& request, uint16_t id,
                    const uint8_t* msg, uint32_t size, uint32_t& localPort, uint32_t& clientPort) {
  ConnConnectionOpenRsp answer;
  if (!ConnRecord_Read(msg, size, answer)) return kInvalidArgument;
  if (answer.header.status.get() != 0) return ConnMsg_ResultFromStatus(answer.header.status.get());
  if (request.param.protocol.get() == kProtocolTcp) {
    TcpRulePtr rule = Connsvc_Data_Tcp_ConfigFindById(device, id);
    if (!rule) return kNoSuchForwarding;
    if (rule->mode == CONN_RULE_LISTEN) {
      const int32_t result = Connsvc_Data_Tcp_Accept(rule);
      if (result != 0) return result;
    } else if (rule->mode == CONN_RULE_PHONE) {
      rule->localPort = answer.localPort.get();
    }
    localPort = rule->localPort;
    return kSuccess;
  }
  UdpRulePtr rule = Connsvc_Data_Udp_ConfigFindById(device, id);
  if (!rule) return kNoSuchForwarding;
  UdpConnectionPtr first;
  if (rule->mode != CONN_RULE_PHONE) {
    first = Connsvc_Data_Udp_ConnectionFind(rule, uint16_t(request.param.remotePort.get()));
    if (!first) return kNoSuchForwarding;
  }
  rule->localPort = rule->mode == CONN_RULE_PHONE ? answer.localPort.get() : first->port;
  rule->clientPort = rule->mode == CONN_RULE_BOTH ? answer.clientPort.get() : 0;
  localPort = rule->localPort;
  clientPort = rule->clientPort;
  return first ? Connsvc_Data_Udp_StartReceiving(first) : kSuccess;
}

int32_t OpenForwarding(_CONNSVC_SERVICE_CONNECTION& client, const UsbDevicePtr& device,
                       const ConnConnectionOpenReq& request, const uint8_t* msg, uint32_t size) {
  const ConnConnectionParam& param = request.param;
  const uint32_t protocol = param.protocol.get(), operation = param.operation.get();
  uint16_t id;
  if (protocol == kProtocolTcp) {
    if (Connsvc_Data_Tcp_ConfigConflicts(device, param)) return kRuleConflict;
    TcpRulePtr rule;
    const int32_t result = Connsvc_Data_Tcp_ConfigOpen(
        &param, operation == 2 ? CONN_RULE_LISTEN : CONN_RULE_PHONE, 0, device, rule);
    if (result != 0) return result;
    Connsvc_Data_Tcp_ConfigAdd(rule);
    id = uint16_t(rule->id);
  } else {
    if (Connsvc_Data_Udp_ConfigConflicts(device, param)) return kRuleConflict;
    static constexpr uint32_t kModes[] = {0, CONN_RULE_PHONE, CONN_RULE_LISTEN, CONN_RULE_BOTH};
    UdpRulePtr rule;
    int32_t result = Connsvc_Data_Udp_ConfigOpen(&param, kModes[operation], 0, device, rule);
    if (result != 0) return result;
    if (rule->mode != CONN_RULE_PHONE) {
      UdpConnectionPtr first;
      result = Connsvc_Data_Udp_ConnectionNew(device, rule, uint16_t(param.remotePort.get()), first);
      if (result != 0) return result;
      Connsvc_Data_Udp_ConnectionAdd(first);
    }
    Connsvc_Data_Udp_ConfigAdd(rule);
    id = uint16_t(rule->id);
  }
  Connsvc_Data_NoteClientOpened(device, protocol, param.remotePort.get());

  ConnConnectionOpenReq forward = request;
  uint8_t head[CONN_REQUEST_HEADER_SIZE];
  ConnMsg_WriteHeader(head, CONN_TYPE_CONNECTIONOPEN, sizeof forward, CONN_KIND_REQUEST);
  std::memcpy(&forward.header, head, sizeof head);
  forward.serviceConnectionId.set(id);
  uint8_t bytes[sizeof forward];
  ConnRecord_Write(bytes, forward);
  auto self = std::static_pointer_cast<_CONNSVC_SERVICE_CONNECTION>(client.shared_from_this());
  auto copy = std::make_shared<std::vector<uint8_t>>(msg, msg + size);
  // A rule whose opening failed goes again: nothing would ever use it.
  const int32_t sent = Connsvc_Data_SendWithCallback(
      device, bytes, sizeof bytes,
      [self, copy, device, request, id, protocol](const uint8_t* answer, uint32_t length) {
        uint32_t localPort = 0, clientPort = 0;
        const int32_t result = PhoneOpened(device, request, id, answer, length, localPort, clientPort);
        if (result != 0) CloseRule(device, protocol, id);
        AnswerOpen(self, *copy, result, result == 0 ? id : 0, localPort, clientPort);
      },
      [self, copy, device, id, protocol] {
        CloseRule(device, protocol, id);
        AnswerOpen(self, *copy, kTimeout, 0, 0, 0);
      });
  if (sent != 0) {
    CloseRule(device, protocol, id);
    return kNoMemory;
  }
  return kSuccess;
}

int32_t ConnectionOpenRequest(_CONNSVC_SERVICE_CONNECTION& client, uint8_t* msg, uint32_t size) {
  int32_t result = kSuccess;
  ConnConnectionOpenReq request;
  if (!ConnRecord_Read(msg, size, request)) {
    result = kInvalidArgument;
  } else if (!IsListed(client)) {
    result = kNoSuchForwarding;
  } else {
    const uint32_t protocol = request.param.protocol.get();
    const uint32_t operation = request.param.operation.get();
    if (protocol == kProtocolTcp) {
      if (operation != 1 && operation != 2) result = kUnsupported;
    } else if (protocol == kProtocolUdp) {
      if (operation < 1 || operation > 3) result = kUnsupported;
    } else {
      result = kUnsupported;
    }
    if (result == kSuccess) {
      request.deviceId[sizeof request.deviceId - 1] = 0;
      auto device = Connsvc_USB_FindDeviceBySuid(request.deviceId);
      result = device ? OpenForwarding(client, device, request, msg, size) : kNoSuchDevice;
    }
  }
  if (result >= 0) return result;
  CONN_TRACE(kCategory, 1, L"CONNECTIONOPEN refused: %d", result);
  ConnConnectionOpenRsp response = {};
  ConnRecord_AnswerHeader(response.header, msg, sizeof response, ConnMsg_StatusFromResult(result));
  Answer(client, response);
  return result;
}

int32_t ConnectionCloseRequest(_CONNSVC_SERVICE_CONNECTION& client, uint8_t* msg, uint32_t size) {
  int32_t result = kSuccess;
  ConnConnectionCloseReq request;
  UsbDevicePtr device;
  if (!ConnRecord_Read(msg, size, request)) {
    result = kInvalidArgument;
  } else if (!IsListed(client)) {
    result = kNoSuchForwarding;
  } else {
    request.deviceId[sizeof request.deviceId - 1] = 0;
    device = Connsvc_USB_FindDeviceBySuid(request.deviceId);
    const uint16_t id = uint16_t(request.serviceConnectionId.get());
    if (!device) {
      result = kNoSuchDevice;
    } else if (Connsvc_Data_Tcp_ConfigFindById(device, id)) {
      Connsvc_Data_Tcp_ConfigClose(device, id);
    } else if (Connsvc_Data_Udp_ConfigFindById(device, id)) {
      Connsvc_Data_Udp_ConfigClose(device, id);
    } else {
      result = kNoSuchForwarding;
    }
  }
  if (result == kSuccess) {
    ConnConnectionCloseReq forward = {};
    uint8_t head[CONN_REQUEST_HEADER_SIZE];
    ConnMsg_WriteHeader(head, CONN_TYPE_CONNECTIONCLOSE, sizeof forward, CONN_KIND_REQUEST);
    std::memcpy(&forward.header, head, sizeof head);
    std::memcpy(forward.deviceId, device->suid, sizeof forward.deviceId - 1);
    forward.serviceConnectionId.set(request.serviceConnectionId.get());
    uint8_t bytes[sizeof forward];
    ConnRecord_Write(bytes, forward);
    auto self = std::static_pointer_cast<_CONNSVC_SERVICE_CONNECTION>(client.shared_from_this());
    auto copy = std::make_shared<std::vector<uint8_t>>(msg, msg + size);
    // The phone's own status is not looked at: the local forwarding is closed either way.
    result = Connsvc_Data_SendWithCallback(
        device, bytes, sizeof bytes,
        [self, copy](const uint8_t*, uint32_t) { AnswerStatus(*self, copy->data(), kStatusSuccess); },
        [self, copy] { AnswerStatus(*self, copy->data(), kStatusTimeout); });
    if (result == kSuccess) return result;
    result = kNoMemory;
  }
  CONN_TRACE(kCategory, 1, L"CONNECTIONCLOSE refused: %d", result);
  AnswerStatus(client, msg, ConnMsg_StatusFromResult(result));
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
    CONN_TRACE(
        kCategory, 2,
        L"[dump]   keep-alive answered %hs, I/O seen %hs, activity %hs, rings %zu/%zu, in flight %d/%d, "
        L"pending requests %zu of 1000",
        YesNo(d->keepAliveAnswered), YesNo(d->ioSeen), YesNo(d->activity), d->sendRing.held,
        d->receiveRing.held, d->writesInFlight.load(), d->readsInFlight.load(), d->requests.items.size());
  }
  if (scope != 0 && scope != 2) return;
  for (const auto& d : list.devices) {
    std::lock_guard<std::mutex> tcpLock(d->tcpRulesLock);
    for (const auto& r : d->tcpRules) {
      std::lock_guard<std::mutex> lock(r->connectionsLock);
      CONN_TRACE(kCategory, 2,
                 L"[dump] TCP rule %u: mode %u, operation %u, family %u, remote port %u, local port %u, "
                 L"%zu of 100 connections",
                 r->id, r->mode, r->param.operation.get(), r->param.addressFamily.get(),
                 r->param.remotePort.get(), r->localPort.load(), r->connections.size());
      for (const auto& c : r->connections)
        CONN_TRACE(kCategory, 2,
                   L"[dump]   connection %u: state %u, phone %hs:%u, in flight %d, unwritten %d",
                   unsigned(c->id), c->state.load(), c->phoneSide.address, c->phoneSide.port,
                   c->inFlightBytes.load(), c->pendingWriteBytes.load());
    }
    std::lock_guard<std::mutex> udpLock(d->udpRulesLock);
    for (const auto& r : d->udpRules) {
      std::lock_guard<std::mutex> lock(r->connectionsLock);
      CONN_TRACE(kCategory, 2,
                 L"[dump] UDP rule %u: mode %u, remote port %u, local port %u, client port %u, %zu sockets",
                 r->id, r->mode, r->param.remotePort.get(), r->localPort.load(), r->clientPort.load(),
                 r->connections.size());
      for (const auto& c : r->connections)
        CONN_TRACE(kCategory, 2, L"[dump]   socket %u: port %u, local port %u, in flight %d", unsigned(c->id),
                   c->port, c->localPort, c->inFlightBytes.load());
    }
  }
}

void DumpService(const connsvc::Server& server) {
  const auto clients = server.Clients();
  size_t index = 0;
  for (const auto& c : clients)
    CONN_TRACE(kCategory, 2,
               L"[dump] client %zu: service mode %u, connection state %u, socket %p, %zu bytes unread",
               index++, c->serviceMode.load(), c->connectionState.load(), c->socket.get(), c->QueuedBytes());
  const auto& id = Connsvc_HostIdentity();
  CONN_TRACE(kCategory, 2, L"[dump] host id %hs, computer name %hs, host description %hs", id.hostId,
             id.computerName, id.hostDescription);
  CONN_TRACE(kCategory, 2, L"[dump] server state %u", server.State());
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
  CONN_TRACE(kCategory, 2, L"[dump] client idle time-out %u, client output limit %u, client limit %u",
             c.clientIdleTimeout, c.clientOutputLimit, c.clientLimit);
  size_t devices;
  {
    auto& list = Connsvc_USB_Devices();
    std::lock_guard<std::mutex> lock(list.lock);
    devices = list.devices.size();
  }
  CONN_TRACE(kCategory, 2, L"[dump] devices %zu of 20 reserved, clients %zu of 100 reserved", devices,
             clients.size());
  const auto endpoint = server.Endpoint();
  CONN_TRACE(kCategory, 2, L"[dump] acceptor %hs, endpoint %hs:%u", YesNo(server.IsListening()),
             endpoint.address().to_string().c_str(), unsigned(endpoint.port()));
  CONN_TRACE(kCategory, 2, L"[dump] rule id counter %u, connection id counter %u",
             unsigned(server.ruleIdCounter.load()), unsigned(server.connectionIdCounter.load()));
  CONN_TRACE(kCategory, 2, L"[dump] statistics %u %u %u %u %u", server.statistics[0].load(),
             server.statistics[1].load(), server.statistics[2].load(), server.statistics[3].load(),
             server.statistics[4].load());
}

int32_t StateDumpRequest(const _CONNSVC_SERVICE_CONNECTION& client, const uint8_t* msg, uint32_t size) {
  ConnStateDumpReq request;
  if (!ConnRecord_Read(msg, size, request)) return kInvalidArgument;
  const uint32_t scope = request.scope.get();
  if (scope > 3) {
    CONN_TRACE(kCategory, 1, L"state dump scope %u is unknown", scope);
    return kSuccess;
  }
  DumpDevices(scope);
  if (scope == 0 || scope == 1) DumpService(client.Owner());
  return kSuccess;
}

}  // namespace

int32_t Connsvc_Service_RequestHandler(_CONNSVC_SERVICE_CONNECTION& client, uint8_t* message, uint32_t size) {
  if (!message || size == 0) {
    CONN_TRACE(kCategory, 1, L"request without message");
    return kInvalidArgument;
  }
  // A request shorter than its header has no sequence that an answer could carry.
  if (size < CONN_REQUEST_HEADER_SIZE) {
    CONN_TRACE(kCategory, 1, L"request of %u bytes dropped", size);
    return kInvalidArgument;
  }
  switch (ConnMsg_GetU32(message + CONN_OFFSET_TYPE)) {
    case CONN_TYPE_SERVICEMODE:
      return ServiceModeRequest(client, message, size);
    case CONN_TYPE_VERSION:
      return VersionRequest(client, message);
    case CONN_TYPE_DEVICELIST:
      return DeviceListRequest(client, message);
    case CONN_TYPE_CONNECTIONOPEN:
      return ConnectionOpenRequest(client, message, size);
    case CONN_TYPE_CONNECTIONCLOSE:
      return ConnectionCloseRequest(client, message, size);
    case CONN_TYPE_STATEDUMP:
      return StateDumpRequest(client, message, size);
    default:
      return UnsupportedRequest(client, message);
  }
}

int32_t Connsvc_Service_IndicationHandler(_CONNSVC_SERVICE_CONNECTION& client, uint8_t* message,
                                          uint32_t size) {
  const uint32_t type = ConnMsg_GetU32(message + CONN_OFFSET_TYPE);
  if (type == CONN_TYPE_APPATTACH) {
    Connsvc_Service_AppAttachedIndHandler(client, message, size);
  } else {
    CONN_TRACE(kCategory, 1, L"indication type %u from a client dropped", type);
  }
  return kSuccess;
}

int32_t Connsvc_Service_AppAttachedIndHandler(const _CONNSVC_SERVICE_CONNECTION& client, uint8_t* message,
                                              uint32_t size) {
  if (size > CONN_SIZE_APPATTACH_FROM_CLIENT_MAX) {
    CONN_TRACE(kCategory, 1, L"APPATTACH of %u bytes dropped", size);
    return kInvalidArgument;
  }
  // The client's whole message (as many bytes as it sent), then the size, the tag cut to 255
  // characters and the host id; magic, type and kind stay as the client sent them.
  ConnAppAttachToPhone forward = {};
  std::memcpy(&forward, message, size);
  forward.header.size.set(CONN_SIZE_APPATTACH_TO_PHONE);
  forward.appTag[sizeof forward.appTag - 1] = 0;
  std::memcpy(forward.hostId, Connsvc_HostIdentity().hostId, sizeof forward.hostId);
  uint8_t bytes[CONN_SIZE_APPATTACH_TO_PHONE];
  ConnRecord_Write(bytes, forward);

  auto& list = Connsvc_USB_Devices();
  std::lock_guard<std::mutex> lock(list.lock);
  for (const auto& device : list.devices) {
    if (device->state != STRUCT_STATE_STABLE) {
      CONN_TRACE(kCategory, 2, L"APPATTACH skips device %u in state %u", device->deviceId,
                 device->state.load());
      continue;
    }
    CONN_LOG(kCategory, 2, L"Received APPATTACH Ind for Remote Sending. socket : %p, AppTag : %hs",
             client.socket.get(), forward.appTag);
    bool started;
    {
      std::lock_guard<std::mutex> readsLock(device->readsLock);
      started = device->readsStarted != 0;
    }
    if (!started) {
      CONN_LOG(kCategory, 2, L"Device not active state drop APPATTACH. socket : %p, AppTag : %hs",
               client.socket.get(), forward.appTag);
    } else if (device->handle) {
      Connsvc_USB_SendMessage(device, bytes, CONN_SIZE_APPATTACH_TO_PHONE);
    }
  }
  return kSuccess;
}

void Connsvc_Service_SendInitialDeviceList(const _CONNSVC_SERVICE_CONNECTION& client) {
  auto& list = Connsvc_USB_Devices();
  std::lock_guard<std::mutex> lock(list.lock);
  for (const auto& device : list.devices) client.Owner().NotifyArrival(device, client.socket);
  client.Owner().NotifyArrival(nullptr, client.socket);
}

void ConnsvcRequests::OnMessage(_CONNSVC_SERVICE_CONNECTION& client, uint8_t* message, uint32_t size) {
  const uint32_t kind = ConnMsg_GetU32(message + CONN_OFFSET_KIND);
  const uint32_t type = ConnMsg_GetU32(message + CONN_OFFSET_TYPE);
  switch (kind) {
    case CONN_KIND_REQUEST: {
      const int32_t result = Connsvc_Service_RequestHandler(client, message, size);
      CONN_TRACE(kCategory, 2, L"request type %u handled: %d", type, result);
      break;
    }
    case CONN_KIND_RESPONSE:
      CONN_TRACE(kCategory, 2, L"response type %u from a client dropped", type);
      break;
    case CONN_KIND_INDICATION:
      Connsvc_Service_IndicationHandler(client, message, size);
      break;
    default:
      CONN_TRACE(kCategory, 1, L"message of unknown kind %u dropped", kind);
      break;
  }
}
