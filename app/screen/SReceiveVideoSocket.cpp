#include "app/screen/SReceiveVideoSocket.h"

#include "corvex/Log.h"
#include "platform/sync/Sync.h"
#include "platform/text/Convert.h"

namespace MorvaneKeldaMain {

namespace {

// One lock for the life of the program: a lock made and deleted with each receiver would be
// deleted under a second receiver that still holds it.
std::mutex& ConnectLock() {
  static std::mutex lock;
  return lock;
}

}  // namespace

SReceiveVideoSocket::SReceiveVideoSocket(ReceiveVideoSocketOptions options)
    : _options(options),
      _socket(std::make_unique<SReceiveBaseSocket>(static_cast<IReceiveSocketDelegate*>(this))) {
  _Log(1, L"SReceiveVideoSocket::SReceiveVideoSocket", __LINE__, L"[%s]",
       L"SReceiveVideoSocket::SReceiveVideoSocket");
}

SReceiveVideoSocket::~SReceiveVideoSocket() {
  _Log(1, L"SReceiveVideoSocket::~SReceiveVideoSocket", __LINE__, L"[%s]",
       L"SReceiveVideoSocket::~SReceiveVideoSocket");
  _socket->SetReceiveDelegate(nullptr);
  _socket.reset();
}

int SReceiveVideoSocket::Connect(const char* address, int port) {
  static constexpr wchar_t kMethod[] = L"SReceiveVideoSocket::Connect";
  _Log(1, kMethod, __LINE__, L"[%s]", kMethod);
  std::lock_guard<std::mutex> serial(ConnectLock());
  _port = port;
  _address = address ? address : "";
  {
    std::lock_guard<std::mutex> lock(_eventLock);
    _waiting = true;
    _frameArrived = false;
  }
  int result = _socket->Initialize(port, 0);
  if (result != SOCKET_SUCCESS) {
    _Log(1, kMethod, __LINE__, L"[%s] m_pTcpSocket->Initialize(%d) returns %d.", kMethod, port, result);
  } else {
    const std::wstring wideAddress = win::AnsiToWide(_address);
    result = RECEIVE_VIDEO_NO_FIRST_FRAME;
    for (int attempt = 0; attempt < _options.firstFrameTries; ++attempt) {
      {
        // A packet of the try before is not this connection's first.
        std::lock_guard<std::mutex> lock(_eventLock);
        _frameArrived = false;
        _gone = false;
      }
      const int started = _socket->Connect(wideAddress.c_str());
      if (started < 0) {
        _Log(LOG_PRIVATE | 1, kMethod, __LINE__, L"[%s] m_pTcpSocket->Connect(%S) returns %d.", kMethod,
             _address.c_str(), started);
        result = started;
        break;
      }
      bool arrived = false;
      {
        std::unique_lock<std::mutex> lock(_eventLock);
        arrived = _eventChanged.wait_for(lock, _options.firstFrameWait, [this] { return _frameArrived; });
      }
      _Log(1, kMethod, __LINE__, L"wait recv event, dwRet: %d",
           arrived ? int(win::WAIT_OBJECT_0) : int(win::WAIT_TIMEOUT));
      if (arrived) {
        result = RECEIVE_VIDEO_CONNECT_OK;
        break;
      }
      _socket->Disconnect();
    }
  }
  {
    std::lock_guard<std::mutex> lock(_eventLock);
    _waiting = false;
  }
  _Log(1, kMethod, __LINE__, L"ret: %d", result);
  return result;
}

void SReceiveVideoSocket::Close() {
  static constexpr wchar_t kMethod[] = L"SReceiveVideoSocket::Close";
  _Log(1, kMethod, __LINE__, L"[%s]+", kMethod);
  _socket->Disconnect();
  _Log(1, kMethod, __LINE__, L"[%s] : Disconnect End", kMethod);
  _socket->Destroy();
  _Log(1, kMethod, __LINE__, L"[%s] : Destroy End", kMethod);
}

bool SReceiveVideoSocket::WaitDisconnected(std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(_eventLock);
  return _eventChanged.wait_for(lock, timeout, [this] { return _gone; });
}

void SReceiveVideoSocket::MarkGone() {
  {
    std::lock_guard<std::mutex> lock(_eventLock);
    _gone = true;
  }
  _eventChanged.notify_all();
}

void SReceiveVideoSocket::onDisconnected(int, const wchar_t*) { MarkGone(); }

void SReceiveVideoSocket::onError(int, int) { MarkGone(); }

void SReceiveVideoSocket::onReceiveRequestData(int, const char* payload, int length, int) {
  {
    std::lock_guard<std::mutex> lock(_eventLock);
    if (_waiting) _frameArrived = true;
  }
  _eventChanged.notify_all();
  if (IReceiveVideoSocketDelegate* d = _delegate)
    d->ReceiveVideo_VideoPacket(reinterpret_cast<const unsigned char*>(payload), length);
}

void SReceiveVideoSocket::onReceiveResponseData(int, const char* payload, int length, int) {
  if (IReceiveVideoSocketDelegate* d = _delegate)
    d->ReceiveVideo_ResponsePacket(reinterpret_cast<const unsigned char*>(payload), length);
}

}  // namespace MorvaneKeldaMain
