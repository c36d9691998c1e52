// What the forwarding shares between TCP and UDP: the phone-link handlers of the phone's data
// and rule requests, the data acknowledgement, requests whose answers run a callback before
// their deadline, and the record of the ports that library clients opened.
#include <boost/asio/io_context.hpp>
#include <cstring>
#include <new>

#include "platform/sync/Clock.h"
#include "pontisvc/common/ConnLog.h"
#include "pontisvc/common/ConnMessage.h"
#include "pontisvc/data/Forwarding.h"
#include "pontisvc/service/Config.h"
#include "pontisvc/service/LibraryServer.h"
#include "pontisvc/usb/PhoneLink.h"
#include "pontisvc/usb/PhoneRecords.h"
#include "pontisvc/usb/UsbChannel.h"

namespace {

using namespace conn;
constexpr uint32_t kCategory = CONNLOG_CATEGORY_SERVER;

// A DATA message whose header says what its size says: a 56-byte header and the payload, no
// larger than the device's maximum message.
bool WellFormedData(const UsbDevicePtr& device, const uint8_t* msg, uint32_t size) {
  if (size < PHONE_SIZE_DATA_HEADER || size > device->link[LINK_MAX_MESSAGE_SIZE]) return false;
  PhoneDataHeader h;
  ConnRecord_Read(msg, size, h);
  return h.headerLength.get() == PHONE_SIZE_DATA_HEADER &&
         uint64_t(PHONE_SIZE_DATA_HEADER) + h.payloadLength.get() == size;
}

int32_t DataRequest(const UsbDevicePtr& device, uint8_t* msg, uint32_t size) {
  int32_t result = kInvalidArgument;
  if (WellFormedData(device, msg, size)) {
    Message copy(new (std::nothrow) std::vector<uint8_t>(msg, msg + size));
    if (!copy) return kNoMemory;
    const uint32_t protocol = ConnMsg_GetU32(msg + 20);
    if (protocol == CONN_PROTOCOL_TCP)
      result = Connsvc_Data_Tcp_Deliver(device, copy);
    else if (protocol == CONN_PROTOCOL_UDP)
      result = Connsvc_Data_Udp_Deliver(device, copy);
    else
      CONN_TRACE(kCategory, 1, L"DATA of protocol %u dropped", protocol);
  } else {
    CONN_TRACE(kCategory, 1, L"DATA of %u bytes with a header that does not fit it dropped", size);
  }
  if (result != 0) Connsvc_Data_Acknowledge(device, msg, kStatusCode20);
  return result;
}

int32_t TcpConnectRequest(const UsbDevicePtr& device, uint8_t* msg, uint32_t size) {
  return Connsvc_Data_Tcp_PhoneConnect(device, msg, size);
}

int32_t TcpDisconnectRequest(const UsbDevicePtr& device, uint8_t* msg, uint32_t size) {
  return Connsvc_Data_Tcp_PhoneDisconnect(device, msg, size);
}

// The phone asks for a rule of its own, for a port that a library client opened.
int32_t PhoneOpenRule(const UsbDevicePtr& device, const ConnConnectionOpenReq& request, uint32_t& localPort,
                      uint32_t& clientPort) {
  const ConnConnectionParam& param = request.param;
  const uint32_t protocol = param.protocol.get(), operation = param.operation.get();
  const uint16_t id = uint16_t(request.serviceConnectionId.get());
  if (!Connsvc_Data_ClientOpened(device, protocol, param.remotePort.get())) {
    CONN_LOG(kCategory, 1, L"Rule for port %u of protocol %u that no client opened refused",
             param.remotePort.get(), protocol);
    return kUnsupported;
  }
  if (protocol == CONN_PROTOCOL_TCP && (operation == 1 || operation == 2)) {
    TcpRulePtr rule;
    const int32_t result = Connsvc_Data_Tcp_ConfigOpen(
        &param, operation == 1 ? CONN_RULE_LISTEN : CONN_RULE_PHONE, id, device, rule);
    if (result != 0) return result;
    Connsvc_Data_Tcp_ConfigAdd(rule);
    if (rule->mode == CONN_RULE_LISTEN) Connsvc_Data_Tcp_Accept(rule);
    localPort = rule->localPort;
    return kSuccess;
  }
  if (protocol == CONN_PROTOCOL_UDP && operation >= 1 && operation <= 3) {
    static constexpr uint32_t kModes[] = {0, CONN_RULE_LISTEN, CONN_RULE_PHONE, CONN_RULE_BOTH};
    UdpRulePtr rule;
    int32_t result = Connsvc_Data_Udp_ConfigOpen(&param, kModes[operation], id, device, rule);
    if (result != 0) return result;
    Connsvc_Data_Udp_ConfigAdd(rule);
    if (rule->mode != CONN_RULE_PHONE) {
      const uint16_t port =
          uint16_t(rule->mode == CONN_RULE_LISTEN ? param.remotePort.get() : param.clientPort.get());
      UdpConnectionPtr first;
      result = Connsvc_Data_Udp_ConnectionOpen(rule, port, first);
      if (result != 0) return result;
      if (rule->mode == CONN_RULE_BOTH) rule->clientPort = first->port;
    }
    localPort = rule->localPort;
    clientPort = rule->clientPort;
    return kSuccess;
  }
  return kUnsupported;
}

int32_t ConnectionOpenRequest(const UsbDevicePtr& device, uint8_t* msg, uint32_t size) {
  ConnConnectionOpenReq request;
  ConnConnectionOpenRsp answer = {};
  uint32_t localPort = 0, clientPort = 0;
  const int32_t result = ConnRecord_Read(msg, size, request)
                             ? PhoneOpenRule(device, request, localPort, clientPort)
                             : kInvalidArgument;
  ConnRecord_AnswerHeader(answer.header, msg, sizeof answer, ConnMsg_StatusFromResult(result));
  answer.serviceConnectionId.set(ConnMsg_GetU32(msg + 20));
  answer.localPort.set(localPort);
  answer.clientPort.set(clientPort);
  uint8_t bytes[sizeof answer];
  ConnRecord_Write(bytes, answer);
  return Connsvc_USB_SendMessage(device, bytes, sizeof bytes);
}

int32_t ConnectionCloseRequest(const UsbDevicePtr& device, uint8_t* msg, uint32_t size) {
  ConnConnectionCloseReq request;
  bool found = false;
  if (ConnRecord_Read(msg, size, request)) {
    const uint16_t id = uint16_t(request.serviceConnectionId.get());
    if (Connsvc_Data_Tcp_ConfigFindById(device, id)) {
      Connsvc_Data_Tcp_ConfigClose(device, id);
      found = true;
    } else if (Connsvc_Data_Udp_ConfigFindById(device, id)) {
      Connsvc_Data_Udp_ConfigClose(device, id);
      found = true;
    }
  }
  return Connsvc_USB_AnswerStatus(device, msg, found ? 0 : ConnMsg_StatusFromResult(kNoSuchForwarding));
}

}  // namespace

