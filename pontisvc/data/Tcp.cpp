// TCP connections of the forwarding: accepted on a rule's listening socket and announced to
// the phone, or connected locally because the phone opened them; the relay both ways as DATA
// messages with flow control, and the two ways a connection ends.
#include <algorithm>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/write.hpp>
#include <cstring>
#include <new>

#include "pontisvc/common/ConnLog.h"
#include "pontisvc/common/ConnMessage.h"
#include "pontisvc/data/Forwarding.h"
#include "pontisvc/service/Config.h"
#include "pontisvc/service/PeerUser.h"
#include "pontisvc/usb/PhoneLink.h"
#include "pontisvc/usb/PhoneRecords.h"
#include "pontisvc/usb/UsbChannel.h"

namespace asio = boost::asio;
using asio::ip::tcp;

namespace {

using namespace conn;
constexpr uint32_t kCategory = CONNLOG_CATEGORY_SERVER;
constexpr uint32_t kHeader = PHONE_SIZE_DATA_HEADER;

using Buffer = std::shared_ptr<uint8_t[]>;
using C = _CONNSVC_DATA_TCP_CONNECTION;

template <typename F>
void OnIo(F f) {
  asio::dispatch(Connsvc_Data_IoContext(), std::move(f));
}

void CopyText(char (&out)[16], const char* in) {
  std::memset(out, 0, sizeof out);
  std::strncpy(out, in, 15);
}

int32_t ConnectionNew(const UsbDevicePtr& device, const TcpRulePtr& rule, TcpConnectionPtr& out) {
  if (!device || !rule) return kInvalidArgument;
  TcpConnectionPtr c(new (std::nothrow) C);
  if (!c) return kNoMemory;
  c->id = Connsvc_Data_NextConnectionId();
  c->rule = rule;
  c->device = device;
  const auto& config = Connsvc_Config();
  CopyText(c->pcSide.address, config.dataAddress.c_str());
  c->pcSide.port = c->id;
  boost::system::error_code e;
  const auto address = asio::ip::make_address(config.dataAddress, e);
  if (e) return kNoMemory;
  c->endpoint = std::make_shared<tcp::endpoint>(address, uint16_t(rule->param.remotePort.get()));
  c->socket = std::make_shared<tcp::socket>(Connsvc_Data_IoContext());
  out = c;
  return kSuccess;
}

void ConnectionAdd(const TcpConnectionPtr& c) {
  std::lock_guard<std::mutex> lock(c->rule->connectionsLock);
  c->rule->connections.push_back(c);
}

// The caller holds the rule's connectionsLock.
void ConnectionRemove(const TcpConnectionPtr& c) {
  auto& list = c->rule->connections;
  auto it = std::find(list.begin(), list.end(), c);
  if (it != list.end()) list.erase(it);
}

TcpConnectionPtr FindById(const TcpRulePtr& rule, uint16_t id) {
  if (!rule || id == 0) return nullptr;
  std::lock_guard<std::mutex> lock(rule->connectionsLock);
  for (const auto& c : rule->connections)
    if (c->id == id) return c;
  return nullptr;
}

void ResumeAccepting(const TcpRulePtr& rule) {
  size_t count;
  {
    std::lock_guard<std::mutex> lock(rule->connectionsLock);
    count = rule->connections.size();
  }
  if (rule->mode == CONN_RULE_LISTEN && rule->acceptPaused && count < Connsvc_Config().forwardingLimit) {
    rule->acceptPaused = 0;
    if (Connsvc_Data_Tcp_Accept(rule) < 0)
      CONN_TRACE(kCategory, 1, L"TCP rule %u: accepting not resumed", rule->id);
  }
}

void Receive(const TcpConnectionPtr& c, Buffer buffer);

// Sends the local socket's bytes in the buffer (after the room for the header) to the phone.
void SendData(const TcpConnectionPtr& c, const Buffer& buffer, size_t n) {
  PhoneDataHeader h = {};
  uint8_t head[CONN_REQUEST_HEADER_SIZE];
  ConnMsg_WriteHeader(head, CONN_TYPE_DATA, uint32_t(kHeader + n), CONN_KIND_REQUEST);
  std::memcpy(&h, head, sizeof head);
  const auto& rule = *c->rule;
  h.protocol.set(rule.param.protocol.get());
  h.ruleId.set(rule.id);
  h.addressFamily.set(rule.param.addressFamily.get());
  h.sender.set(c->id);
  h.receiver.set(c->phoneSide.port);
  h.remotePort.set(rule.param.remotePort.get());
  h.localPort.set(rule.localPort);
  h.headerLength.set(kHeader);
  h.payloadLength.set(uint32_t(n));
  ConnRecord_Write(buffer.get(), h);
  const int32_t size = int32_t(kHeader + n);
  c->inFlightBytes += size;
  c->device->activity = 1;
  std::weak_ptr<C> weak = c;
  const int32_t sent = Connsvc_Data_SendWithCallback(
      c->device, buffer.get(), uint32_t(size),
      [c](const uint8_t* msg, uint32_t length) {
        PhoneDataRsp ack;
        if (!ConnRecord_Read(msg, length, ack)) return;
        if (ack.header.status.get() != 0)
          CONN_TRACE(kCategory, 1, L"DATA status %u", ack.header.status.get());
        c->inFlightBytes -= int32_t(ack.acknowledged.get());
        if (c->state != C::StateRelaying) return;
        if (c->readPaused && c->inFlightBytes <= int32_t(c->device->link[LINK_TCP_RESUME])) {
          Buffer fresh(new (std::nothrow) uint8_t[c->device->link[LINK_MAX_MESSAGE_SIZE]]);
          if (!fresh) return;
          c->readPaused = 0;
          Receive(c, std::move(fresh));
        }
      },
      // No acknowledgement: what the phone got is unknown, so the connection cannot go on.
      [weak] {
        if (auto c = weak.lock()) {
          CONN_LOG(kCategory, 1, L"connection %u: DATA unacknowledged, closed", unsigned(c->id));
          {
            std::lock_guard<std::mutex> lock(c->rule->connectionsLock);
            ConnectionRemove(c);
          }
          c->state = C::StateClosing;
          Connsvc_Data_Tcp_ConnectionRelease(c);
        }
      });
  if (sent != 0) c->inFlightBytes -= size;
}

void OnReceive(const TcpConnectionPtr& c, Buffer buffer, const boost::system::error_code& error, size_t n);

void Receive(const TcpConnectionPtr& c, Buffer buffer) {
  OnIo([c, buffer = std::move(buffer)]() mutable {
    if (!c->socket->is_open() || c->state == C::StateClosing) return;
    const size_t size = c->device->link[LINK_MAX_MESSAGE_SIZE];
    uint8_t* room = buffer.get() + kHeader;
    c->socket->async_read_some(
        asio::buffer(room, size - kHeader),
        [c, buffer](const boost::system::error_code& e, size_t n) { OnReceive(c, buffer, e, n); });
  });
}

void DisconnectRequest(const TcpConnectionPtr& c) {
  {
    std::lock_guard<std::mutex> lock(c->rule->connectionsLock);
    ConnectionRemove(c);
  }
  PhoneTcpDisconnectReq request = {};
  uint8_t head[CONN_REQUEST_HEADER_SIZE];
  ConnMsg_WriteHeader(head, CONN_TYPE_TCPDISCONNECT, sizeof request, CONN_KIND_REQUEST);
  std::memcpy(&request, head, sizeof head);
  request.ruleId.set(c->rule->id);
  std::memcpy(request.address, c->phoneSide.address, sizeof request.address);
  request.port.set(c->phoneSide.port);
  uint8_t bytes[sizeof request];
  ConnRecord_Write(bytes, request);
  auto done = [c] { ResumeAccepting(c->rule); };
  if (Connsvc_Data_SendWithCallback(
          c->device, bytes, sizeof bytes, [done](const uint8_t*, uint32_t) { done(); }, done) != 0)
    CONN_TRACE(kCategory, 1, L"connection %u: TCPDISCONNECT not sent", unsigned(c->id));
}

void OnReceive(const TcpConnectionPtr& c, Buffer buffer, const boost::system::error_code& error, size_t n) {
  if (error) {
    CONN_TRACE(kCategory, 2, L"connection %u: local read ended: %S", unsigned(c->id),
               error.message().c_str());
    if (c->state == C::StateRelaying) DisconnectRequest(c);
    return;
  }
  if (n > 0) SendData(c, buffer, n);
  const int32_t window =
      int32_t(c->device->link[LINK_TCP_PAUSE]) - int32_t(c->device->link[LINK_MAX_MESSAGE_SIZE]);
  if (c->inFlightBytes > window) {
    CONN_TRACE(kCategory, 2, L"connection %u: %d bytes unacknowledged, reading paused", unsigned(c->id),
               c->inFlightBytes.load());
    c->readPaused = 1;
    // An acknowledgement that came meanwhile did not see the pause: look again.
    if (c->inFlightBytes <= int32_t(c->device->link[LINK_TCP_RESUME]) && c->readPaused.exchange(0))
      Receive(c, std::move(buffer));
    return;
  }
  Receive(c, std::move(buffer));
}

void SetLinger(const TcpConnectionPtr& c) {
  boost::system::error_code ignored;
  c->socket->set_option(asio::socket_base::linger(true, 0), ignored);
}

// The handshake failed: the local program's connection is reset, not closed in order.
void Refuse(const TcpConnectionPtr& c) {
  {
    std::lock_guard<std::mutex> lock(c->rule->connectionsLock);
    ConnectionRemove(c);
  }
  ResumeAccepting(c->rule);
  c->state = C::StateClosing;
  OnIo([c] {
    SetLinger(c);
    boost::system::error_code ignored;
    c->socket->close(ignored);
  });
}

bool StartRelay(const TcpConnectionPtr& c) {
  Buffer buffer(new (std::nothrow) uint8_t[c->device->link[LINK_MAX_MESSAGE_SIZE]]);
  if (!buffer) return false;
  c->state = C::StateRelaying;
  Receive(c, std::move(buffer));
  return true;
}

int32_t ConnectRequest(const TcpConnectionPtr& c) {
  PhoneTcpConnectReq request = {};
  uint8_t head[CONN_REQUEST_HEADER_SIZE];
  ConnMsg_WriteHeader(head, CONN_TYPE_TCPCONNECT, sizeof request, CONN_KIND_REQUEST);
  std::memcpy(&request, head, sizeof head);
  request.ruleId.set(c->rule->id);
  request.port.set(c->id);
  uint8_t bytes[sizeof request];
  ConnRecord_Write(bytes, request);
  return Connsvc_Data_SendWithCallback(
      c->device, bytes, sizeof bytes,
      [c](const uint8_t* msg, uint32_t size) {
        PhoneTcpConnectRsp answer;
        if (!ConnRecord_Read(msg, size, answer) || answer.header.status.get() != 0) {
          CONN_TRACE(kCategory, 1, L"connection %u refused by the phone", unsigned(c->id));
          return Refuse(c);
        }
        CopyText(c->phoneSide.address, answer.address);
        c->phoneSide.port = answer.port.get();
        // The phone may have closed it already.
        if (c->state == C::StateClosing) return;
        if (!StartRelay(c)) Refuse(c);
      },
      [c] {
        CONN_LOG(kCategory, 1, L"connection %u: TCPCONNECT unanswered, reset", unsigned(c->id));
        Refuse(c);
      });
}

// The phone's small replies go out at once, not after the acknowledgement of the one before.
void SetNoDelay(const TcpConnectionPtr& c) {
  boost::system::error_code ignored;
  c->socket->set_option(tcp::no_delay(true), ignored);
}

void OnAccept(const TcpConnectionPtr& c, const boost::system::error_code& error) {
  const TcpRulePtr rule = c->rule;
  if (error) {
    CONN_TRACE(kCategory, 1, L"TCP rule %u: accept ended: %S", rule->id, error.message().c_str());
    return;
  }
  if (!Connsvc_PeerIsOwnUser(*c->socket)) {
    CONN_LOG(kCategory, 1, L"Connection of another user (uid %ld) to port %u closed",
             Connsvc_PeerUid(*c->socket), unsigned(rule->localPort));
    Refuse(c);
  } else {
    SetNoDelay(c);
    if (ConnectRequest(c) != 0) Refuse(c);
  }
  size_t count;
  {
    std::lock_guard<std::mutex> lock(rule->connectionsLock);
    count = rule->connections.size();
  }
  if (count < Connsvc_Config().forwardingLimit) {
    if (Connsvc_Data_Tcp_Accept(rule) < 0) CONN_TRACE(kCategory, 1, L"TCP rule %u: no next accept", rule->id);
  } else {
    rule->acceptPaused = 1;
  }
}

// Writes the next message of the phone to the local socket.
void Send(const TcpConnectionPtr& c, const Message& msg);

void SendNext(const TcpConnectionPtr& c) {
  Message next;
  {
    std::lock_guard<std::mutex> lock(c->writeQueueLock);
    if (c->writeQueue.empty()) {
      c->writing = 0;
      return;
    }
    next = c->writeQueue.front();
    c->writeQueue.pop_front();
  }
  Send(c, next);
}

void Send(const TcpConnectionPtr& c, const Message& msg) {
  OnIo([c, msg] {
    if (!c->socket->is_open()) {
      CONN_TRACE(kCategory, 2, L"connection %u closed: DATA dropped", unsigned(c->id));
      return;
    }
    const uint32_t offset = ConnMsg_GetU32(msg->data() + 48);
    const uint32_t length = ConnMsg_GetU32(msg->data() + 52);
    c->pendingWriteBytes += int32_t(length);
    asio::async_write(*c->socket, asio::buffer(msg->data() + offset, length),
                      [c, msg](const boost::system::error_code& e, size_t n) {
                        c->pendingWriteBytes -= int32_t(n);
                        uint32_t status = 0;
                        if (e == asio::error::eof)
                          status = 9;
                        else if (e)
                          status = 1;
                        if (e)
                          CONN_TRACE(kCategory, 1, L"connection %u: write: %S", unsigned(c->id),
                                     e.message().c_str());
                        Connsvc_Data_Acknowledge(c->device, msg->data(), status);
                        SendNext(c);
                        if (c->pendingWriteBytes == 0 && c->closeWhenDrained)
                          Connsvc_Data_Tcp_ConnectionRelease(c);
                      });
  });
}

}  // namespace

