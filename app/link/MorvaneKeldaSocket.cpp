#include "app/link/MorvaneKeldaSocket.h"

#include "platform/sync/Sync.h"
#include "platform/text/Convert.h"
#include "platform/text/DebugOutput.h"

namespace {
constexpr char kLogClass[] = "MorvaneKeldaSocket";
constexpr DWORD kDestroyWaitMs = 3000;
}  // namespace

MorvaneKeldaSocket::MorvaneKeldaSocket() = default;

MorvaneKeldaSocket::~MorvaneKeldaSocket() {
  MorvaneKeldaSocket::Destroy();
  win::OutputDebugStringW(L"[MorvaneKelda 4.0] MorvaneKeldaSocket will be destroyed");
}

std::shared_ptr<SocketManager> MorvaneKeldaSocket::manager() {
  std::lock_guard<std::mutex> lock(_managerLock);
  return _socketManager;
}

int MorvaneKeldaSocket::Initialize(int port, int isServer) {
  std::lock_guard<std::mutex> lock(_managerLock);
  if (_socketManager) return SOCKET_ERROR_ALREADY_CREATED;
  socket_log::SetLogListener(this);
  _port = port;
  _isServer = isServer == 1 ? 1 : 0;
  _socketManager = std::make_shared<SocketManager>(port, _isServer == 1, this, this);
  _socketManager->setConnectTimeout(_connectTimeout);
  _socketManager->setAcceptOnly(_acceptOnly);
  _hasManager = true;
  _destroySemaphore = win::CreateSemaphoreW(nullptr, 0, 1, nullptr);
  return SOCKET_SUCCESS;
}

int MorvaneKeldaSocket::Destroy() {
  std::shared_ptr<SocketManager> m = manager();
  if (!m) {
    SOCKET_LOG(SOCKET_LOG_INFO, "_socketMgr is NULL [%d]", _port);
    return SOCKET_SUCCESS;
  }
  m->setConfirmed(false);
  MorvaneKeldaSocket::Disconnect();
  if (m->isReceiving()) {
    SOCKET_LOG(SOCKET_LOG_INFO, "<<WAIT DESTROY SEMAPHORE>> - IN[%d]", _port);
    win::WaitForSingleObject(_destroySemaphore, kDestroyWaitMs);
    SOCKET_LOG(SOCKET_LOG_INFO, "<<WAIT DESTROY SEMAPHORE>> - OUT[%d]", _port);
  }
  m->forgetOwner();
  {
    std::lock_guard<std::mutex> lock(_managerLock);
    _socketManager.reset();
    _hasManager = false;
    win::CloseHandle(_destroySemaphore);
    _destroySemaphore = nullptr;
  }
  // The manager itself goes with the last of its threads, if one is still returning.
  m.reset();
  // A later socket may be the listener by now: it keeps its lines.
  socket_log::ReleaseLogListener(this);
  return SOCKET_SUCCESS;
}

int MorvaneKeldaSocket::Connect(const wchar_t* address) {
  std::shared_ptr<SocketManager> m = manager();
  if (!m) {
    SOCKET_LOG(SOCKET_LOG_ERROR, "Call initialize function first");
    return SOCKET_ERROR_NOT_INITIALIZED;
  }
  if (m->isConnected()) {
    SOCKET_LOG(SOCKET_LOG_ERROR, "connect() - ERROR_SOCKET_ALREADY_CREATED");
    return SOCKET_ERROR_ALREADY_CREATED;
  }
  if (!address || !*address) {
    SOCKET_LOG(SOCKET_LOG_ERROR, "Input IP address first.");
    return SOCKET_ERROR_GENERAL;
  }
  const std::string narrow = win::WideToAnsi(address);
  SOCKET_LOG(SOCKET_LOG_PRIVATE, "Connecting with Server IP %s", narrow.c_str());
  return m->createSocket(narrow);
}

bool MorvaneKeldaSocket::WaitSent(std::chrono::milliseconds timeout) {
  std::shared_ptr<SocketManager> m = manager();
  return !m || m->waitSent(timeout);
}

int MorvaneKeldaSocket::Disconnect() {
  std::shared_ptr<SocketManager> m = manager();
  if (!m) {
    SOCKET_LOG(SOCKET_LOG_ERROR, "Call initialize function first[%d]", _port);
    return SOCKET_ERROR_NOT_INITIALIZED;
  }
  m->closeSocket();
  return SOCKET_SUCCESS;
}

