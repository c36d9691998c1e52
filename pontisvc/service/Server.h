// The library server: the service's side of the loopback link to its library. A Server is
// built on what it is given: the executor whose one thread runs every socket operation, the
// clock its deadlines read, the endpoint it listens on (port 0: one the system chooses) and
// the handler that answers whole messages. Each accepted client is a session
// (_CONNSVC_SERVICE_CONNECTION) that owns its socket, its read buffer and its write queue;
// a request is answered through the session it came on.
//
// Hostile or stuck clients cost bounded memory and descriptors: a session stops reading once
// its unsent output passes the output limit (until the client has read it), a client that
// never completes a message, never reads, or connects and never says who it is is closed at
// the idle deadline, and the number of clients is capped below the descriptor limit with one
// descriptor kept in reserve, so that the service can always accept, answer and close.
#pragma once

#include <atomic>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/base/UniqueFd.h"
#include "platform/sync/Clock.h"
#include "pontisvc/service/MessageBuffer.h"
#include "pontisvc/usb/UsbTransport.h"

namespace connsvc {
class Server;
}

using ConnSocketPtr = std::shared_ptr<boost::asio::ip::tcp::socket>;

// One accepted client. The counters and modes are atomics because the state report and the
// notices read them from other threads; everything else belongs to the server's I/O thread.
struct _CONNSVC_SERVICE_CONNECTION : std::enable_shared_from_this<_CONNSVC_SERVICE_CONNECTION> {
  enum : uint32_t { StateNew = 0, StateReading = 3 };

  _CONNSVC_SERVICE_CONNECTION(connsvc::Server& server, ConnSocketPtr socket);

  std::atomic<uint32_t> serviceMode{0};  // 0 not set, 1 notification connection, 2 a stack's
  std::atomic<uint32_t> connectionState{StateNew};
  const ConnSocketPtr socket;

  connsvc::Server& Owner() const { return _server; }
  // State reading and service mode 1: the client takes the device notices. Any thread.
  bool IsNoticeClient() const;

  // Queues one whole message; the buffer is the session's from then on. Messages go out whole
  // and in the order of these calls; written (may be empty) runs on the I/O thread once the
  // message has gone. A message to a closed session is dropped. Any thread.
  void Send(ConnMessageBuffer buffer, uint32_t size, std::function<void()> written = {});

  // --- I/O thread -------------------------------------------------------------------------------
  // Starts reading the accepted socket.
  void Begin();
  // Takes the session out of the server's list and closes its socket; queued output is dropped.
  void Close();
  // Why the session is past one of its deadlines at now, or null when it is not.
  const wchar_t* PastDeadline(uint64_t now) const;
  // Bytes queued and not yet written; whether reading waits for them to drain.
  size_t QueuedBytes() const { return _queuedBytes; }
  // When output was last queued from empty or last made way, on the server's clock.
  uint64_t LastOutputProgress() const { return _lastProgress; }
  // Bytes read and not yet part of a whole message.
  size_t BufferedBytes() const { return _filled; }
  bool ReadingPaused() const { return _readPaused; }

 private:
  struct Outgoing {
    ConnMessageBuffer buffer;
    uint32_t size;
    std::function<void()> written;
  };

  void StartRead();
  void OnRead(const boost::system::error_code& error, size_t bytes);
  // Hands every whole message in the read buffer to the handler, then writes their answers
  // with one call and reads on (or pauses while the output is over its limit).
  void ProcessBuffered();
  void Enqueue(Outgoing outgoing);
  void StartWrite();
  void OnWritten(const boost::system::error_code& error, size_t bytes);

  connsvc::Server& _server;
  std::unique_ptr<uint8_t[]> _read;
  size_t _filled = 0;
  std::deque<Outgoing> _writes;
  size_t _writeOffset = 0;  // bytes of the first queued message already written
  size_t _queuedBytes = 0;
  bool _writing = false;
  bool _inBatch = false;
  bool _readPaused = false;
  bool _closed = false;
  uint64_t _lastWhole = 0;     // accepted, or the last whole message read
  uint64_t _partialSince = 0;  // the first byte of a message not yet whole
  uint64_t _lastProgress = 0;  // output queued from empty, or the last byte written
};
using ServiceConnectionPtr = std::shared_ptr<_CONNSVC_SERVICE_CONNECTION>;

// Closes the socket and frees the record when its last holder lets go.
struct ConnSvc_Service_Connection_Deleter {
  void operator()(_CONNSVC_SERVICE_CONNECTION* connection) const;
};

