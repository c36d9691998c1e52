#include "pontisvc/service/Server.h"

#include <algorithm>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <boost/thread/thread.hpp>
#include <future>
#include <new>

#include "pontisvc/common/ConnLog.h"
#include "pontisvc/common/ConnMessage.h"
#include "pontisvc/service/Config.h"
#include "pontisvc/service/Requests.h"

namespace asio = boost::asio;
using asio::ip::tcp;

namespace {

constexpr uint32_t kCategory = CONNLOG_CATEGORY_SERVER;
// After an accept error (out of descriptors, a connection reset before it was taken) the
// next accept is started after this pause, so that a lasting error does not spin.
constexpr auto kAcceptRetryDelay = std::chrono::milliseconds(100);

using WorkGuard = asio::executor_work_guard<asio::io_context::executor_type>;

// Owned by start and stop, which run on one thread.
std::unique_ptr<WorkGuard> gWork;
std::unique_ptr<boost::thread_group> gThreads;
std::shared_ptr<asio::steady_timer> gAcceptRetry;

void StartAccept();
void StartRead(const ServiceConnectionPtr& connection);

bool IsNoticeClient(const _CONNSVC_SERVICE_CONNECTION& c) {
  return c.connectionState == _CONNSVC_SERVICE_CONNECTION::StateReading && c.serviceMode == 1;
}

// Takes the record out of the list and closes its socket. I/O thread.
void CloseClient(const ServiceConnectionPtr& connection) {
  auto& server = Connsvc_Server();
  connection->readBuffer.reset();
  std::lock_guard<std::mutex> lock(server.clientsLock);
  auto it = std::find(server.clients.begin(), server.clients.end(), connection);
  if (it != server.clients.end()) server.clients.erase(it);
  connection->connectionState = _CONNSVC_SERVICE_CONNECTION::StateNew;
  boost::system::error_code ignored;
  connection->socket->close(ignored);
}

void Dispatch(const ServiceConnectionPtr& connection, uint32_t size) {
  uint8_t* msg = connection->readBuffer.get();
  const uint32_t kind = ConnMsg_GetU32(msg + CONN_OFFSET_KIND);
  const uint32_t type = ConnMsg_GetU32(msg + CONN_OFFSET_TYPE);
  switch (kind) {
    case CONN_KIND_REQUEST: {
      const int32_t result = Connsvc_Service_RequestHandler(connection->socket, msg, size);
      CONN_TRACE(kCategory, 2, L"request type %u handled: %d", type, result);
      break;
    }
    case CONN_KIND_RESPONSE:
      CONN_TRACE(kCategory, 2, L"response type %u from a client dropped", type);
      break;
    case CONN_KIND_INDICATION:
      Connsvc_Service_IndicationHandler(connection->socket, msg, size);
      break;
    default:
      CONN_TRACE(kCategory, 1, L"message of unknown kind %u dropped", kind);
      break;
  }
}

void OnBody(const ServiceConnectionPtr& connection, const boost::system::error_code& error, size_t bytes,
            uint32_t size) {
  if (error || bytes != size - CONN_PREFIX_SIZE || !connection->readBuffer) {
    CONN_TRACE(kCategory, 2, L"client read ended: %S", error.message().c_str());
    CloseClient(connection);
    return;
  }
  Dispatch(connection, size);
  StartRead(connection);
}

void OnPrefix(const ServiceConnectionPtr& connection, const boost::system::error_code& error, size_t bytes) {
  if (error || !connection->readBuffer) {
    CONN_TRACE(kCategory, 2, L"client read ended: %S", error.message().c_str());
    CloseClient(connection);
    return;
  }
  uint8_t* msg = connection->readBuffer.get();
  if (!ConnMsg_CheckPrefix(msg, bytes, CONNSVC_MESSAGE_BUFFER_SIZE)) {
    CONN_TRACE(kCategory, 1, L"bad message header (magic %08x, size %u): client closed",
               ConnMsg_GetU32(msg + CONN_OFFSET_MAGIC), ConnMsg_GetU32(msg + CONN_OFFSET_SIZE));
    CloseClient(connection);
    return;
  }
  const uint32_t size = ConnMsg_GetU32(msg + CONN_OFFSET_SIZE);
  asio::async_read(
      *connection->socket, asio::buffer(msg + CONN_PREFIX_SIZE, size - CONN_PREFIX_SIZE),
      [connection, size](const boost::system::error_code& e, size_t n) { OnBody(connection, e, n, size); });
}

void StartRead(const ServiceConnectionPtr& connection) {
  asio::async_read(
      *connection->socket, asio::buffer(connection->readBuffer.get(), CONN_PREFIX_SIZE),
      [connection](const boost::system::error_code& e, size_t n) { OnPrefix(connection, e, n); });
}

void RetryAccept() {
  auto& server = Connsvc_Server();
  gAcceptRetry = std::make_shared<asio::steady_timer>(server.io, kAcceptRetryDelay);
  gAcceptRetry->async_wait([](const boost::system::error_code& e) {
    if (!e && Connsvc_Server().state == _CONNSVC_SERVER::Started) StartAccept();
  });
}

void OnAccept(const ServiceConnectionPtr& connection, const boost::system::error_code& error) {
  auto& server = Connsvc_Server();
  if (error) {
    if (error == asio::error::operation_aborted) {
      CONN_TRACE(kCategory, 2, L"accept cancelled");
    } else {
      CONN_LOG(kCategory, 1, L"Accept failed: %S (%d)", error.message().c_str(), error.value());
    }
    CloseClient(connection);
    if (error != asio::error::operation_aborted && server.state == _CONNSVC_SERVER::Started) RetryAccept();
    return;
  }
  if (server.state != _CONNSVC_SERVER::Started && server.state != _CONNSVC_SERVER::Starting) {
    CloseClient(connection);
    return;
  }
  connection->readBuffer = Connsvc_Service_NewBuffer();
  if (!connection->readBuffer) {
    CONN_TRACE(kCategory, 1, L"no read buffer for a new client");
    CloseClient(connection);
  } else {
    connection->connectionState = _CONNSVC_SERVICE_CONNECTION::StateReading;
    StartRead(connection);
  }
  StartAccept();
}

// Makes the record of the next client and starts accepting into it; 2 while an accept is
// pending, -2 when the record cannot be made.
int32_t Accept() {
  auto& server = Connsvc_Server();
  ServiceConnectionPtr connection(new (std::nothrow) _CONNSVC_SERVICE_CONNECTION,
                                  ConnSvc_Service_Connection_Deleter());
  if (!connection) return -2;
  connection->socket = std::make_shared<tcp::socket>(server.io);
  {
    std::lock_guard<std::mutex> lock(server.clientsLock);
    server.clients.push_back(connection);
  }
  server.acceptor->async_accept(
      *connection->socket, [connection](const boost::system::error_code& e) { OnAccept(connection, e); });
  return 2;
}

void StartAccept() {
  auto& server = Connsvc_Server();
  if (!server.acceptor || !server.acceptor->is_open()) return;
  if (Accept() < 0) {
    CONN_LOG(kCategory, 1, L"Accept failed: no memory for a client");
    RetryAccept();
  }
}

void StartWrite(const ServiceConnectionPtr& connection);

void OnWritten(const ServiceConnectionPtr& connection, const boost::system::error_code& error) {
  auto& done = connection->writes.front();
  const uint8_t* msg = done.buffer.get();
  const uint32_t type = ConnMsg_GetU32(msg + CONN_OFFSET_TYPE);
  const uint32_t kind = ConnMsg_GetU32(msg + CONN_OFFSET_KIND);
  if (error) {
    CONN_TRACE(kCategory, 1, L"write of type %u failed: %S", type, error.message().c_str());
  } else {
    CONN_TRACE(kCategory, 2, L"type %u written", type);
  }
  connection->writes.pop_front();
  if (!error && type == CONN_TYPE_DEVICELIST && kind == CONN_KIND_RESPONSE)
    Connsvc_Service_SendInitialDeviceList(connection->socket);
  if (!connection->writes.empty()) StartWrite(connection);
}

void StartWrite(const ServiceConnectionPtr& connection) {
  auto& next = connection->writes.front();
  if (!connection->socket->is_open()) {
    CONN_TRACE(kCategory, 2, L"socket closed: %zu messages dropped", connection->writes.size());
    connection->writes.clear();
    return;
  }
  asio::async_write(*connection->socket, asio::buffer(next.buffer.get(), next.size),
                    [connection](const boost::system::error_code& e, size_t) { OnWritten(connection, e); });
}

// Builds one notice for every notice client and sends it. Any thread.
void Broadcast(const UsbDevicePtr& device, uint32_t type, const wchar_t* logFormat) {
  auto& server = Connsvc_Server();
  if (!server.noticesEnabled) {
    CONN_TRACE(kCategory, 2, L"notice type %u not sent: no client asked for the device list", type);
    return;
  }
  std::lock_guard<std::mutex> lock(server.clientsLock);
  for (const auto& client : server.clients) {
    if (!IsNoticeClient(*client)) continue;
    ConnMessageBuffer buffer = Connsvc_Service_NewBuffer();
    if (!buffer) {
      CONN_TRACE(kCategory, 1, L"notice allocation failed: remaining clients get no notice");
      return;
    }
    const uint32_t size = Connsvc_Service_BuildDeviceIndication(buffer.get(), type, device.get());
    if (logFormat) CONN_LOG(kCategory, 2, logFormat, device ? device->interfacePath : "");
    Connsvc_Service_Send(std::move(buffer), size, client->socket);
  }
}

}  // namespace

