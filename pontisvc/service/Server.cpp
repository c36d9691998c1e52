#include "pontisvc/service/Server.h"

#include <fcntl.h>

#include <algorithm>
#include <array>
#include <boost/asio/post.hpp>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <future>
#include <new>

#include "pontisvc/common/ConnLog.h"
#include "pontisvc/common/ConnMessage.h"
#include "pontisvc/common/ConnRecords.h"
#include "pontisvc/service/PeerUser.h"

namespace asio = boost::asio;
using asio::ip::tcp;

namespace {

constexpr uint32_t kCategory = CONNLOG_CATEGORY_SERVER;
// After an accept error (out of descriptors, a connection reset before it was taken) the
// next accept is started after this pause, so that a lasting error does not spin.
constexpr auto kAcceptRetryDelay = std::chrono::milliseconds(100);
constexpr auto kDeadlinePeriod = std::chrono::seconds(1);
// How long Stop waits for the I/O thread to close everything.
constexpr auto kStopWait = std::chrono::seconds(5);
// Room for several whole messages, so that pipelined requests are taken with one read; what
// is left of a message not yet whole (less than 4095 bytes) always leaves room for the rest.
constexpr size_t kReadBufferSize = 16384;
// The most messages handed to one write (the system's limit of one vectored write).
constexpr size_t kMostBuffersPerWrite = 64;

bool OutOfDescriptors(const boost::system::error_code& e) {
  return e == asio::error::no_descriptors || e.value() == ENFILE;
}

win::base::UniqueFd OpenReserve() { return win::base::UniqueFd(open("/dev/null", O_RDONLY | O_CLOEXEC)); }

}  // namespace

// --- Session ----------------------------------------------------------------------------------------

_CONNSVC_SERVICE_CONNECTION::_CONNSVC_SERVICE_CONNECTION(connsvc::Server& server, ConnSocketPtr s)
    : socket(std::move(s)), _server(server) {}

bool _CONNSVC_SERVICE_CONNECTION::IsNoticeClient() const {
  return connectionState == StateReading && serviceMode == 1;
}

void _CONNSVC_SERVICE_CONNECTION::Send(ConnMessageBuffer buffer, uint32_t size,
                                       std::function<void()> written) {
  if (!buffer || size < CONN_MIN_MESSAGE_SIZE || size > CONNSVC_MESSAGE_BUFFER_SIZE) return;
  Outgoing outgoing{std::move(buffer), size, std::move(written)};
  if (_server._executor.running_in_this_thread()) {
    Enqueue(std::move(outgoing));
    return;
  }
  // Posted handlers must be copyable: the message rides in a shared holder.
  auto held = std::make_shared<Outgoing>(std::move(outgoing));
  asio::post(_server._executor, [self = shared_from_this(), held] { self->Enqueue(std::move(*held)); });
}

void _CONNSVC_SERVICE_CONNECTION::Begin() {
  _read.reset(new (std::nothrow) uint8_t[kReadBufferSize]);
  if (!_read) {
    CONN_TRACE(kCategory, 1, L"no read buffer for a new client");
    Close();
    return;
  }
  _lastWhole = _server._clock.TickMs();
  StartRead();
}

void _CONNSVC_SERVICE_CONNECTION::Close() {
  if (_closed) return;
  _closed = true;
  _server.Remove(this);
  boost::system::error_code ignored;
  socket->close(ignored);
  _writes.clear();
  _queuedBytes = 0;
  _writeOffset = 0;
}

const wchar_t* _CONNSVC_SERVICE_CONNECTION::PastDeadline(uint64_t now) const {
  if (_closed || connectionState != StateReading) return nullptr;
  const uint64_t limit = _server._limits.idleTimeoutMs;
  // The library's own connections (modes 1 and 2) stay open without traffic for as long as
  // it runs, and it never opens them again: only a client that has not said what it is must
  // keep sending.
  if (serviceMode == 0 && now - _lastWhole >= limit) return L"no whole message within the deadline";
  // While reading waits for the output to drain, what is buffered waits for the service, not
  // for the client.
  if (_filled > 0 && !_readPaused && now - _partialSince >= limit) return L"a message begun and not finished";
  if (_queuedBytes > 0 && now - _lastProgress >= limit) return L"it reads none of its answers";
  return nullptr;
}

void _CONNSVC_SERVICE_CONNECTION::StartRead() {
  socket->async_read_some(
      asio::buffer(_read.get() + _filled, kReadBufferSize - _filled),
      [self = shared_from_this()](const boost::system::error_code& e, size_t n) { self->OnRead(e, n); });
}