void Connsvc_Data_Tcp_ConnectionRelease(const TcpConnectionPtr& c) {
  OnIo([c] {
    boost::system::error_code ignored;
    c->socket->close(ignored);
  });
}

int32_t Connsvc_Data_Tcp_Accept(const TcpRulePtr& rule) {
  if (!rule || !rule->acceptor) return kInvalidArgument;
  TcpConnectionPtr c;
  const int32_t result = ConnectionNew(rule->device, rule, c);
  if (result != 0) return result;
  ConnectionAdd(c);
  OnIo([rule, c] {
    rule->acceptor->async_accept(*c->socket, [c](const boost::system::error_code& e) { OnAccept(c, e); });
  });
  return kSuccess;
}

int32_t Connsvc_Data_Tcp_PhoneConnect(const UsbDevicePtr& device, const uint8_t* message, uint32_t size) {
  PhoneTcpConnectReq request;
  if (!ConnRecord_Read(message, size, request)) return kInvalidArgument;
  PhoneTcpConnectRsp answer = {};
  answer.ruleId.set(request.ruleId.get());
  CopyText(answer.address, "127.0.0.1");
  int32_t result = kNoSuchForwarding;
  TcpConnectionPtr c;
  if (TcpRulePtr rule = Connsvc_Data_Tcp_ConfigFindById(device, uint16_t(request.ruleId.get()))) {
    result = ConnectionNew(device, rule, c);
    if (result == 0) {
      const auto& config = Connsvc_Config();
      boost::system::error_code e;
      c->socket->open(c->endpoint->protocol(), e);
      if (!e &&
          (c->socket->set_option(asio::socket_base::send_buffer_size(int(config.socketSizes[0])), e) ||
           c->socket->set_option(asio::socket_base::receive_buffer_size(int(config.socketSizes[1])), e))) {
        result = kBufferSizeFailed;
      } else if (e || c->socket->connect(*c->endpoint, e)) {
        CONN_TRACE(kCategory, 1, L"local connect to %u failed: %S", unsigned(c->endpoint->port()),
                   e.message().c_str());
        answer.connectError.set(uint32_t(e.value()));
        result = kSocketFailed;
      } else {
        SetNoDelay(c);
        c->state = C::StateConnected;
        CopyText(c->phoneSide.address, request.address);
        c->phoneSide.port = request.port.get();
        ConnectionAdd(c);
        CopyText(answer.address, c->pcSide.address);
        answer.port.set(c->pcSide.port);
      }
    }
  }
  ConnRecord_AnswerHeader(answer.header, message, sizeof answer, ConnMsg_StatusFromResult(result));
  uint8_t bytes[sizeof answer];
  ConnRecord_Write(bytes, answer);
  if (Connsvc_USB_SendMessage(device, bytes, sizeof bytes) != 0 || result != 0) {
    if (result == 0) {
      std::lock_guard<std::mutex> lock(c->rule->connectionsLock);
      ConnectionRemove(c);
    }
    if (c) Connsvc_Data_Tcp_ConnectionRelease(c);
    return result;
  }
  if (!StartRelay(c)) {
    std::lock_guard<std::mutex> lock(c->rule->connectionsLock);
    ConnectionRemove(c);
    return kNoMemory;
  }
  return kSuccess;
}

