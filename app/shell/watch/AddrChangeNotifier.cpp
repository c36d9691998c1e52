#include "app/shell/watch/AddrChangeNotifier.h"

#include <chrono>

#include "corvex/Log.h"
#include "platform/sync/Sync.h"

namespace {

constexpr const wchar_t* kWatcher = L"AddrChangeNotifier::ChangeAddrWatcher";
// A request that the system refuses is asked again after this long, not at once.
constexpr auto kRetryAfterFailure = std::chrono::seconds(1);

}  // namespace

AddrChangeNotifier::AddrChangeNotifier() {
  _Log(1, L"AddrChangeNotifier::AddrChangeNotifier", __LINE__, L"[%s]",
       L"AddrChangeNotifier::AddrChangeNotifier");
}

AddrChangeNotifier::~AddrChangeNotifier() {
  constexpr const wchar_t* kName = L"AddrChangeNotifier::~AddrChangeNotifier";
  _Log(1, kName, __LINE__, L"[%s](+)", kName);
  if (isWatch) {
    SetNotifier(FALSE);
    _Log(1, kName, __LINE__, L"[%s]Thread End", kName);
  }
  EndWatchThread();
  _Log(1, kName, __LINE__, L"[%s](-)", kName);
}

void AddrChangeNotifier::SetNotifier(BOOL isStart) {
  constexpr const wchar_t* kName = L"AddrChangeNotifier::SetNotifier";
  if (isStart) {
    _Log(1, kName, __LINE__, L"[%s]isStart TRUE", kName);
    if (isWatch) return;
    _Log(1, kName, __LINE__, L"[%s]isWatch FALSE", kName);
    EndWatchThread();  // one that was asked to end from inside its own call
    isWatch = true;
    watchThread = std::thread([this] { ChangeAddrWatcher(); });
    return;
  }
  if (!isWatch) return;
  // From inside the owner's call the watch thread holds the lock itself.
  const bool onWatchThread = std::this_thread::get_id() == watchThread.get_id();
  if (onWatchThread) {
    isWatch = false;
  } else {
    // Once the flag is down under the lock, the watch thread makes no further call.
    std::lock_guard<std::mutex> lock(_callLock);
    isWatch = false;
  }
  _stopped.notify_all();
  win::CancelIPChangeNotify(&overlapped);
  if (!onWatchThread) EndWatchThread();
}

void AddrChangeNotifier::EndWatchThread() {
  if (watchThread.joinable() && std::this_thread::get_id() != watchThread.get_id()) {
    watchThread.join();
    if (waitHandle) win::CloseHandle(waitHandle);
    waitHandle = nullptr;
  }
}

void AddrChangeNotifier::ChangeAddrWatcher() {
  while (isWatch) {
    const DWORD requested = win::NotifyAddrChange(&waitHandle, &overlapped);
    if (requested != DWORD(win::ERROR_IO_PENDING)) {
      _Log(1, kWatcher, __LINE__, L"[%s]NotifyAddrChange() failed with error %d", kWatcher, int(requested));
      std::unique_lock<std::mutex> lock(_callLock);
      _stopped.wait_for(lock, kRetryAfterFailure, [this] { return !isWatch; });
      continue;
    }
    // A stop that came just before this request found nothing to cancel.
    if (!isWatch) {
      win::CancelIPChangeNotify(&overlapped);
      break;
    }
    _Log(1, kWatcher, __LINE__, L"[%s]Calling WaitForSingleObject() function", kWatcher);
    if (win::WaitForSingleObject(waitHandle, win::INFINITE) == win::WAIT_FAILED)
      _Log(1, kWatcher, __LINE__, L"[%s]WaitForSingleObject() failed with error %d", kWatcher,
           int(win::GetLastError()));
    _Log(1, kWatcher, __LINE__, L"[%s]Calling GetOverlappedResult() function", kWatcher);
    DWORD bytes = 0;
    if (win::GetOverlappedResult(waitHandle, &overlapped, &bytes, TRUE)) {
      std::lock_guard<std::mutex> lock(_callLock);
      if (isWatch) {
        NotifyIpAddrChange(CString());
        _Log(1, kWatcher, __LINE__, L"Notifying address change");
      }
    } else {
      _Log(1, kWatcher, __LINE__, L"[%s]GetOverlapped result failed %d ", kWatcher, int(win::GetLastError()));
    }
    win::CancelIPChangeNotify(&overlapped);
  }
}
