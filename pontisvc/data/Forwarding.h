// The data forwarding: the rules by which a phone's TCP and UDP ports are reached from the PC,
// the connections that run under them, and the relay of their bytes as DATA messages of the
// phone link. Rules live in their device's tables; connections in their rule's list.
//
// Threads: the forwarded sockets run on the library server's I/O context (every socket
// operation is handed to it); the phone-link handlers and the data acknowledgements run on
// the USB transport's threads. Locks, in this order when both are held: a device's table lock,
// then a rule's connectionsLock; a connection's queue lock is held alone.
#pragma once

#include <atomic>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ip/udp.hpp>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "pontisvc/common/ConnRecords.h"
#include "pontisvc/usb/UsbTransport.h"

constexpr uint32_t CONN_PROTOCOL_TCP = 6;
constexpr uint32_t CONN_PROTOCOL_UDP = 17;

// Rule modes: 2 the service listens (or receives) locally, 3 connections (datagrams) start on
// the phone, 4 UDP both ways through one socket with a client port.
constexpr uint32_t CONN_RULE_LISTEN = 2;
constexpr uint32_t CONN_RULE_PHONE = 3;
constexpr uint32_t CONN_RULE_BOTH = 4;

// Most UDP sockets of one rule: a phone cannot make the service open sockets without end.
constexpr size_t CONN_UDP_SOCKETS_PER_RULE = 100;

struct _CONNSVC_DATA_TCP_CONNECTION;
struct _CONNSVC_DATA_UDP_CONNECTION;
using TcpConnectionPtr = std::shared_ptr<_CONNSVC_DATA_TCP_CONNECTION>;
using UdpConnectionPtr = std::shared_ptr<_CONNSVC_DATA_UDP_CONNECTION>;
using Message = std::shared_ptr<std::vector<uint8_t>>;

struct _CONNSVC_DATA_TCP_CONFIG {
  uint32_t mode = 0;
  uint32_t id = 0;
  UsbDevicePtr device;
  ConnConnectionParam param = {};
  std::shared_ptr<boost::asio::ip::tcp::acceptor> acceptor;
  std::shared_ptr<boost::asio::ip::tcp::endpoint> acceptorEndpoint;
  std::atomic<uint8_t> acceptPaused{0};
  std::atomic<uint32_t> localPort{0};
  std::vector<TcpConnectionPtr> connections;
  std::mutex connectionsLock;
};

struct _CONNSVC_DATA_UDP_CONFIG {
  uint32_t mode = 0;
  uint32_t id = 0;
  UsbDevicePtr device;
  ConnConnectionParam param = {};
  std::atomic<uint32_t> localPort{0};
  std::atomic<uint32_t> clientPort{0};
  std::vector<UdpConnectionPtr> connections;
  std::mutex connectionsLock;
  // Ports that datagrams of this rule came from: the phone's datagrams go to these and to the
  // rule's remote port only. Under connectionsLock.
  std::set<uint16_t> heardFrom;
};
using TcpRulePtr = std::shared_ptr<_CONNSVC_DATA_TCP_CONFIG>;
using UdpRulePtr = std::shared_ptr<_CONNSVC_DATA_UDP_CONFIG>;

struct ConnEndpointText {
  char address[16] = {};
  uint32_t port = 0;
  uint32_t spare = 0;
};

struct _CONNSVC_DATA_TCP_CONNECTION : std::enable_shared_from_this<_CONNSVC_DATA_TCP_CONNECTION> {
  enum : uint32_t { StateNew = 0, StateClosing = 1, StateConnected = 2, StateRelaying = 3 };
  std::atomic<uint32_t> state{StateNew};
  uint16_t id = 0;
  TcpRulePtr rule;
  UsbDevicePtr device;
  std::shared_ptr<boost::asio::ip::tcp::socket> socket;
  std::shared_ptr<boost::asio::ip::tcp::endpoint> endpoint;
  ConnEndpointText pcSide;
  ConnEndpointText phoneSide;
  std::atomic<int32_t> pendingWriteBytes{0};
  std::atomic<uint8_t> closeWhenDrained{0};
  std::atomic<int32_t> inFlightBytes{0};
  std::atomic<uint8_t> readPaused{0};
  std::atomic<uint8_t> writing{0};
  std::deque<Message> writeQueue;
  std::mutex writeQueueLock;
};

struct _CONNSVC_DATA_UDP_CONNECTION : std::enable_shared_from_this<_CONNSVC_DATA_UDP_CONNECTION> {
  std::atomic<uint32_t> state{0};
  uint16_t id = 0;
  UdpRulePtr rule;
  UsbDevicePtr device;
  std::shared_ptr<boost::asio::ip::udp::socket> socket;
  std::shared_ptr<boost::asio::ip::udp::endpoint> endpoint;
  char address[16] = {};
  uint32_t port = 0;
  uint32_t localPort = 0;
  std::atomic<int32_t> pendingSendBytes{0};
  std::atomic<int32_t> inFlightBytes{0};
  std::atomic<uint8_t> readPaused{0};
  std::atomic<uint8_t> sending{0};
  std::deque<Message> sendQueue;
  std::mutex sendQueueLock;
};

// --- Rules (Rules.cpp) ---------------------------------------------------------------------------
// The next id of a counter that runs 1000, 1001, ... 65529 and then from 1000 again. Any thread.
uint16_t Connsvc_Data_NextId(std::atomic<uint16_t>& counter);
// Rule and connection ids, from the library server's counters (set to 1000 at its start).
uint16_t Connsvc_Data_NextConfigId();
uint16_t Connsvc_Data_NextConnectionId();