namespace connsvc {

// Receives every whole message that a client sends, on the I/O thread; the handler answers
// through the session. The message may be changed in place.
class MessageHandler {
 public:
  virtual ~MessageHandler() = default;
  virtual void OnMessage(_CONNSVC_SERVICE_CONNECTION& client, uint8_t* message, uint32_t size) = 0;
};

struct ServerLimits {
  // A client that has set no service mode and sent no whole message, a message begun and not
  // finished, or output that does not move: closed after this long.
  uint32_t idleTimeoutMs = 30000;
  // Unsent output past which a client's requests are not read until it has read its answers.
  size_t outputLimit = 1 << 20;
  // Clients at once; more are accepted and closed at once.
  size_t clientLimit = 100;
};

class Server {
 public:
  enum : uint32_t { Stopped = 0, Starting = 1, Started = 2, Stopping = 3 };
  using Executor = boost::asio::io_context::executor_type;

  Server(Executor executor, win::Clock& clock, boost::asio::ip::tcp::endpoint endpoint,
         MessageHandler& handler, ServerLimits limits = {});
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // The completions still queued after Stop name this server: the owner runs them (or ends
  // the executor's context) before the server goes.
  //
  // On the controlling thread (not the I/O thread). Start opens, binds and listens and starts
  // accepting: 0, or kListenSocketFailed, kSocketOptionFailed, kBindFailed, kListenFailed
  // (StartError() then tells the system's reason) or kNoMemory.
  int32_t Start();
  // Closes the acceptor and every client. When the I/O thread runs, the closing runs there
  // and Stop waits for it (at most a few seconds); otherwise it runs here.
  void Stop();

  boost::system::error_code StartError() const { return _startError; }
  // The endpoint as bound: its port is the one the system chose for port 0.
  boost::asio::ip::tcp::endpoint Endpoint() const;
  bool IsListening() const;
  uint32_t State() const { return _state.load(); }
  win::Clock& Clock() const { return _clock; }
  Executor GetExecutor() const { return _executor; }
  MessageHandler& Handler() const { return _handler; }
  const ServerLimits& Limits() const { return _limits; }

  // Notices go out once some client asked for the device list; never cleared while it runs.
  bool NoticesEnabled() const { return _noticesEnabled.load() != 0; }
  void EnableNotices() { _noticesEnabled = 1; }

  // The clients now (the one waiting to be accepted included). Any thread.
  std::vector<ServiceConnectionPtr> Clients() const;
  ServiceConnectionPtr FindClient(const ConnSocketPtr& socket) const;

  // Builds one notice of the type for every notice client and sends it, with the log line
  // (none for a null format). Any thread; the caller holds no client-list lock.
  void Broadcast(uint32_t type, const UsbDevicePtr& device, const wchar_t* logFormat);
  // DEVICEADD to the clients of that socket that take notices, or the end-of-list marker when
  // device is empty. Any thread.
  void NotifyArrival(const UsbDevicePtr& device, const ConnSocketPtr& socket);

  // Closes every client past one of its deadlines. I/O thread: its timer calls it every
  // second; a test calls it after moving its clock.
  void CheckDeadlines();

  // Counters that the data forwarding and the state report share.
  std::atomic<uint16_t> ruleIdCounter{1000};
  std::atomic<uint16_t> connectionIdCounter{1000};
  std::atomic<uint32_t> statistics[5] = {};

 private:
  friend struct ::_CONNSVC_SERVICE_CONNECTION;

  int32_t Accept();
  void StartAccept();
  void OnAccept(const ServiceConnectionPtr& connection, const boost::system::error_code& error);
  // Out of descriptors: the reserve makes room to take the waiting client, and to close it
  // at once when no room is left.
  void ShedWithReserve();
  // Accepted: read it, or close it at once when the clients are at their limit.
  void Admit(const ServiceConnectionPtr& connection);
  void RetryAccept();
  void StartDeadlineTimer();
  void CloseAll();
  void Remove(const _CONNSVC_SERVICE_CONNECTION* connection);
  size_t ReadingClients() const;

  Executor _executor;
  win::Clock& _clock;
  const boost::asio::ip::tcp::endpoint _configured;
  MessageHandler& _handler;
  const ServerLimits _limits;

  std::atomic<uint32_t> _state{Stopped};
  std::atomic<uint8_t> _noticesEnabled{0};
  boost::system::error_code _startError;
  std::shared_ptr<boost::asio::ip::tcp::acceptor> _acceptor;
  boost::asio::ip::tcp::endpoint _bound;
  boost::asio::steady_timer _acceptRetry;
  boost::asio::steady_timer _deadlineTimer;
  win::base::UniqueFd _reserve;
  std::vector<ServiceConnectionPtr> _clients;
  mutable std::mutex _clientsLock;  // taken after the USB device-list lock when both are held
};

}  // namespace connsvc

// Builds DEVICEADD, DEVICEATTACH, DEVICEREMOVE or DEVICEHANDLECLOSED from the device record
// into a message buffer; a missing device gives the all-zero end-of-list marker. Returns the
// message size.
uint32_t Connsvc_Service_BuildDeviceIndication(uint8_t* buffer, uint32_t type,
                                               const _CONNSVC_USB_DEVICE* device);