void ConnSvc_Service_Connection_Deleter::operator()(_CONNSVC_SERVICE_CONNECTION* connection) const {
  if (connection && connection->socket) {
    boost::system::error_code ignored;
    connection->socket->close(ignored);
  }
  delete connection;
}

ConnMessageBuffer Connsvc_Service_NewBuffer() {
  return ConnMessageBuffer(new (std::nothrow) uint8_t[CONNSVC_MESSAGE_BUFFER_SIZE]);
}

_CONNSVC_SERVER& Connsvc_Server() {
  // Lives until exit: completions and notices may still reach it from other threads while
  // static destructors run.
  static auto* server = new _CONNSVC_SERVER();
  return *server;
}

int32_t Connsvc_Service_Start() {
  auto& server = Connsvc_Server();
  server.state = _CONNSVC_SERVER::Starting;
  server.ruleIdCounter = 1000;
  server.connectionIdCounter = 1000;
  server.noticesEnabled = 0;
  server.acceptor.reset();
  server.endpoint.reset();
  for (auto& s : server.statistics) s = 0;

  auto fail = [&](int32_t result) {
    server.state = _CONNSVC_SERVER::Stopped;
    if (server.acceptor && server.acceptor->is_open()) {
      boost::system::error_code ignored;
      server.acceptor->cancel(ignored);
      server.acceptor->close(ignored);
    }
    server.acceptor.reset();
    server.endpoint.reset();
    gWork.reset();
    return result;
  };

  const auto& config = Connsvc_Config();
  boost::system::error_code error;
  const auto address = asio::ip::make_address(config.serverAddress, error);
  if (error) return fail(-2);
  server.endpoint = std::make_shared<tcp::endpoint>(address, uint16_t(config.serverPort));
  server.acceptor = std::make_shared<tcp::acceptor>(server.io);
  server.io.restart();

  if (server.acceptor->open(server.endpoint->protocol(), error)) {
    CONN_TRACE(kCategory, 1, L"listening socket: %S", error.message().c_str());
    return fail(-21);
  }
  if (server.acceptor->set_option(tcp::acceptor::reuse_address(true), error)) {
    CONN_TRACE(kCategory, 1, L"address reuse: %S", error.message().c_str());
    return fail(-22);
  }
  if (server.acceptor->bind(*server.endpoint, error)) {
    CONN_TRACE(kCategory, 1, L"bind to %S:%u: %S", config.serverAddress.c_str(), config.serverPort,
               error.message().c_str());
    return fail(-23);
  }
  if (server.acceptor->listen(asio::socket_base::max_listen_connections, error)) {
    CONN_TRACE(kCategory, 1, L"listen: %S", error.message().c_str());
    return fail(-24);
  }
  const int32_t accepting = Accept();
  if (accepting < 0) return fail(accepting);

  gWork = std::make_unique<WorkGuard>(server.io.get_executor());
  gThreads = std::make_unique<boost::thread_group>();
  boost::thread* thread = nullptr;
  try {
    thread = gThreads->create_thread([&server] { server.io.run(); });
  } catch (const std::exception& e) {
    CONN_TRACE(kCategory, 1, L"I/O thread: %S", e.what());
  }
  if (!thread || !gThreads->is_thread_in(thread)) return fail(-2);
  server.state = _CONNSVC_SERVER::Started;
  return 0;
}