void _CONNSVC_SERVICE_CONNECTION::OnRead(const boost::system::error_code& error, size_t bytes) {
  if (_closed) return;
  if (error) {
    CONN_TRACE(kCategory, 2, L"client read ended: %S", error.message().c_str());
    Close();
    return;
  }
  if (_filled == 0) _partialSince = _server._clock.TickMs();
  _filled += bytes;
  ProcessBuffered();
}

void _CONNSVC_SERVICE_CONNECTION::ProcessBuffered() {
  _inBatch = true;
  size_t offset = 0;
  bool pause = false;
  for (;;) {
    if (_queuedBytes >= _server._limits.outputLimit) {
      pause = true;
      break;
    }
    const ConnFrame frame =
        ConnMsg_NextFrame(_read.get() + offset, _filled - offset, CONNSVC_MESSAGE_BUFFER_SIZE);
    if (frame.kind == ConnFrame::kBad) {
      const uint8_t* msg = _read.get() + offset;
      CONN_TRACE(kCategory, 1, L"bad message header (magic %08x, size %u): client closed",
                 ConnMsg_GetU32(msg + CONN_OFFSET_MAGIC), ConnMsg_GetU32(msg + CONN_OFFSET_SIZE));
      _inBatch = false;
      Close();
      return;
    }
    if (frame.kind == ConnFrame::kNeedMore) break;
    _lastWhole = _server._clock.TickMs();
    _server._handler.OnMessage(*this, _read.get() + offset, frame.size);
    offset += frame.size;
  }
  if (offset > 0) {
    std::memmove(_read.get(), _read.get() + offset, _filled - offset);
    _filled -= offset;
    if (_filled > 0) _partialSince = _server._clock.TickMs();
  }
  _inBatch = false;
  StartWrite();
  if (pause) {
    _readPaused = true;
    CONN_TRACE(kCategory, 2, L"client %p: %zu bytes unread by it, reading paused", socket.get(),
               _queuedBytes);
    return;
  }
  StartRead();
}

void _CONNSVC_SERVICE_CONNECTION::Enqueue(Outgoing outgoing) {
  if (_closed || !socket->is_open()) {
    CONN_TRACE(kCategory, 2, L"message type %u to a closed socket dropped",
               ConnMsg_GetU32(outgoing.buffer.get() + CONN_OFFSET_TYPE));
    return;
  }
  if (_queuedBytes == 0) _lastProgress = _server._clock.TickMs();
  _queuedBytes += outgoing.size;
  _writes.push_back(std::move(outgoing));
  if (!_inBatch) StartWrite();
}

void _CONNSVC_SERVICE_CONNECTION::StartWrite() {
  if (_writing || _writes.empty() || _closed) return;
  std::array<asio::const_buffer, kMostBuffersPerWrite> buffers;
  size_t n = 0;
  for (auto it = _writes.begin(); it != _writes.end() && n < buffers.size(); ++it, ++n) {
    const size_t skip = n == 0 ? _writeOffset : 0;
    buffers[n] = asio::buffer(it->buffer.get() + skip, it->size - skip);
  }
  _writing = true;
  socket->async_write_some(buffers, [self = shared_from_this()](const boost::system::error_code& e,
                                                                size_t bytes) { self->OnWritten(e, bytes); });
}

void _CONNSVC_SERVICE_CONNECTION::OnWritten(const boost::system::error_code& error, size_t bytes) {
  _writing = false;
  if (_closed) return;
  if (error) {
    // The client is not closed for it: its next read fails if the connection is gone.
    CONN_TRACE(kCategory, 1, L"write failed: %S; %zu messages dropped", error.message().c_str(),
               _writes.size());
    _writes.clear();
    _queuedBytes = 0;
    _writeOffset = 0;
  } else {
    _lastProgress = _server._clock.TickMs();
    _queuedBytes -= bytes;
    std::vector<std::function<void()>> written;
    while (bytes > 0) {
      Outgoing& front = _writes.front();
      const size_t left = front.size - _writeOffset;
      if (bytes < left) {
        _writeOffset += bytes;
        break;
      }
      bytes -= left;
      _writeOffset = 0;
      if (front.written) written.push_back(std::move(front.written));
      _writes.pop_front();
    }
    for (auto& f : written) f();
    StartWrite();
  }
  if (_readPaused && _queuedBytes <= _server._limits.outputLimit / 2) {
    _readPaused = false;
    _partialSince = _server._clock.TickMs();
    ProcessBuffered();
  }
}

