#include "app/link/ASIUtil.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <boost/system/system_error.hpp>

#include <cstdio>
#include <exception>
#include <string>

#include "corvex/Log.h"
#include "platform/sync/Clock.h"
#include "platform/text/Convert.h"
#include "pontisvc/common/ConnRecords.h"
#include "pontisvc/common/ServicePort.h"

namespace asio = boost::asio;
using asio::ip::tcp;

namespace {

constexpr uint32_t kVersionQuerySize = sizeof(ConnRequestHeader);
static_assert(kVersionQuerySize == 20 && CONN_SIZE_VERSION_RSP == 96 &&
              CONN_SIZE_APPATTACH_FROM_CLIENT_MAX == 272);

std::wstring Wide(const char* text) { return win::Utf8ToWide(text); }

// "vesk pc app start | 2024-03-07 09:05:02.041", the PC's local time.
std::string AppTag() {
  win::SYSTEMTIME t{};
  win::GetLocalTime(&t);
  char tag[64];
  std::snprintf(tag, sizeof tag, "vesk pc app start | %d-%02d-%02d %02d:%02d:%02d.%03d", int(t.wYear),
                int(t.wMonth), int(t.wDay), int(t.wHour), int(t.wMinute), int(t.wSecond),
                int(t.wMilliseconds));
  return tag;
}

}  // namespace

// One exchange's connection. Its operations run on the sender's thread; Close may come from
// any thread and runs there too.
class ASIUtil::Exchange {
 public:
  Exchange() : socket(io) {}

  void Close() {
    asio::post(io, [this] {
      boost::system::error_code ignored;
      socket.close(ignored);
    });
  }

  // Starts one operation with a completion handler and runs it to its end, at most bound;
  // a failure, a close or the end of the time throws the socket layer's error.
  template <typename Operation>
  void Run(std::chrono::milliseconds bound, Operation start) {
    bool done = false;
    boost::system::error_code result;
    start([&](const boost::system::error_code& e, auto&&...) {
      done = true;
      result = e;
    });
    io.restart();
    io.run_for(bound);
    if (!done) {
      boost::system::error_code ignored;
      socket.close(ignored);
      io.restart();
      io.run();
      throw boost::system::system_error(asio::error::timed_out);
    }
    if (result) throw boost::system::system_error(result);
  }

  asio::io_context io;
  tcp::socket socket;
};

ASIUtil& ASIUtil::GetMutex() {
  static ASIUtil instance;
  return instance;
}

ASIUtil::~ASIUtil() {
  // The process is ending: the sender stops without a word, as the log may be gone already.
  {
    std::lock_guard<std::mutex> state(_stateLock);
    _sending = false;
  }
  _wake.notify_all();
  {
    std::lock_guard<std::mutex> hold(_exchangeLock);
    _stopped = true;
    if (_exchange) _exchange->Close();
  }
  if (_sender.joinable()) _sender.join();
}

void ASIUtil::StartSending(std::atomic<bool>* flag) {
  std::lock_guard<std::mutex> hold(_mutex);
  _Log(1, L"ASIUtil::StartSending", __LINE__, L"Starting App Start Indication Thread");
  {
    std::lock_guard<std::mutex> exchange(_exchangeLock);
    _stopped = false;
  }
  {
    std::lock_guard<std::mutex> state(_stateLock);
    _sending = true;
    if (flag) *flag = true;
    if (_senderRunning && _count < kMaxIndications) return;  // it goes on with its count
  }
  // A sender that has sent its last indication is done (or about to be); a new one starts
  // from the first.
  JoinSender();
  {
    std::lock_guard<std::mutex> state(_stateLock);
    _senderRunning = true;
    _count = 0;
  }
  _sender = std::thread(&ASIUtil::SendingThread, this);
}

