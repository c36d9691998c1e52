// The library's connections to the service: opened blocking, read on the one I/O thread (one
// message at a time, checked before it is taken), and the requests that wait for their
// responses on the calling thread.
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <cstring>
#include <thread>

#include "pontis/core/Core.h"
#include "pontisvc/common/ConnLog.h"
#include "pontisvc/common/ConnMessage.h"
#include "pontisvc/common/ConnRecords.h"
#include "pontisvc/common/ServicePort.h"

namespace asio = boost::asio;
using asio::ip::tcp;

namespace pontis {

std::atomic<uint32_t> gRequestTimeMs{5000};

namespace {

constexpr uint32_t kCategory = CONNLOG_CATEGORY_LIBRARY;
constexpr uint32_t kEndOfStream = 2;

struct Io {
  asio::io_context io;
  std::unique_ptr<asio::executor_work_guard<asio::io_context::executor_type>> work;
  std::thread thread;
  std::atomic<int> running{0};
  _REQUEST_QUEUE pending;
};
Io& TheIo() {
  static auto* io = new Io();
  return *io;
}

void ReadHeader(const ServiceConnectionPtr& c);

// The connection failed: the library's own tells the application, a stack's leaves its stack.
void Failed(const ServiceConnectionPtr& c, const boost::system::error_code& error) {
  const uint32_t code = error == asio::error::eof ? kEndOfStream : uint32_t(error.value());
  CONN_TRACE(kCategory, 2, L"service connection ended: %S", error.message().c_str());
  if (c->own) {
    ConnLog_Print(CONNLOG_CATEGORY_LIBRARY, 2, __func__, __LINE__, true, L"ServiceSocket closed. code : %d",
                  int(code));
    OnServiceEnd(code);
    Socket_Close(c);
    if (OwnConnection() == c) OwnConnection().reset();
    return;
  }
  Socket_Close(c);
  std::lock_guard<std::mutex> lock(StackTableLock());
  for (int32_t handle : Stacks())
    if (auto stack = Lookup<StackObject>(handle, KindStack); stack && stack->connection == c)
      stack->connection.reset();
}

void Dispatch(uint8_t* msg, uint32_t size) {
  const uint32_t type = ConnMsg_GetU32(msg + CONN_OFFSET_TYPE);
  switch (type) {
    case CONN_TYPE_DEVICEADD:
    case CONN_TYPE_DEVICEREMOVE:
    case CONN_TYPE_APPATTACH:
    case CONN_TYPE_DEVICEATTACH:
    case CONN_TYPE_DEVICEHANDLECLOSED:
      OnIndication(type, msg, size);
      return;
    case CONN_TYPE_SERVICEMODE:
    case CONN_TYPE_VERSION:
    case 3:
    case 4:
    case CONN_TYPE_DEVICELIST:
    case CONN_TYPE_CONNECTIONOPEN:
    case CONN_TYPE_CONNECTIONCLOSE: {
      if (size < CONN_REQUEST_HEADER_SIZE) return;
      RequestItemPtr item = RequestItem_Find(&TheIo().pending, ConnMsg_GetU32(msg + CONN_OFFSET_SEQUENCE));
      if (!item) {
        CONN_TRACE(kCategory, 2, L"response type %u that nobody waits for dropped", type);
        return;
      }
      RequestItem_SetResponse(item, msg, size);
      bool copied;
      {
        std::lock_guard<std::mutex> lock(item->lock);
        copied = item->response != nullptr;
      }
      if (copied) RequestItem_Complete(item);
      return;
    }
    default:
      CONN_TRACE(kCategory, 2, L"message type %u dropped", type);
  }
}

void ReadBody(const ServiceConnectionPtr& c, uint32_t size) {
  asio::async_read(*c->socket, asio::buffer(c->buffer.get() + CONN_PREFIX_SIZE, size - CONN_PREFIX_SIZE),
                   [c, size](const boost::system::error_code& e, size_t) {
                     if (e) return Failed(c, e);
                     Dispatch(c->buffer.get(), size);
                     ReadHeader(c);
                   });
}

void ReadHeader(const ServiceConnectionPtr& c) {
  asio::async_read(*c->socket, asio::buffer(c->buffer.get(), CONN_PREFIX_SIZE),
                   [c](const boost::system::error_code& e, size_t n) {
                     if (e) return Failed(c, e);
                     // A message that is not one, or that would not fit the block, ends the link.
                     if (!ConnMsg_CheckPrefix(c->buffer.get(), n, kBlockSize)) {
                       CONN_TRACE(kCategory, 1, L"bad message from the service: link closed");
                       return Failed(c, asio::error::eof);
                     }
                     ReadBody(c, ConnMsg_GetU32(c->buffer.get() + CONN_OFFSET_SIZE));
                   });
}

void StartWrite(const ServiceConnectionPtr& c) {
  if (c->writing || c->writes.empty()) return;
  c->writing = true;
  auto& front = c->writes.front();
  asio::async_write(*c->socket, asio::buffer(front.first.get(), front.second),
                    [c](const boost::system::error_code& e, size_t) {
                      if (e) CONN_TRACE(kCategory, 1, L"write to the service: %S", e.message().c_str());
                      c->writes.pop_front();
                      c->writing = false;
                      StartWrite(c);
                    });
}

template <typename Record>
Block Build(const Record& record) {
  Block block = NewBlock(Pool::Request);
  if (block) ConnRecord_Write(block.get(), record);
  return block;
}

template <typename Record>
void RequestHeader(Record& r, uint32_t type) {
  uint8_t head[CONN_REQUEST_HEADER_SIZE];
  ConnMsg_WriteHeader(head, type, sizeof(Record), CONN_KIND_REQUEST);
  std::memcpy(&r, head, sizeof head);
}

}  // namespace

asio::io_context& IoContext() { return TheIo().io; }

ServiceConnectionPtr& OwnConnection() {
  static auto* own = new ServiceConnectionPtr();
  return *own;
}

void StartIoThread() {
  auto& t = TheIo();
  if (t.running.exchange(1)) return;
  t.io.restart();
  t.work = std::make_unique<asio::executor_work_guard<asio::io_context::executor_type>>(t.io.get_executor());
  t.thread = std::thread([&t] { t.io.run(); });
}

void StopIoThread() {
  auto& t = TheIo();
  t.work.reset();
  t.io.stop();
  if (t.thread.joinable()) t.thread.join();
  t.io.restart();
  t.io.poll();
  t.running = 0;
  RequestQueue_Clear(&t.pending);
}

int32_t Socket_Open(ServiceConnectionPtr& slot, bool own) {
  const uint16_t port = ConnPort_ClientPort();
  auto c = std::make_shared<ServiceConnection>();
  c->own = own;
  c->endpoint = tcp::endpoint(asio::ip::make_address_v4("127.0.0.1"), port);
  c->socket = std::make_shared<tcp::socket>(IoContext());
  boost::system::error_code e;
  if (c->socket->connect(c->endpoint, e)) {
    CONN_TRACE(kCategory, 1, L"connect to the service: %S", e.message().c_str());
    c->socket->close(e);
    return -1;
  }
  c->socket->set_option(tcp::no_delay(true), e);
  c->buffer = NewBlock(Pool::Response);
  if (!c->buffer) {
    c->socket->close(e);
    return -2;
  }
  StartIoThread();
  slot = c;
  asio::post(IoContext(), [c] { ReadHeader(c); });
  return 0;
}

void Socket_Close(const ServiceConnectionPtr& c) {
  if (!c) return;
  asio::post(IoContext(), [c] {
    boost::system::error_code ignored;
    c->socket->cancel(ignored);
    c->socket->close(ignored);
  });
}

int32_t Request_SendAndWait(const ServiceConnectionPtr& c, Block request, uint32_t size, uint8_t* response,
                            uint32_t& responseLength, uint32_t& status) {
  status = 1;
  responseLength = 0;
  if (!c || !request || size == 0 || !response) return -4;
  auto& pending = TheIo().pending;
  RequestItemPtr item = RequestItem_New(&pending, ConnMsg_GetU32(request.get() + CONN_OFFSET_SEQUENCE));
  if (!item) {
    status = 3;
    return -2;
  }
  auto held = std::make_shared<Block>(std::move(request));
  asio::post(IoContext(), [c, held, size] {
    c->writes.emplace_back(std::move(*held), size);
    StartWrite(c);
  });
  RequestItem_Wait(item, &pending, gRequestTimeMs);
  int32_t result = -7;
  status = 7;
  {
    std::lock_guard<std::mutex> lock(item->lock);
    if (item->response && item->responseSize >= CONN_RESPONSE_HEADER_SIZE) {
      responseLength = item->responseSize;
      std::memcpy(response, item->response.get(), std::min<uint32_t>(item->responseSize, kBlockSize));
      status = ConnMsg_GetU32(item->response.get() + CONN_OFFSET_STATUS);
      result = 0;
    }
  }
  RequestItem_Remove(item, &pending);
  return result;
}

namespace {

// One request with its response block; the status mapped to a result.
template <typename Record>
int32_t Exchange(const ServiceConnectionPtr& c, const Record& record, Block& response, uint32_t& length) {
  Block request = Build(record);
  response = NewBlock(Pool::Response);
  if (!request || !response) return -2;
  uint32_t status = 0;
  const int32_t result =
      Request_SendAndWait(c, std::move(request), sizeof(Record), response.get(), length, status);
  if (result != 0) return result;
  return status == 0 ? 0 : ConnMsg_ResultFromStatus(status);
}

}  // namespace

int32_t Request_SetMode(const ServiceConnectionPtr& c, uint32_t mode) {
  if (mode != 1 && mode != 2) return -4;
  ConnServiceModeReq request = {};
  RequestHeader(request, CONN_TYPE_SERVICEMODE);
  request.mode.set(mode);
  Block response(nullptr, BlockReturn{Pool::Response});
  uint32_t length = 0;
  return Exchange(c, request, response, length);
}

int32_t Request_Version(const ServiceConnectionPtr& c) {
  ConnRequestHeader request = {};
  RequestHeader(request, CONN_TYPE_VERSION);
  Block response(nullptr, BlockReturn{Pool::Response});
  uint32_t length = 0;
  const int32_t result = Exchange(c, request, response, length);
  ConnVersionRsp version;
  if (result != 0 || !ConnRecord_Read(response.get(), length, version) ||
      version.protocolVersion.get() != 2 || version.reserved.get() != 0)
    return -18;
  return 0;
}

int32_t Request_DeviceScan(const ServiceConnectionPtr& c) {
  ConnRequestHeader request = {};
  RequestHeader(request, CONN_TYPE_DEVICELIST);
  Block response(nullptr, BlockReturn{Pool::Response});
  uint32_t length = 0;
  return Exchange(c, request, response, length);
}

int32_t Connection_Open(const ServiceConnectionPtr& c, const char* suid, ConnectionObject& connection) {
  ConnConnectionOpenReq request = {};
  RequestHeader(request, CONN_TYPE_CONNECTIONOPEN);
  std::strncpy(request.deviceId, suid, sizeof request.deviceId - 1);
  std::memcpy(&request.param, &connection.param, sizeof request.param);
  Block response(nullptr, BlockReturn{Pool::Response});
  uint32_t length = 0;
  const int32_t result = Exchange(c, request, response, length);
  if (result != 0) return result;
  ConnConnectionOpenRsp answer;
  if (!ConnRecord_Read(response.get(), length, answer)) return -1;
  connection.serviceId = answer.serviceConnectionId.get();
  connection.localPort = answer.localPort.get();
  connection.clientPort = answer.clientPort.get();
  return 0;
}

int32_t Connection_Close(const ServiceConnectionPtr& c, const char* suid, uint32_t serviceId) {
  ConnConnectionCloseReq request = {};
  RequestHeader(request, CONN_TYPE_CONNECTIONCLOSE);
  std::strncpy(request.deviceId, suid, sizeof request.deviceId - 1);
  request.serviceConnectionId.set(serviceId);
  Block response(nullptr, BlockReturn{Pool::Response});
  uint32_t length = 0;
  return Exchange(c, request, response, length);
}

}  // namespace pontis