void ConnSvc_Service_Connection_Deleter::operator()(_CONNSVC_SERVICE_CONNECTION* connection) const {
  if (connection && connection->socket) {
    boost::system::error_code ignored;
    connection->socket->close(ignored);
  }
  delete connection;
}

// --- Server ------------------------------------------------------------------------------------------

namespace connsvc {

Server::Server(Executor executor, win::Clock& clock, tcp::endpoint endpoint, MessageHandler& handler,
               ServerLimits limits)
    : _executor(executor),
      _clock(clock),
      _configured(endpoint),
      _handler(handler),
      _limits(limits),
      _acceptRetry(executor),
      _deadlineTimer(executor) {}

Server::~Server() {
  if (_state != Stopped) Stop();
}

int32_t Server::Start() {
  _state = Starting;
  ruleIdCounter = 1000;
  connectionIdCounter = 1000;
  _noticesEnabled = 0;
  for (auto& s : statistics) s = 0;
  _startError.clear();

  auto acceptor = std::make_shared<tcp::acceptor>(_executor);
  auto fail = [&](int32_t result, const wchar_t* what) {
    CONN_TRACE(kCategory, 1, L"%s %S:%u: %S", what, _configured.address().to_string().c_str(),
               unsigned(_configured.port()), _startError.message().c_str());
    boost::system::error_code ignored;
    acceptor->close(ignored);
    _state = Stopped;
    return result;
  };
  if (acceptor->open(_configured.protocol(), _startError)) return fail(conn::kListenSocketFailed, L"socket");
  if (acceptor->set_option(tcp::acceptor::reuse_address(true), _startError))
    return fail(conn::kSocketOptionFailed, L"address reuse");
  if (acceptor->bind(_configured, _startError)) return fail(conn::kBindFailed, L"bind to");
  if (acceptor->listen(asio::socket_base::max_listen_connections, _startError))
    return fail(conn::kListenFailed, L"listen on");
  boost::system::error_code ignored;
  _bound = acceptor->local_endpoint(ignored);
  _acceptor = std::move(acceptor);
  _reserve = OpenReserve();
  _state = Started;
  asio::post(_executor, [this] {
    StartAccept();
    StartDeadlineTimer();
  });
  return conn::kSuccess;
}

void Server::Stop() {
  if (_state == Stopped) return;
  _state = Stopping;
  if (_executor.running_in_this_thread() || _executor.context().stopped()) {
    CloseAll();
  } else {
    // Sockets are only ever touched on the I/O thread. Should no thread run it, the closing
    // happens here, and the posted one finds it claimed.
    auto claimed = std::make_shared<std::atomic<bool>>(false);
    auto closed = std::make_shared<std::promise<void>>();
    auto done = closed->get_future();
    asio::post(_executor, [this, claimed, closed] {
      if (claimed->exchange(true)) return;
      CloseAll();
      closed->set_value();
    });
    if (done.wait_for(kStopWait) != std::future_status::ready && !claimed->exchange(true)) CloseAll();
  }
  _state = Stopped;
}

tcp::endpoint Server::Endpoint() const { return _bound; }

bool Server::IsListening() const { return _acceptor && _acceptor->is_open(); }

void Server::CloseAll() {
  boost::system::error_code ignored;
  _acceptRetry.cancel();
  _deadlineTimer.cancel();
  if (_acceptor && _acceptor->is_open()) {
    _acceptor->cancel(ignored);
    _acceptor->close(ignored);
  }
  std::vector<ServiceConnectionPtr> clients;
  {
    std::lock_guard<std::mutex> lock(_clientsLock);
    clients.swap(_clients);
  }
  for (const auto& client : clients) {
    client->connectionState = _CONNSVC_SERVICE_CONNECTION::StateNew;
    client->Close();
  }
  _reserve.reset();
}

std::vector<ServiceConnectionPtr> Server::Clients() const {
  std::lock_guard<std::mutex> lock(_clientsLock);
  return _clients;
}

ServiceConnectionPtr Server::FindClient(const ConnSocketPtr& socket) const {
  std::lock_guard<std::mutex> lock(_clientsLock);
  for (const auto& c : _clients)
    if (c->socket == socket) return c;
  return nullptr;
}

void Server::Remove(const _CONNSVC_SERVICE_CONNECTION* connection) {
  std::lock_guard<std::mutex> lock(_clientsLock);
  auto it =
      std::find_if(_clients.begin(), _clients.end(), [&](const auto& c) { return c.get() == connection; });
  if (it != _clients.end()) {
    (*it)->connectionState = _CONNSVC_SERVICE_CONNECTION::StateNew;
    _clients.erase(it);
  }
}

size_t Server::ReadingClients() const {
  std::lock_guard<std::mutex> lock(_clientsLock);
  return size_t(std::count_if(_clients.begin(), _clients.end(), [](const auto& c) {
    return c->connectionState == _CONNSVC_SERVICE_CONNECTION::StateReading;
  }));
}

int32_t Server::Accept() {
  ServiceConnectionPtr connection(
      new (std::nothrow) _CONNSVC_SERVICE_CONNECTION(*this, std::make_shared<tcp::socket>(_executor)),
      ConnSvc_Service_Connection_Deleter());
  if (!connection) return conn::kNoMemory;
  {
    std::lock_guard<std::mutex> lock(_clientsLock);
    _clients.push_back(connection);
  }
  _acceptor->async_accept(*connection->socket, [this, connection](const boost::system::error_code& e) {
    OnAccept(connection, e);
  });
  return 2;
}

void Server::StartAccept() {
  if (_state != Started || !_acceptor || !_acceptor->is_open()) return;
  if (Accept() < 0) {
    CONN_LOG(kCategory, 1, L"Accept failed: no memory for a client");
    RetryAccept();
  }
}

void Server::RetryAccept() {
  _acceptRetry.expires_after(kAcceptRetryDelay);
  _acceptRetry.async_wait([this](const boost::system::error_code& e) {
    if (!e && _state == Started) StartAccept();
  });
}

void Server::OnAccept(const ServiceConnectionPtr& connection, const boost::system::error_code& error) {
  if (error) {
    Remove(connection.get());
    boost::system::error_code ignored;
    connection->socket->close(ignored);
    if (error == asio::error::operation_aborted) {
      CONN_TRACE(kCategory, 2, L"accept cancelled");
      return;
    }
    CONN_LOG(kCategory, 1, L"Accept failed: %S (%d)", error.message().c_str(), error.value());
    if (_state != Started) return;
    if (OutOfDescriptors(error)) ShedWithReserve();
    RetryAccept();
    return;
  }
  if (_state != Started) {
    Remove(connection.get());
    connection->Close();
    return;
  }
  Admit(connection);
  StartAccept();
}

void Server::Admit(const ServiceConnectionPtr& connection) {
  if (ReadingClients() >= _limits.clientLimit) {
    CONN_TRACE(kCategory, 1, L"%zu clients already: a new one is closed at once", _limits.clientLimit);
    connection->Close();
    return;
  }
  // The service acts for its own user: another user's program reaches nothing through it.
  if (!Connsvc_PeerIsOwnUser(*connection->socket)) {
    CONN_LOG(kCategory, 1, L"Client of another user (uid %ld) closed", Connsvc_PeerUid(*connection->socket));
    connection->Close();
    return;
  }
  boost::system::error_code ignored;
  // Requests and answers are small and pipelined: none may wait for the previous one's ACK.
  connection->socket->set_option(tcp::no_delay(true), ignored);
  connection->connectionState = _CONNSVC_SERVICE_CONNECTION::StateReading;
  connection->Begin();
}

void Server::ShedWithReserve() {
  _reserve.reset();
  auto socket = std::make_shared<tcp::socket>(_executor);
  boost::system::error_code error;
  _acceptor->non_blocking(true, error);
  _acceptor->accept(*socket, error);
  boost::system::error_code ignored;
  _acceptor->non_blocking(false, ignored);
  _reserve = OpenReserve();
  if (error) {
    if (error != asio::error::would_block)
      CONN_LOG(kCategory, 1, L"Accept failed: %S (%d)", error.message().c_str(), error.value());
    return;
  }
  if (!_reserve) {
    // No descriptor is left for the reserve: the waiting client is told at once rather than
    // left to wait, and the reserve takes its descriptor back.
    CONN_TRACE(kCategory, 1, L"out of descriptors: a new client is closed at once");
    socket->close(ignored);
    _reserve = OpenReserve();
    return;
  }
  ServiceConnectionPtr connection(new (std::nothrow) _CONNSVC_SERVICE_CONNECTION(*this, socket),
                                  ConnSvc_Service_Connection_Deleter());
  if (!connection) return;
  {
    std::lock_guard<std::mutex> lock(_clientsLock);
    _clients.push_back(connection);
  }
  Admit(connection);
}

void Server::StartDeadlineTimer() {
  _deadlineTimer.expires_after(kDeadlinePeriod);
  _deadlineTimer.async_wait([this](const boost::system::error_code& e) {
    if (e || _state != Started) return;
    CheckDeadlines();
    StartDeadlineTimer();
  });
}

void Server::CheckDeadlines() {
  const uint64_t now = _clock.TickMs();
  for (const auto& client : Clients()) {
    if (const wchar_t* why = client->PastDeadline(now)) {
      CONN_TRACE(kCategory, 1, L"client %p closed: %s", client->socket.get(), why);
      client->Close();
    }
  }
}

void Server::Broadcast(uint32_t type, const UsbDevicePtr& device, const wchar_t* logFormat) {
  if (!NoticesEnabled()) {
    CONN_TRACE(kCategory, 2, L"notice type %u not sent: no client asked for the device list", type);
    return;
  }
  std::lock_guard<std::mutex> lock(_clientsLock);
  for (const auto& client : _clients) {
    if (!client->IsNoticeClient()) continue;
    ConnMessageBuffer buffer = Connsvc_Service_NewBuffer();
    if (!buffer) {
      CONN_TRACE(kCategory, 1, L"notice allocation failed: remaining clients get no notice");
      return;
    }
    const uint32_t size = Connsvc_Service_BuildDeviceIndication(buffer.get(), type, device.get());
    if (logFormat) CONN_LOG(kCategory, 2, logFormat, device ? device->interfacePath : "");
    client->Send(std::move(buffer), size);
  }
}

void Server::NotifyArrival(const UsbDevicePtr& device, const ConnSocketPtr& socket) {
  if (!NoticesEnabled()) {
    CONN_TRACE(kCategory, 2, L"device list not sent: notices are not enabled");
    return;
  }
  std::lock_guard<std::mutex> lock(_clientsLock);
  if (_clients.empty()) {
    CONN_LOG(kCategory, 2, L"ServiceConnectionList is empty.");
    return;
  }
  for (const auto& client : _clients) {
    if (client->socket != socket) continue;
    if (!client->IsNoticeClient()) {
      CONN_LOG(kCategory, 2, L"ConnectionState : %d, ServiceMode : %d", int(client->connectionState.load()),
               int(client->serviceMode.load()));
      continue;
    }
    ConnMessageBuffer buffer = Connsvc_Service_NewBuffer();
    if (!buffer) {
      CONN_LOG(kCategory, 1, L"Indication message allocation fail");
      return;
    }
    if (!device) CONN_LOG(kCategory, 2, L"ArrivalDevice is null");
    const uint32_t size =
        Connsvc_Service_BuildDeviceIndication(buffer.get(), CONN_TYPE_DEVICEADD, device.get());
    CONN_LOG(kCategory, 2, L"Send DEVICEADD Ind. devicePath %hs", device ? device->interfacePath : "");
    client->Send(std::move(buffer), size);
  }
}

}  // namespace connsvc