void ASIUtil::StopSending(std::atomic<bool>* flag) {
  std::lock_guard<std::mutex> hold(_mutex);
  _Log(1, L"ASIUtil::StopSending", __LINE__, L"Stopping any ongoing App Start Indication Thread");
  {
    std::lock_guard<std::mutex> state(_stateLock);
    _sending = false;
  }
  _wake.notify_all();
  if (flag) *flag = false;
  {
    // A service that took the connection but never answers must not hold the stop.
    std::lock_guard<std::mutex> exchange(_exchangeLock);
    _stopped = true;
    if (_exchange) _exchange->Close();
  }
  JoinSender();
}

void ASIUtil::StopSendingThread() { GetMutex().StopSending(); }

void ASIUtil::JoinSender() {
  if (_sender.joinable()) _sender.join();
}

void ASIUtil::SetTimingForTest(std::chrono::milliseconds interval, std::chrono::milliseconds ioBound) {
  _intervalMs = interval.count();
  _ioBoundMs = ioBound.count();
}

void ASIUtil::SendingThread() {
  for (int n = 1;; ++n) {
    {
      std::lock_guard<std::mutex> state(_stateLock);
      if (!_sending) {
        _senderRunning = false;
        return;
      }
      _count = n;
    }
    SendIndication(n);
    std::unique_lock<std::mutex> state(_stateLock);
    if (n == kMaxIndications) {
      _senderRunning = false;
      return;
    }
    _wake.wait_for(state, std::chrono::milliseconds(_intervalMs.load()), [this] { return !_sending; });
  }
}

void ASIUtil::SendIndication(int n) {
  static const wchar_t kFn[] = L"ASIUtil::SendIndication";
  Exchange exchange;
  {
    std::lock_guard<std::mutex> hold(_exchangeLock);
    if (_stopped) return;  // a stop came first: nothing more goes out until the next start
    _exchange = &exchange;
  }
  const std::chrono::milliseconds bound(_ioBoundMs.load());
  try {
    const tcp::endpoint service(asio::ip::address_v4::loopback(), ConnPort_ClientPort());
    exchange.Run(bound, [&](auto handler) { exchange.socket.async_connect(service, handler); });

    ConnRequestHeader query = {};
    query.base.magic.set(CONN_MAGIC);
    query.base.type.set(CONN_TYPE_VERSION);
    query.base.size.set(kVersionQuerySize);
    query.base.kind.set(CONN_KIND_REQUEST);
    query.sequence.set(1);
    exchange.Run(bound, [&](auto handler) {
      asio::async_write(exchange.socket, asio::buffer(&query, sizeof query), handler);
    });
    ConnVersionRsp reply;
    exchange.Run(bound, [&](auto handler) {
      asio::async_read(exchange.socket, asio::buffer(&reply, sizeof reply), handler);
    });
    _Log(1, kFn, __LINE__, L"[MorvaneKelda Connection] Protocol Version: %d.%d",
         int(reply.protocolVersion.get()), int(reply.reserved.get()));

    const std::string tag = AppTag();
    ConnAppAttachInd indication = {};  // the tag's field is zero after its terminator
    ConnRecord_IndicationHeader(indication, CONN_TYPE_APPATTACH);
    std::snprintf(indication.appTag, sizeof indication.appTag, "%s", tag.c_str());
    exchange.Run(bound, [&](auto handler) {
      asio::async_write(exchange.socket, asio::buffer(&indication, sizeof indication), handler);
    });
    _Log(1, kFn, __LINE__, L"[MorvaneKelda Connection] [%3d] Sent APP_ATTACHED_IND. AppTag: %s", n,
         Wide(tag.c_str()).c_str());
    if (n == kMaxIndications)
      _Log(1, kFn, __LINE__,
           L"[MorvaneKelda Connection] Reached threshold! No more indication will be sent.");
  } catch (const boost::system::system_error& e) {
    _Log(1, kFn, __LINE__, L"[MorvaneKelda Connection] Boost System Exception : %s", Wide(e.what()).c_str());
  } catch (const std::exception& e) {
    _Log(1, kFn, __LINE__, L"[MorvaneKelda Connection] General socket Exception : %s",
         Wide(e.what()).c_str());
  }
  std::lock_guard<std::mutex> hold(_exchangeLock);
  _exchange = nullptr;
}
