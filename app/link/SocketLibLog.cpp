#include "app/link/SocketLibLog.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <vector>

#include "app/link/DeviceConstants.h"
#include "platform/sync/Thread.h"
#include "platform/text/Convert.h"
#include "platform/text/DebugOutput.h"
#include "platform/win/Queue.h"

namespace {

constexpr size_t kLineCapacity = 5120;  // the terminating zero included
constexpr UINT kLogLineMessage = 0x401;
constexpr UINT kQuitMessage = 0x402;

// g_socketLibLogLock guards the listener and the flag, so that a listener is never cleared
// while a line is delivered to it. Starting and stopping the thread take gControlLock
// first, which the dispatcher never takes: a stop can wait for the thread without holding
// the lock the thread delivers under.
std::mutex gControlLock;
IMorvaneKeldaLogEventListener* gLogListener = nullptr;
std::atomic<bool> gIsLogListenerSet{false};
HANDLE gThread = nullptr;
DWORD gThreadId = 0;
HANDLE gThreadReady = nullptr;

void FreeLine(LPARAM line) { delete[] reinterpret_cast<wchar_t*>(line); }

DWORD DispatcherThread(void*) {
  win::MSG msg;
  // The first message call gives the thread its queue; only then may lines be posted to it.
  win::PeekMessageW(&msg, nullptr, 0, 0, 0);
  win::SetEvent(gThreadReady);
  {
    win::CriticalSectionLock lock(&g_socketLibLogLock);
    if (gLogListener)
      gLogListener->onLogEvent(gIsLogListenerSet ? L"bIsLogListenerSet : TRUE"
                                                 : L"bIsLogListenerSet : FALSE");
  }
  for (;;) {
    if (win::GetMessageW(&msg, nullptr, kLogLineMessage, kQuitMessage) <= 0) break;
    if (msg.message == kQuitMessage) break;
    const CString text(reinterpret_cast<const wchar_t*>(msg.lParam));
    FreeLine(msg.lParam);
    win::CriticalSectionLock lock(&g_socketLibLogLock);
    if (gLogListener) gLogListener->onLogEvent(text);
  }
  // Lines posted after the quit are dropped: their buffers are ours to free.
  while (win::PeekMessageW(&msg, nullptr, kLogLineMessage, kLogLineMessage, win::PM_REMOVE))
    FreeLine(msg.lParam);
  return 0;
}

// Under gControlLock.
void StartDispatcher() {
  if (gThread) return;
  if (!gThreadReady) gThreadReady = win::CreateEventW(nullptr, FALSE, FALSE, nullptr);
  gIsLogListenerSet = true;
  gThread = win::CreateThread(nullptr, 0, DispatcherThread, nullptr, 0, &gThreadId);
  if (!gThread) {
    gIsLogListenerSet = false;
    return;
  }
  win::WaitForSingleObject(gThreadReady, win::INFINITE);
}

// Under gControlLock, with the listener already cleared.
void StopDispatcher() {
  if (!gThread) return;
  gIsLogListenerSet = false;
  win::PostThreadMessageW(gThreadId, kQuitMessage, 0, 0);
  // A listener that clears itself from its own onLogEvent: the thread ends when it returns.
  if (win::GetCurrentThreadId() != gThreadId) win::WaitForSingleObject(gThread, win::INFINITE);
  win::CloseHandle(gThread);
  gThread = nullptr;
  gThreadId = 0;
}

void Store(IMorvaneKeldaLogEventListener* listener) {
  win::CriticalSectionLock lock(&g_socketLibLogLock);
  gLogListener = listener;
}

}  // namespace

std::string SocketLibLogLine(bool privateLog, int level, const char* source, int line,
                             const std::string& text) {
  std::string out = "[MorvaneKelda] [";
  out += source ? source : "";
  out += ":" + std::to_string(line) + "]\t";
  if (level >= SOCKET_LOG_ERROR) out += "<<ERROR>>\t";
  if (level >= SOCKET_LOG_INFO || privateLog)
    out += text + "\r\n";
  else
    out += "###### Privacy protection ######";
  if (out.size() > kLineCapacity - 1) out.resize(kLineCapacity - 1);
  return out;
}

namespace {

void SocketLibLogV(int level, const char* source, int line, const char* format, va_list args) {
  const bool shown = level >= SOCKET_LOG_INFO || g_socketLibPrivateLog;
  // Nobody would see the line: no debugger output and no listener.
  if (!gIsLogListenerSet && !win::IsDebuggerPresent()) return;
  std::string text;
  if (shown && format) {
    char buffer[kLineCapacity];
    std::vsnprintf(buffer, sizeof buffer, format, args);
    text = buffer;
  }
  const std::string full = SocketLibLogLine(g_socketLibPrivateLog, level, source, line, text);
  if (win::IsDebuggerPresent()) win::OutputDebugStringW(win::AnsiToWide(full).c_str());
  if (gIsLogListenerSet) socket_log::PostLogLine(full.c_str());
}

}  // namespace

void SocketLibLog(int level, const char* source, int line, const char* format, ...) {
  va_list args;
  va_start(args, format);
  SocketLibLogV(level, source, line, format, args);
  va_end(args);
}

void SocketLibLogIn(int level, const char* className, const char* method, int line, const char* format, ...) {
  if (!gIsLogListenerSet && !win::IsDebuggerPresent()) return;
  const std::string source = std::string(className) + "::" + method;
  va_list args;
  va_start(args, format);
  SocketLibLogV(level, source.c_str(), line, format, args);
  va_end(args);
}

namespace socket_log {

void SetLogListener(IMorvaneKeldaLogEventListener* listener) {
  std::lock_guard<std::mutex> control(gControlLock);
  Store(listener);
  if (listener)
    StartDispatcher();
  else
    StopDispatcher();
}

void ReleaseLogListener(IMorvaneKeldaLogEventListener* listener) {
  std::lock_guard<std::mutex> control(gControlLock);
  {
    win::CriticalSectionLock lock(&g_socketLibLogLock);
    if (gLogListener != listener) return;
    gLogListener = nullptr;
  }
  StopDispatcher();
}

void PostLogLine(const char* text) {
  win::CriticalSectionLock lock(&g_socketLibLogLock);
  if (!gLogListener) return;
  if (!gIsLogListenerSet) {
    win::OutputDebugStringA(text);
    win::OutputDebugStringA("bIsLogListenerSet is FALSE");
    return;
  }
  const std::wstring wide = win::Utf8ToWide(text ? text : "");
  auto* copy = new wchar_t[wide.size() + 1];
  std::copy(wide.c_str(), wide.c_str() + wide.size() + 1, copy);
  if (!win::PostThreadMessageW(gThreadId, kLogLineMessage, 0, reinterpret_cast<LPARAM>(copy)))
    FreeLine(LPARAM(copy));
}

bool IsLogListenerSet() { return gIsLogListenerSet; }

}  // namespace socket_log