uint32_t Connsvc_Service_BuildDeviceIndication(uint8_t* buffer, uint32_t type,
                                               const _CONNSVC_USB_DEVICE* device) {
  ConnDeviceFields fields = {};
  if (device) {
    std::memcpy(fields.suid, device->suid, sizeof fields.suid);
    std::memcpy(fields.modelName, device->modelName, sizeof fields.modelName);
    std::memcpy(fields.serialNumber, device->serialNumber, sizeof fields.serialNumber);
    fields.vendorId.set(device->vendorId);
    fields.productId.set(device->productId);
    std::memcpy(fields.interfacePath, device->interfacePath, sizeof fields.interfacePath);
    fields.online.set(device->state == STRUCT_STATE_STABLE ? 1 : 0);
    fields.deviceId.set(device->deviceId);
  }
  if (type == CONN_TYPE_DEVICEADD || type == CONN_TYPE_DEVICEATTACH) {
    ConnDeviceAddInd ind = {};
    ConnRecord_IndicationHeader(ind, type);
    ind.device = fields;
    if (device && type == CONN_TYPE_DEVICEADD) {
      ind.usbSpeed.set(device->usbSpeed);
      ind.bulkInPacketSize.set(device->bulkInPacketSize);
      ind.bulkOutPacketSize.set(device->bulkOutPacketSize);
    }
    return ConnRecord_Write(buffer, ind);
  }
  ConnDeviceRemoveInd ind = {};
  ConnRecord_IndicationHeader(ind, type);
  ind.device = fields;
  return ConnRecord_Write(buffer, ind);
}