boost::asio::io_context& Connsvc_Data_IoContext() { return Connsvc_Service_IoContext(); }

void Connsvc_Data_Register() {
  Connsvc_USB_SetRequestHandler(CONN_TYPE_TCPCONNECT, TcpConnectRequest);
  Connsvc_USB_SetRequestHandler(CONN_TYPE_TCPDISCONNECT, TcpDisconnectRequest);
  Connsvc_USB_SetRequestHandler(CONN_TYPE_DATA, DataRequest);
  Connsvc_USB_SetRequestHandler(CONN_TYPE_CONNECTIONOPEN, ConnectionOpenRequest);
  Connsvc_USB_SetRequestHandler(CONN_TYPE_CONNECTIONCLOSE, ConnectionCloseRequest);
}

int32_t Connsvc_Data_Acknowledge(const UsbDevicePtr& device, const uint8_t* dataMessage, uint32_t status) {
  PhoneDataRsp ack = {};
  ConnRecord_AnswerHeader(ack.header, dataMessage, sizeof ack, status);
  ack.acknowledged.set(ConnMsg_GetU32(dataMessage + CONN_OFFSET_SIZE));
  uint8_t bytes[sizeof ack];
  ConnRecord_Write(bytes, ack);
  return Connsvc_USB_SendMessage(device, bytes, sizeof bytes);
}

int32_t Connsvc_Data_SendWithCallback(const UsbDevicePtr& device, const uint8_t* message, uint32_t size,
                                      std::function<void(const uint8_t*, uint32_t)> callback,
                                      std::function<void()> expired) {
  RequestItemPtr item = RequestItem_New(&device->requests, ConnMsg_GetU32(message + CONN_OFFSET_SEQUENCE));
  if (!item) return kNoMemory;
  RequestItem_SetCallback(item, std::move(callback));
  RequestItem_SetDeadline(item, win::DefaultClock().TickMs() + Connsvc_USB_RequestTimeout(),
                          std::move(expired));
  if (Connsvc_USB_SendMessage(device, message, size) != 0) {
    RequestItem_Claim(item);
    RequestItem_Remove(item, &device->requests);
    return kFailure;
  }
  return kSuccess;
}

bool Connsvc_Data_ClientOpened(const UsbDevicePtr& device, uint32_t protocol, uint32_t remotePort) {
  std::lock_guard<std::mutex> lock(device->clientOpenedLock);
  return device->clientOpened.count({protocol, remotePort}) != 0;
}

void Connsvc_Data_NoteClientOpened(const UsbDevicePtr& device, uint32_t protocol, uint32_t remotePort) {
  std::lock_guard<std::mutex> lock(device->clientOpenedLock);
  device->clientOpened.insert({protocol, remotePort});
}