void Connsvc_Service_Stop() {
  auto& server = Connsvc_Server();
  server.state = _CONNSVC_SERVER::Stopping;
  // Sockets are only ever touched on the I/O thread.
  auto closeAll = [&server] {
    boost::system::error_code ignored;
    if (gAcceptRetry) gAcceptRetry->cancel();
    if (server.acceptor && server.acceptor->is_open()) {
      server.acceptor->cancel(ignored);
      server.acceptor->close(ignored);
    }
    std::lock_guard<std::mutex> lock(server.clientsLock);
    while (!server.clients.empty()) {
      auto client = server.clients.front();
      server.clients.erase(server.clients.begin());
      client->connectionState = _CONNSVC_SERVICE_CONNECTION::StateNew;
      client->socket->close(ignored);
    }
  };
  if (gThreads) {
    std::promise<void> closed;
    asio::post(server.io, [&] {
      closeAll();
      closed.set_value();
    });
    closed.get_future().wait();
    server.io.stop();
    gThreads->join_all();
    gThreads.reset();
  } else {
    closeAll();
  }
  gWork.reset();
  // The completions of the closed sockets (all aborted) still hold their records: run them
  // here, now that no I/O thread runs, so that nothing is left for the next start.
  server.io.restart();
  server.io.poll();
  gAcceptRetry.reset();
  server.acceptor.reset();
  server.endpoint.reset();
}

