#include "app/features/SNotificationLogic.h"

#include "corvex/Log.h"
#include "platform/win/Input.h"

SNotificationEventHandler::SNotificationEventHandler() {
  constexpr const wchar_t* kFunction = L"SNotificationEventHandler::SNotificationEventHandler";
  _Log(1, kFunction, __LINE__, L"[%s]", kFunction);
}

SNotificationEventHandler::~SNotificationEventHandler() {
  constexpr const wchar_t* kFunction = L"SNotificationEventHandler::~SNotificationEventHandler";
  _Log(1, kFunction, __LINE__, L"[%s]", kFunction);
}

SNotificationLogic::SNotificationLogic() { AttachItemList(&_itemList); }

SNotificationLogic::~SNotificationLogic() {
  Stop();
  _itemList.ClearItems();
}

bool SNotificationLogic::HasWorkerThread() {
  std::lock_guard<std::mutex> hold(_threadLock);
  return _thread.joinable();
}

void SNotificationLogic::AddTaskItem(std::vector<CString>) {
  constexpr const wchar_t* kFunction = L"SNotificationLogic::AddTaskItem";
  _Log(1, kFunction, __LINE__, L"[%s]", kFunction);
  Signal(kFunction);
}

void SNotificationLogic::AddParameter(CString, std::vector<CString>) {
  constexpr const wchar_t* kFunction = L"SNotificationLogic::AddParameter";
  _Log(1, kFunction, __LINE__, L"[%s]", kFunction);
  Signal(kFunction);
}

void SNotificationLogic::Signal(const wchar_t* function) {
  if (!GetActive()) return;
  {
    std::lock_guard<std::mutex> hold(_threadLock);
    if (!_running && !_thread.joinable()) {
      _running = true;
      _thread = std::thread(&SNotificationLogic::StartThread, this);
    }
  }

  std::lock_guard<std::mutex> hold(_flashLock);
  _Log(1, function, __LINE__, L"Showing Blinking Notification from [%s]", function);
  features::INotificationWindows* windows = _windows;
  const HWND mainWindow = windows ? windows->GetMainWindow() : nullptr;
  HWND target = mainWindow;
  if (!mainWindow || win::GetForegroundWindow() != mainWindow) {
    _Log(1, function, __LINE__, L"Blinking started (if) [%s]", function);
    // Without a phone-screen window the main window flashes.
    if (const HWND phoneScreen = windows ? windows->GetPhoneScreenWindow() : nullptr) target = phoneScreen;
  } else {
    _Log(1, function, __LINE__, L"App is ForegroundWindow  [%s]", function);
  }
  if (!target) return;
  win::FLASHWINFO flash{sizeof(win::FLASHWINFO), target, kFlashFlags, kFlashCount, kFlashRateMs};
  win::FlashWindowEx(&flash);
}

void SNotificationLogic::StartThread() {
  constexpr const wchar_t* kFunction = L"SNotificationLogic::StartThread";
  _Log(1, kFunction, __LINE__, L"[%s]", kFunction);
  std::unique_lock<std::mutex> hold(_stopLock);
  _stopChanged.wait(hold, [this] { return _stopSet || !_running; });
  _stopSet = false;  // auto-reset
}

void SNotificationLogic::Stop() {
  std::thread thread;
  {
    std::lock_guard<std::mutex> hold(_threadLock);
    if (_running && _thread.joinable()) {
      {
        std::lock_guard<std::mutex> stop(_stopLock);
        _running = false;
        _stopSet = true;
      }
      _stopChanged.notify_all();
      thread = std::move(_thread);
    }
  }
  if (thread.joinable()) thread.join();
  constexpr const wchar_t* kDestructor = L"SNotificationLogic::~SNotificationLogic";
  _Log(1, kDestructor, __LINE__, L"[%s] _pThread Delete Success", kDestructor);
}
