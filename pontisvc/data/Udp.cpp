// UDP connections of the forwarding: each one bound UDP socket of the data address; datagrams
// from local programs go to the phone as DATA messages, the phone's DATA messages go out as
// one datagram each, to the ports that the rule allows.
#include <algorithm>
#include <boost/asio/dispatch.hpp>
#include <cstring>
#include <new>

#include "pontisvc/common/ConnLog.h"
#include "pontisvc/common/ConnMessage.h"
#include "pontisvc/data/Forwarding.h"
#include "pontisvc/service/Config.h"
#include "pontisvc/service/LibraryServer.h"
#include "pontisvc/usb/PhoneRecords.h"
#include "pontisvc/usb/UsbChannel.h"

namespace asio = boost::asio;
using asio::ip::udp;

namespace {

using namespace conn;
constexpr uint32_t kCategory = CONNLOG_CATEGORY_SERVER;
constexpr uint32_t kHeader = PHONE_SIZE_DATA_HEADER;
constexpr int kSocketBuffer = 1048576;

using Buffer = std::shared_ptr<uint8_t[]>;
using U = _CONNSVC_DATA_UDP_CONNECTION;

template <typename F>
void OnIo(F f) {
  asio::dispatch(Connsvc_Data_IoContext(), std::move(f));
}

void Receive(const UdpConnectionPtr& c, Buffer buffer);

void OnReceive(const UdpConnectionPtr& c, const std::shared_ptr<udp::endpoint>& sender, Buffer buffer,
               const boost::system::error_code& error, size_t n) {
  if (error && error != asio::error::connection_refused) {
    CONN_TRACE(kCategory, error == asio::error::eof ? 2 : 1, L"UDP socket %u: receive ended: %S", c->port,
               error.message().c_str());
    return;
  }
  // A refused earlier datagram is reported on the next receive; the socket goes on.
  if (!error && n > 0) {
    const auto& rule = *c->rule;
    {
      std::lock_guard<std::mutex> lock(c->rule->connectionsLock);
      c->rule->heardFrom.insert(sender->port());
    }
    PhoneDataHeader h = {};
    uint8_t head[CONN_REQUEST_HEADER_SIZE];
    ConnMsg_WriteHeader(head, CONN_TYPE_DATA, uint32_t(kHeader + n), CONN_KIND_REQUEST);
    std::memcpy(&h, head, sizeof head);
    h.protocol.set(rule.param.protocol.get());
    h.ruleId.set(rule.id);
    h.addressFamily.set(rule.param.addressFamily.get());
    h.sender.set(c->port);
    h.receiver.set(sender->port());
    h.remotePort.set(rule.param.remotePort.get());
    h.localPort.set(rule.localPort);
    h.headerLength.set(kHeader);
    h.payloadLength.set(uint32_t(n));
    ConnRecord_Write(buffer.get(), h);
    const int32_t size = int32_t(kHeader + n);
    c->inFlightBytes += size;
    c->device->activity = 1;
    const int32_t sent = Connsvc_Data_SendWithCallback(
        c->device, buffer.get(), uint32_t(size),
        [c](const uint8_t* msg, uint32_t length) {
          PhoneDataRsp ack;
          if (!ConnRecord_Read(msg, length, ack)) return;
          c->inFlightBytes -= int32_t(ack.acknowledged.get());
          if (c->readPaused && c->inFlightBytes <= int32_t(c->device->link[LINK_UDP_RESUME])) {
            Buffer fresh(new (std::nothrow) uint8_t[c->device->link[LINK_MAX_MESSAGE_SIZE]]);
            if (!fresh) return;
            c->readPaused = 0;
            Receive(c, std::move(fresh));
          }
        },
        // A datagram may be lost: only its count in flight goes.
        [c, size] { c->inFlightBytes -= size; });
    if (sent != 0) c->inFlightBytes -= size;
  }
  const int32_t window =
      int32_t(c->device->link[LINK_UDP_PAUSE]) - int32_t(c->device->link[LINK_MAX_MESSAGE_SIZE]);
  if (c->inFlightBytes > window) {
    c->readPaused = 1;
    if (c->inFlightBytes <= int32_t(c->device->link[LINK_UDP_RESUME]) && c->readPaused.exchange(0))
      Receive(c, std::move(buffer));
    return;
  }
  Receive(c, std::move(buffer));
}

void Receive(const UdpConnectionPtr& c, Buffer buffer) {
  OnIo([c, buffer = std::move(buffer)]() mutable {
    if (!c->socket->is_open()) return;
    const size_t size = c->device->link[LINK_MAX_MESSAGE_SIZE];
    auto sender = std::make_shared<udp::endpoint>();
    c->socket->async_receive_from(asio::buffer(buffer.get() + kHeader, size - kHeader), *sender,
                                  [c, sender, buffer](const boost::system::error_code& e, size_t n) {
                                    OnReceive(c, sender, buffer, e, n);
                                  });
  });
}

void Send(const UdpConnectionPtr& c, const Message& msg);

void SendNext(const UdpConnectionPtr& c) {
  Message next;
  {
    std::lock_guard<std::mutex> lock(c->sendQueueLock);
    if (c->sendQueue.empty()) {
      c->sending = 0;
      return;
    }
    next = c->sendQueue.front();
    c->sendQueue.pop_front();
  }
  Send(c, next);
}

void Send(const UdpConnectionPtr& c, const Message& msg) {
  OnIo([c, msg] {
    if (!c->socket->is_open()) return;
    const uint32_t offset = ConnMsg_GetU32(msg->data() + 48);
    const uint32_t length = ConnMsg_GetU32(msg->data() + 52);
    const udp::endpoint to(c->endpoint->address(), uint16_t(ConnMsg_GetU32(msg->data() + 32)));
    c->pendingSendBytes += int32_t(length);
    c->socket->async_send_to(asio::buffer(msg->data() + offset, length), to,
                             [c, msg](const boost::system::error_code& e, size_t n) {
                               c->pendingSendBytes -= int32_t(n);
                               const uint32_t status = !e ? 0 : e == asio::error::eof ? 9 : 1;
                               Connsvc_Data_Acknowledge(c->device, msg->data(), status);
                               SendNext(c);
                             });
  });
}

UdpConnectionPtr FindByPort(const UsbDevicePtr& device, uint16_t port) {
  std::lock_guard<std::mutex> lock(device->udpRulesLock);
  for (const auto& rule : device->udpRules) {
    UdpConnectionPtr c = Connsvc_Data_Udp_ConnectionFind(rule, port);
    if (c && rule->param.remotePort.get() == c->port) return c;
  }
  return nullptr;
}

}  // namespace