ServiceConnectionPtr Connsvc_Service_FindConnection(const ConnSocketPtr& socket) {
  auto& server = Connsvc_Server();
  std::lock_guard<std::mutex> lock(server.clientsLock);
  for (const auto& c : server.clients)
    if (c->socket == socket) return c;
  return nullptr;
}

void Connsvc_Service_Send(ConnMessageBuffer buffer, uint32_t size, const ConnSocketPtr& socket) {
  if (!buffer || !socket || size < CONN_MIN_MESSAGE_SIZE || size > CONNSVC_MESSAGE_BUFFER_SIZE) return;
  auto& server = Connsvc_Server();
  // The buffer rides in a shared holder because posted handlers must be copyable.
  auto held = std::make_shared<ConnMessageBuffer>(std::move(buffer));
  asio::post(server.io, [held, size, socket] {
    auto connection = Connsvc_Service_FindConnection(socket);
    if (!connection || !socket->is_open()) {
      CONN_TRACE(kCategory, 2, L"message type %u to a closed socket dropped",
                 ConnMsg_GetU32(held->get() + CONN_OFFSET_TYPE));
      return;
    }
    connection->writes.push_back({std::move(*held), size});
    if (connection->writes.size() == 1) StartWrite(connection);
  });
}

void Connsvc_Service_NotificationDeviceArrival(const UsbDevicePtr& device) {
  Broadcast(device, CONN_TYPE_DEVICEADD, L"Send DEVICEADD Ind. devicePath %hs");
}

void Connsvc_Service_NotificationDeviceAttach(const UsbDevicePtr& device) {
  Broadcast(device, CONN_TYPE_DEVICEATTACH, nullptr);
}

void Connsvc_Service_NotificationDeviceRemoved(const UsbDevicePtr& device) {
  Broadcast(device, CONN_TYPE_DEVICEREMOVE, L"Send DEVICEREMOVE Ind. devicePath %hs");
}

void Connsvc_Service_NotificationDeviceHandleClosed(const UsbDevicePtr& device) {
  Broadcast(device, CONN_TYPE_DEVICEHANDLECLOSED, L"Send DEVICEHANDLECLOSED Ind. devicePath %hs");
}

void Connsvc_Service_NotificationDeviceArrival(const UsbDevicePtr& device, const ConnSocketPtr& socket) {
  auto& server = Connsvc_Server();
  if (!server.noticesEnabled) {
    CONN_TRACE(kCategory, 2, L"device list not sent: notices are not enabled");
    return;
  }
  std::lock_guard<std::mutex> lock(server.clientsLock);
  if (server.clients.empty()) {
    CONN_LOG(kCategory, 2, L"ServiceConnectionList is empty.");
    return;
  }
  for (const auto& client : server.clients) {
    if (client->socket != socket) continue;
    if (!IsNoticeClient(*client)) {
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
    Connsvc_Service_Send(std::move(buffer), size, client->socket);
  }
}