int32_t Connsvc_Data_Tcp_ConfigOpen(const ConnConnectionParam* param, uint32_t mode, uint16_t id,
                                    const UsbDevicePtr& device, TcpRulePtr& out);
int32_t Connsvc_Data_Udp_ConfigOpen(const ConnConnectionParam* param, uint32_t mode, uint16_t id,
                                    const UsbDevicePtr& device, UdpRulePtr& out);
void Connsvc_Data_Tcp_ConfigAdd(const TcpRulePtr& rule);
void Connsvc_Data_Udp_ConfigAdd(const UdpRulePtr& rule);
TcpRulePtr Connsvc_Data_Tcp_ConfigFind(const UsbDevicePtr& device, const ConnConnectionParam& param);
UdpRulePtr Connsvc_Data_Udp_ConfigFind(const UsbDevicePtr& device, const ConnConnectionParam& param);
TcpRulePtr Connsvc_Data_Tcp_ConfigFindById(const UsbDevicePtr& device, uint16_t id);
UdpRulePtr Connsvc_Data_Udp_ConfigFindById(const UsbDevicePtr& device, uint16_t id);
bool Connsvc_Data_Tcp_ConfigConflicts(const UsbDevicePtr& device, const ConnConnectionParam& param);
bool Connsvc_Data_Udp_ConfigConflicts(const UsbDevicePtr& device, const ConnConnectionParam& param);
// The caller holds the device's table lock.
void Connsvc_Data_Tcp_ConfigRemove(const TcpRulePtr& rule);
void Connsvc_Data_Udp_ConfigRemove(const UdpRulePtr& rule);
void Connsvc_Data_Tcp_ConfigClose(const UsbDevicePtr& device, uint16_t id);
void Connsvc_Data_Udp_ConfigClose(const UsbDevicePtr& device, uint16_t id);
void Connsvc_Data_Tcp_ConfigRelease(const TcpRulePtr& rule);
// Removes and closes every rule of the device with its connections (its reset).
void Connsvc_Data_CloseAllRules(const UsbDevicePtr& device);
// Listens on address:port (port 0 with the ephemeral flag): 0 or -2, -21 to -24.
int32_t Connsvc_Data_Tcp_AcceptorNew(_CONNSVC_DATA_TCP_CONFIG& rule, const std::string& address,
                                     uint16_t port, bool ephemeral);

// --- TCP connections (Tcp.cpp) -------------------------------------------------------------------
// Makes one connection and starts one accept into it: 0 or negative.
int32_t Connsvc_Data_Tcp_Accept(const TcpRulePtr& rule);
// The phone's TCPCONNECT: a local connection for the rule, answered to the phone.
int32_t Connsvc_Data_Tcp_PhoneConnect(const UsbDevicePtr& device, const uint8_t* message, uint32_t size);
// The phone's TCPDISCONNECT.
int32_t Connsvc_Data_Tcp_PhoneDisconnect(const UsbDevicePtr& device, const uint8_t* message, uint32_t size);
// Hands a DATA message from the phone to the connection's local socket.
int32_t Connsvc_Data_Tcp_Deliver(const UsbDevicePtr& device, const Message& message);
// Closes the connection's socket (its pending operations end with an error).
void Connsvc_Data_Tcp_ConnectionRelease(const TcpConnectionPtr& connection);

// --- UDP connections (Udp.cpp) -------------------------------------------------------------------
int32_t Connsvc_Data_Udp_ConnectionNew(const UsbDevicePtr& device, const UdpRulePtr& rule, uint16_t port,
                                       UdpConnectionPtr& out);
void Connsvc_Data_Udp_ConnectionAdd(const UdpConnectionPtr& connection);
UdpConnectionPtr Connsvc_Data_Udp_ConnectionFind(const UdpRulePtr& rule, uint16_t port);
// Makes, lists and starts receiving: 0 or negative.
int32_t Connsvc_Data_Udp_ConnectionOpen(const UdpRulePtr& rule, uint16_t port, UdpConnectionPtr& out);
// Starts the connection's receive loop with a new relay buffer: 0 or -2.
int32_t Connsvc_Data_Udp_StartReceiving(const UdpConnectionPtr& connection);
int32_t Connsvc_Data_Udp_Deliver(const UsbDevicePtr& device, const Message& message);
void Connsvc_Data_Udp_ConnectionRelease(const UdpConnectionPtr& connection);

// --- Both (Data.cpp) -----------------------------------------------------------------------------
// Registers the phone-link handlers of the forwarding and the transport's sweep of deadlines.
void Connsvc_Data_Register();
// The data acknowledgement of a DATA message from the phone, with its status.
int32_t Connsvc_Data_Acknowledge(const UsbDevicePtr& device, const uint8_t* dataMessage, uint32_t status);
// A request to the phone whose answer runs callback, or expired when none comes within the USB
// request time-out: 0, or -2 without a request item. The message is queued here.
int32_t Connsvc_Data_SendWithCallback(const UsbDevicePtr& device, const uint8_t* message, uint32_t size,
                                      std::function<void(const uint8_t*, uint32_t)> callback,
                                      std::function<void()> expired);
// The I/O context of the forwarded sockets.
boost::asio::io_context& Connsvc_Data_IoContext();
// Whether a library client opened a rule of the protocol and remote port on the device.
bool Connsvc_Data_ClientOpened(const UsbDevicePtr& device, uint32_t protocol, uint32_t remotePort);
void Connsvc_Data_NoteClientOpened(const UsbDevicePtr& device, uint32_t protocol, uint32_t remotePort);