int32_t Connsvc_Data_Udp_ConnectionNew(const UsbDevicePtr& device, const UdpRulePtr& rule, uint16_t port,
                                       UdpConnectionPtr& out) {
  if (!device || !rule) return kInvalidArgument;
  UdpConnectionPtr c(new (std::nothrow) U);
  if (!c) return kNoMemory;
  c->id = Connsvc_Data_NextConnectionId();
  c->rule = rule;
  c->device = device;
  const auto& config = Connsvc_Config();
  std::strncpy(c->address, config.dataAddress.c_str(), sizeof c->address - 1);
  const bool anyPort = rule->mode != CONN_RULE_LISTEN && rule->mode != CONN_RULE_BOTH;
  boost::system::error_code e;
  const auto address = asio::ip::make_address(config.dataAddress, e);
  if (e) return kNoMemory;
  c->endpoint = std::make_shared<udp::endpoint>(address, anyPort ? 0 : port);
  c->socket = std::make_shared<udp::socket>(Connsvc_Data_IoContext());
  // No address reuse: another program's socket on the port must not share its datagrams.
  if (c->socket->open(c->endpoint->protocol(), e)) return kSocketFailed;
  if (c->socket->set_option(asio::socket_base::send_buffer_size(kSocketBuffer), e) ||
      c->socket->set_option(asio::socket_base::receive_buffer_size(kSocketBuffer), e))
    CONN_TRACE(kCategory, 1, L"UDP socket buffers: %S", e.message().c_str());
  if (c->socket->bind(*c->endpoint, e)) {
    CONN_TRACE(kCategory, 1, L"UDP bind %hs:%u: %d", c->address, unsigned(port), e.value());
    return kSocketFailed;
  }
  c->port = port;
  if (anyPort) c->localPort = c->socket->local_endpoint(e).port();
  out = c;
  return kSuccess;
}

