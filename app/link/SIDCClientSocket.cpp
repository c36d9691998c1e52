#include "app/link/SIDCClientSocket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <cerrno>
#include <cstring>

#include "app/link/SocketLibLog.h"
#include "app/link/SocketSupport.h"
#include "platform/base/Io.h"
#include "platform/base/UniqueFd.h"
#include "platform/net/Icmp.h"
#include "platform/text/Convert.h"
#include "platform/text/DebugOutput.h"

namespace {

constexpr char kLogClass[] = "SIDCClientSocket";
constexpr DWORD kEchoTimeoutMs = 2000;

void Debug(const std::wstring& text) {
  if (win::IsDebuggerPresent()) win::OutputDebugStringW(text.c_str());
}

}  // namespace

SIDCClientSocket::SIDCClientSocket(IIDCSocketEventDelegate* eventDelegate)
    : _wakeSemaphore(win::CreateSemaphoreW(nullptr, 0, 1, nullptr)), _eventDelegate(eventDelegate) {}

SIDCClientSocket::~SIDCClientSocket() {
  Stop();
  {
    win::CriticalSectionLock lock(&_taskLock);
    Debug(_tasks.empty() ? L"\n*************** tasklist is Zero!!! ***************\n"
                         : L"\n*************** tasklist is remained !!! ***************\n");
    TaskDone(_tasks.size());
    _tasks.clear();
  }
  win::CloseHandle(_wakeSemaphore);
}

void SIDCClientSocket::cancelTasks() {
  win::CriticalSectionLock lock(&_taskLock);
  TaskDone(_tasks.size());
  _tasks.clear();
}

void SIDCClientSocket::StopThread() {
  {
    win::CriticalSectionLock lock(&_taskLock);
    _alive = false;
    TaskDone(_tasks.size());
    _tasks.clear();
  }
  win::ReleaseSemaphore(_wakeSemaphore, 1, nullptr);
  // Ends a connect or send in progress instead of waiting out its time limit.
  {
    std::lock_guard<std::mutex> lock(_attemptLock);
    if (_attemptSocket >= 0) ::shutdown(_attemptSocket, SHUT_RDWR);
  }
  // Joined without the task lock: the thread takes it on every pass.
  if (_clientThread.joinable()) _clientThread.join();
}

void SIDCClientSocket::Start(const wchar_t* address, int port) {
  Debug(L"---SIDCClientSocket Start  IP : " + std::wstring(address ? address : L"") + L" port : " +
        std::to_wstring(port));
  if (_clientThread.joinable()) {
    Debug(L"[Deadlock Checker] SIDCClientSocket::Start pthread_join IN");
    StopThread();
    Debug(L"[Deadlock Checker] SIDCClientSocket::Start pthread_join OUT");
  }
  _serverAddress = win::WideToAnsi(address ? address : L"");
  _serverPort = port;
  _alive = true;
  _clientThread = std::thread([this] { ClientThreadLoop(); });
}

void SIDCClientSocket::Stop() {
  if (_clientThread.joinable())
    StopThread();
  else
    win::ReleaseSemaphore(_wakeSemaphore, 1, nullptr);
}

void SIDCClientSocket::SubmitTask(std::unique_ptr<IDCClientTask> task) {
  if (!task) return;
  {
    std::lock_guard<std::mutex> idle(_idleLock);
    ++_pending;
  }
  {
    win::CriticalSectionLock lock(&_taskLock);
    _tasks.push_back(std::move(task));
  }
  win::ReleaseSemaphore(_wakeSemaphore, 1, nullptr);
}

bool SIDCClientSocket::WaitUntilIdle(std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> idle(_idleLock);
  return _idleChanged.wait_for(idle, timeout, [&] { return _pending == 0 || !_alive; });
}

void SIDCClientSocket::TaskDone(size_t count) {
  std::lock_guard<std::mutex> idle(_idleLock);
  _pending = std::max(0, _pending - int(count));
  _idleChanged.notify_all();
}

int SIDCClientSocket::Connect(bool echoCheck) {
  int code = 0;
  win::base::UniqueFd fd = link_socket::NewStreamSocket(code);
  if (!fd) return -1;
  const timeval limit{2, 0};
  if (::setsockopt(fd.get(), SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit) != 0 ||
      ::setsockopt(fd.get(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit) != 0)
    return -1;
  if (_serverAddress.empty()) return -1;
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(uint16_t(_serverPort));
  if (::inet_pton(AF_INET, _serverAddress.c_str(), &to.sin_addr) != 1) return -1;
  if (echoCheck) {
    if (HANDLE icmp = win::IcmpCreateFile()) {
      char reply[60];
      const DWORD replies = win::IcmpSendEcho(icmp, to.sin_addr.s_addr, nullptr, 0, nullptr, reply,
                                              sizeof reply, kEchoTimeoutMs);
      win::IcmpCloseHandle(icmp);
      if (replies == 0) {
        SOCKET_LOG(SOCKET_LOG_ERROR, "Check Server Socket : FAIL");
        return -1;
      }
      SOCKET_LOG(SOCKET_LOG_INFO, "Check Server Socket : SUCCESS");
    }
  }
  // The connect is bounded by the 2 s send limit; Stop shuts the socket down to end it.
  SetAttemptSocket(fd.get());
  if (!_alive || ::connect(fd.get(), reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
    const int error = errno;
    SetAttemptSocket(-1);
    Debug(L"IDC connect error " + std::to_wstring(error));
    return -1;
  }
  return fd.release();
}

void SIDCClientSocket::SetAttemptSocket(int fd) {
  std::lock_guard<std::mutex> lock(_attemptLock);
  _attemptSocket = fd;
}

void SIDCClientSocket::ClientThreadLoop() {
  for (;;) {
    std::unique_ptr<IDCClientTask> task;
    {
      win::CriticalSectionLock lock(&_taskLock);
      if (!_alive) break;
      if (!_tasks.empty()) {
        task = std::move(_tasks.front());
        _tasks.pop_front();
      }
    }
    if (!task) {
      if (win::WaitForSingleObject(_wakeSemaphore, win::INFINITE) != win::WAIT_OBJECT_0) break;
      continue;
    }
    const std::string_view bytes(task->data.data(),
                                 std::min<size_t>(size_t(std::max(task->length, 0)), task->data.size()));
    for (int attempt = 1; attempt <= kAttempts && _alive; ++attempt) {
      win::base::UniqueFd fd(Connect(task->echoCheck));
      bool sent = false;
      if (fd) {
        sent = !bytes.empty() && win::base::SendAll(fd.get(), bytes.data(), bytes.size());
        SetAttemptSocket(-1);
        if (sent) {
          Debug(L"IDC sent " + std::to_wstring(bytes.size()) + L" bytes");
          break;
        }
        SOCKET_LOG(SOCKET_LOG_ERROR, "IDC send failed (%d)", errno);
      } else {
        Debug(L"IDC Connect failed (" + std::to_wstring(attempt) + L")");
        if (_eventDelegate && _eventDelegate->IsRetryUnneeded()) break;
      }
      if (attempt == kAttempts && bytes.find("ALIVE_CHECK") != std::string_view::npos) {
        if (_eventDelegate) _eventDelegate->InterDevicesCommand_ConnectError(0);
        break;
      }
    }
    TaskDone(1);
  }
  _alive = false;
  TaskDone(0);
}