int32_t Connsvc_Data_Tcp_PhoneDisconnect(const UsbDevicePtr& device, const uint8_t* message, uint32_t size) {
  PhoneTcpDisconnectReq request;
  if (!ConnRecord_Read(message, size, request)) return kInvalidArgument;
  TcpRulePtr rule = Connsvc_Data_Tcp_ConfigFindById(device, uint16_t(request.ruleId.get()));
  TcpConnectionPtr c = FindById(rule, uint16_t(request.port.get()));
  if (c) {
    c->state = C::StateClosing;
    {
      std::lock_guard<std::mutex> lock(rule->connectionsLock);
      ConnectionRemove(c);
    }
    // What the phone sent before it closed is written first.
    c->closeWhenDrained = 1;
    if (c->pendingWriteBytes < 1 && !c->writing) Connsvc_Data_Tcp_ConnectionRelease(c);
  }
  return Connsvc_USB_AnswerStatus(device, message, c ? 0 : 1);
}

int32_t Connsvc_Data_Tcp_Deliver(const UsbDevicePtr& device, const Message& msg) {
  TcpRulePtr rule = Connsvc_Data_Tcp_ConfigFindById(device, uint16_t(ConnMsg_GetU32(msg->data() + 24)));
  TcpConnectionPtr c = FindById(rule, uint16_t(ConnMsg_GetU32(msg->data() + 36)));
  if (!c) return kInvalidArgument;
  {
    std::lock_guard<std::mutex> lock(c->writeQueueLock);
    if (c->writing) {
      c->writeQueue.push_back(msg);
      return kSuccess;
    }
    c->writing = 1;
  }
  Send(c, msg);
  return kSuccess;
}