void Connsvc_Data_Udp_ConnectionAdd(const UdpConnectionPtr& c) {
  if (!c) return;
  std::lock_guard<std::mutex> lock(c->rule->connectionsLock);
  c->rule->connections.push_back(c);
}

UdpConnectionPtr Connsvc_Data_Udp_ConnectionFind(const UdpRulePtr& rule, uint16_t port) {
  if (!rule || port == 0) return nullptr;
  std::lock_guard<std::mutex> lock(rule->connectionsLock);
  for (const auto& c : rule->connections)
    if (c->port == port) return c;
  return nullptr;
}

int32_t Connsvc_Data_Udp_StartReceiving(const UdpConnectionPtr& c) {
  Buffer buffer(new (std::nothrow) uint8_t[c->device->link[LINK_MAX_MESSAGE_SIZE]]);
  if (!buffer) return kNoMemory;
  c->state = 3;
  Receive(c, std::move(buffer));
  return kSuccess;
}

int32_t Connsvc_Data_Udp_ConnectionOpen(const UdpRulePtr& rule, uint16_t port, UdpConnectionPtr& out) {
  const int32_t result = Connsvc_Data_Udp_ConnectionNew(rule->device, rule, port, out);
  if (result != 0) return result;
  Connsvc_Data_Udp_ConnectionAdd(out);
  return Connsvc_Data_Udp_StartReceiving(out);
}

void Connsvc_Data_Udp_ConnectionRelease(const UdpConnectionPtr& c) {
  OnIo([c] {
    boost::system::error_code ignored;
    c->socket->close(ignored);
  });
}

int32_t Connsvc_Data_Udp_Deliver(const UsbDevicePtr& device, const Message& msg) {
  UdpRulePtr rule = Connsvc_Data_Udp_ConfigFindById(device, uint16_t(ConnMsg_GetU32(msg->data() + 24)));
  if (!rule) return kInvalidArgument;
  const uint16_t port = uint16_t(ConnMsg_GetU32(msg->data() + 36));
  const uint16_t to = uint16_t(ConnMsg_GetU32(msg->data() + 32));
  {
    std::lock_guard<std::mutex> lock(rule->connectionsLock);
    // The phone reaches the rule's own port and the programs that wrote to it, no other.
    if (to != rule->param.remotePort.get() && !rule->heardFrom.count(to)) {
      CONN_TRACE(kCategory, 1, L"UDP rule %u: datagram to port %u dropped", rule->id, unsigned(to));
      return kInvalidArgument;
    }
  }
  UdpConnectionPtr c = FindByPort(device, port);
  if (!c) c = Connsvc_Data_Udp_ConnectionFind(rule, port);
  if (!c) {
    size_t count;
    {
      std::lock_guard<std::mutex> lock(rule->connectionsLock);
      count = rule->connections.size();
    }
    if (count >= CONN_UDP_SOCKETS_PER_RULE || Connsvc_Data_Udp_ConnectionOpen(rule, port, c) != 0)
      return kInvalidArgument;
  }
  if (auto* server = Connsvc_Service_Server()) server->statistics[2] += 1;
  {
    std::lock_guard<std::mutex> lock(c->sendQueueLock);
    if (c->sending) {
      c->sendQueue.push_back(msg);
      return kSuccess;
    }
    c->sending = 1;
  }
  Send(c, msg);
  return kSuccess;
}