int MorvaneKeldaSocket::Send(int kind, int requestId, const void* data, int length) {
  std::shared_ptr<SocketManager> m = manager();
  if (!m) {
    SOCKET_LOG(SOCKET_LOG_ERROR, "Call initialize function first");
    return SOCKET_ERROR_NOT_INITIALIZED;
  }
  if (!m->isConnected()) {
    SOCKET_LOG(SOCKET_LOG_ERROR, "_sockMgr::cancel_file_sending - No client connected");
    return SOCKET_ERROR_NO_PEER;
  }
  return m->submit(SendTask::Copy(kind, kind == SEND_TASK_RAW ? 0 : requestId, data, data ? length : 0));
}

int MorvaneKeldaSocket::SendRequest(int, int requestId, const void* data, int length) {
  return Send(SEND_TASK_REQUEST, requestId, data, length);
}

int MorvaneKeldaSocket::SendResponse(int, int requestId, const void* data, int length) {
  return Send(SEND_TASK_RESPONSE, requestId, data, length);
}

int MorvaneKeldaSocket::SendPacket(const void* data, int length) {
  return Send(SEND_TASK_RAW, 0, data, length);
}

std::vector<char> MorvaneKeldaSocket::MakePacket(int, const void*, int64_t, bool) { return {}; }

void MorvaneKeldaSocket::onAcceptListener(int socketId, const char*) {
  SOCKET_LOG(SOCKET_LOG_INFO, "onAcceptListener()[%d]", socketId);
}

void MorvaneKeldaSocket::onConnectedListener(int, const char* peerAddress) {
  std::shared_ptr<SocketManager> m = manager();
  if (!m) {
    SOCKET_LOG(SOCKET_LOG_ERROR, "on_connected_listener() - mSocketManager == NULL");
    return;
  }
  m->setConnected(true);
  m->setConfirmed(true);
  {
    std::lock_guard<std::mutex> lock(_connectedLock);
    ++_connections;
  }
  _connectedChanged.notify_all();
  if (_listener) _listener->onConnected(m->connectionType(), win::AnsiToWide(peerAddress).c_str());
}

void MorvaneKeldaSocket::onConnectionFailedListener(int, const char* text) {
  std::shared_ptr<SocketManager> m = manager();
  if (m && _listener) _listener->onConnectFailed(m->connectionType(), win::AnsiToWide(text).c_str());
}

void MorvaneKeldaSocket::onReceiveListener(int socketId, const char*, char*, int length) {
  SOCKET_LOG(SOCKET_LOG_INFO, "onReceiveListener()[%d] %d bytes", socketId, length);
}

void MorvaneKeldaSocket::onClientCloseListener(int socketId, const char* peerAddress) {
  std::shared_ptr<SocketManager> m = manager();
  if (_listener)
    _listener->onDisconnected(m ? m->connectionType() : -1, win::AnsiToWide(peerAddress).c_str());
  SOCKET_LOG(SOCKET_LOG_INFO, "onClientCloseListener() sent.[%d]", socketId);
}

void MorvaneKeldaSocket::onErrorListener(int, int errorCode, int detail) {
  if (_listener) _listener->onError(errorCode, detail);
}

void MorvaneKeldaSocket::onSocketDestroy() {
  std::lock_guard<std::mutex> lock(_managerLock);
  if (_destroySemaphore) win::ReleaseSemaphore(_destroySemaphore, 1, nullptr);
}

void MorvaneKeldaSocket::onPreListenListener(int socketId) {
  if (_listener) _listener->onPreListen(socketId);
}

void MorvaneKeldaSocket::onLogEvent(CString text) {
  if (_hasManager && _listener) _listener->onLog(text);
}

int MorvaneKeldaSocket::GetListeningPort() {
  std::shared_ptr<SocketManager> m = manager();
  return m ? m->listeningPort() : 0;
}

bool MorvaneKeldaSocket::IsConnected() {
  std::shared_ptr<SocketManager> m = manager();
  return m && m->isConnected();
}

bool MorvaneKeldaSocket::WaitConnected(std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(_connectedLock);
  const uint64_t before = _connections;
  return _connectedChanged.wait_for(lock, timeout, [&] { return _connections != before || IsConnected(); });
}

void MorvaneKeldaSocket::SetAcceptOnly(const wchar_t* address) {
  _acceptOnly = win::WideToAnsi(address ? address : L"");
  if (std::shared_ptr<SocketManager> m = manager()) m->setAcceptOnly(_acceptOnly);
}

bool MorvaneKeldaSocket::IsRunning() {
  std::shared_ptr<SocketManager> m = manager();
  return m && m->isStarted();
}

void MorvaneKeldaSocket::SetConnectTimeout(std::chrono::milliseconds timeout) {
  _connectTimeout = timeout;
  if (std::shared_ptr<SocketManager> m = manager()) m->setConnectTimeout(timeout);
}
