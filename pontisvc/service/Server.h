// The library server: the service's side of the loopback link to its library. It listens on
// the configured address and port, keeps one record per client, reads whole "CONN" messages,
// hands them to the request and indication handlers, and writes responses and device notices
// back. Every socket operation runs on the server's one I/O thread.
#pragma once

#include <atomic>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "pontisvc/usb/UsbTransport.h"

using ConnSocketPtr = std::shared_ptr<boost::asio::ip::tcp::socket>;

// Every message the server reads or writes lives in a buffer of this size.
constexpr size_t CONNSVC_MESSAGE_BUFFER_SIZE = 4095;
using ConnMessageBuffer = std::unique_ptr<uint8_t[]>;
// A message buffer, or null when memory is short.
ConnMessageBuffer Connsvc_Service_NewBuffer();

struct _CONNSVC_SERVICE_CONNECTION {
  enum : uint32_t { StateNew = 0, StateReading = 3 };

  std::atomic<uint32_t> serviceMode{0};  // 0 not set, 1 notification connection, 2 a stack's
  std::atomic<uint32_t> connectionState{StateNew};
  ConnSocketPtr socket;

  // I/O thread only.
  ConnMessageBuffer readBuffer;
  struct Outgoing {
    ConnMessageBuffer buffer;
    uint32_t size;
  };
  std::deque<Outgoing> writes;  // started in order, written one after another
};
using ServiceConnectionPtr = std::shared_ptr<_CONNSVC_SERVICE_CONNECTION>;

// Closes the socket and frees the record when its last holder lets go.
struct ConnSvc_Service_Connection_Deleter {
  void operator()(_CONNSVC_SERVICE_CONNECTION* connection) const;
};

struct _CONNSVC_SERVER {
  enum : uint32_t { Stopped = 0, Starting = 1, Started = 2, Stopping = 3 };

  std::atomic<uint32_t> state{Stopped};
  std::shared_ptr<boost::asio::ip::tcp::endpoint> endpoint;
  std::shared_ptr<boost::asio::ip::tcp::acceptor> acceptor;
  std::vector<ServiceConnectionPtr> clients;
  std::mutex clientsLock;  // taken after the USB device-list lock when both are held
  std::atomic<uint8_t> noticesEnabled{0};
  boost::asio::io_context io;
  std::atomic<uint16_t> ruleIdCounter{1000};
  std::atomic<uint16_t> connectionIdCounter{1000};
  std::atomic<uint32_t> statistics[5] = {};
};

// The process-wide server record (the I/O context is also that of the forwarded sockets).
_CONNSVC_SERVER& Connsvc_Server();

// Start and stop, on the thread that starts and stops the service. Start returns 0 or
// -2 (no memory or no I/O thread), -21 (socket), -22 (option), -23 (bind), -24 (listen).
int32_t Connsvc_Service_Start();
void Connsvc_Service_Stop();

// The client record of a socket, or empty. Any thread.
ServiceConnectionPtr Connsvc_Service_FindConnection(const ConnSocketPtr& socket);

// Writes one whole message to the client of the socket; the buffer is the server's from
// then on. Messages to one client go out whole and in the order of these calls. Any thread.
void Connsvc_Service_Send(ConnMessageBuffer buffer, uint32_t size, const ConnSocketPtr& socket);

// Device notices to every notice client (state reading, service mode 1), once some client
// has asked for the device list. Any thread; the caller holds no client-list lock.
void Connsvc_Service_NotificationDeviceArrival(const UsbDevicePtr& device);
void Connsvc_Service_NotificationDeviceAttach(const UsbDevicePtr& device);
void Connsvc_Service_NotificationDeviceRemoved(const UsbDevicePtr& device);
void Connsvc_Service_NotificationDeviceHandleClosed(const UsbDevicePtr& device);
// DEVICEADD to one client, or the end-of-list marker when device is empty.
void Connsvc_Service_NotificationDeviceArrival(const UsbDevicePtr& device, const ConnSocketPtr& socket);
