#include "pontisvc/service/LibraryServer.h"

#include <boost/asio/executor_work_guard.hpp>
#include <memory>
#include <thread>

#include "pontisvc/common/ConnLog.h"
#include "pontisvc/common/ConnMessage.h"
#include "pontisvc/common/ServicePort.h"
#include "pontisvc/service/Config.h"
#include "pontisvc/service/Requests.h"

namespace asio = boost::asio;
using asio::ip::tcp;

namespace {

constexpr uint32_t kCategory = CONNLOG_CATEGORY_SERVER;

using WorkGuard = asio::executor_work_guard<asio::io_context::executor_type>;

// Owned by start and stop, which run on one thread; the context lives until exit, because
// completions may still reach it from other threads while static destructors run.
struct DefaultServer {
  asio::io_context io;
  ConnsvcRequests requests;
  std::unique_ptr<connsvc::Server> server;
  std::unique_ptr<WorkGuard> work;
  std::thread thread;
  boost::system::error_code startError;
  bool published = false;
};

DefaultServer& Default() {
  static auto* d = new DefaultServer();
  return *d;
}

connsvc::ServerLimits LimitsOf(const _CONNSVC_CONFIG& c) {
  connsvc::ServerLimits limits;
  limits.idleTimeoutMs = c.clientIdleTimeout;
  limits.outputLimit = c.clientOutputLimit;
  limits.clientLimit = c.clientLimit;
  return limits;
}

// Runs what the closed sockets and timers still have queued, now that no I/O thread runs,
// so that nothing is left for the next start.
void Drain(DefaultServer& d) {
  d.io.restart();
  d.io.poll();
}

}  // namespace

int32_t Connsvc_Service_Start() {
  auto& d = Default();
  const auto& config = Connsvc_Config();
  boost::system::error_code error;
  const auto address = asio::ip::make_address(config.serverAddress, error);
  if (error) {
    d.startError = error;
    return conn::kNoMemory;
  }
  d.io.restart();
  d.server = std::make_unique<connsvc::Server>(d.io.get_executor(), win::DefaultClock(),
                                               tcp::endpoint(address, uint16_t(config.serverPort)),
                                               d.requests, LimitsOf(config));
  const int32_t result = d.server->Start();
  d.startError = d.server->StartError();
  if (result < 0) {
    d.server.reset();
    Drain(d);
    return result;
  }
  d.work = std::make_unique<WorkGuard>(d.io.get_executor());
  try {
    d.thread = std::thread([&d] { d.io.run(); });
  } catch (const std::exception& e) {
    CONN_TRACE(kCategory, 1, L"I/O thread: %S", e.what());
    d.work.reset();
    d.server->Stop();
    Drain(d);
    d.server.reset();
    return conn::kNoMemory;
  }
  const uint16_t port = d.server->Endpoint().port();
  CONN_LOG(kCategory, 2, L"Listening on %hs port %u", config.serverAddress.c_str(), unsigned(port));
  d.published = ConnPort_Publish(port);
  if (!d.published) CONN_TRACE(kCategory, 1, L"port %u not published", unsigned(port));
  return conn::kSuccess;
}

void Connsvc_Service_Stop() {
  auto& d = Default();
  if (!d.server) return;
  if (d.published) ConnPort_Unpublish();
  d.published = false;
  d.server->Stop();
  d.work.reset();
  d.io.stop();
  if (d.thread.joinable()) d.thread.join();
  Drain(d);
  d.server.reset();
}

boost::system::error_code Connsvc_Service_StartError() { return Default().startError; }

connsvc::Server* Connsvc_Service_Server() { return Default().server.get(); }

asio::io_context& Connsvc_Service_IoContext() { return Default().io; }

void Connsvc_Service_Send(ConnMessageBuffer buffer, uint32_t size, const ConnSocketPtr& socket) {
  auto* server = Connsvc_Service_Server();
  auto client = server && socket ? server->FindClient(socket) : nullptr;
  if (!client) {
    CONN_TRACE(kCategory, 2, L"message to a socket that is no client dropped");
    return;
  }
  client->Send(std::move(buffer), size);
}

void Connsvc_Service_NotificationDeviceArrival(const UsbDevicePtr& device) {
  if (auto* server = Connsvc_Service_Server())
    server->Broadcast(CONN_TYPE_DEVICEADD, device, L"Send DEVICEADD Ind. devicePath %hs");
}

void Connsvc_Service_NotificationDeviceAttach(const UsbDevicePtr& device) {
  if (auto* server = Connsvc_Service_Server()) server->Broadcast(CONN_TYPE_DEVICEATTACH, device, nullptr);
}

void Connsvc_Service_NotificationDeviceRemoved(const UsbDevicePtr& device) {
  if (auto* server = Connsvc_Service_Server())
    server->Broadcast(CONN_TYPE_DEVICEREMOVE, device, L"Send DEVICEREMOVE Ind. devicePath %hs");
}

void Connsvc_Service_NotificationDeviceHandleClosed(const UsbDevicePtr& device) {
  if (auto* server = Connsvc_Service_Server())
    server->Broadcast(CONN_TYPE_DEVICEHANDLECLOSED, device, L"Send DEVICEHANDLECLOSED Ind. devicePath %hs");
}

void Connsvc_Service_NotificationDeviceArrival(const UsbDevicePtr& device, const ConnSocketPtr& socket) {
  if (auto* server = Connsvc_Service_Server()) server->NotifyArrival(device, socket);
}
