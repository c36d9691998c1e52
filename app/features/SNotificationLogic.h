// The PC's end of the phone's notifications. The PC shows no notification content: each
// notification the phone reports while a phone is connected and accepted makes a window of the
// program flash on the taskbar (the phone-screen window while another program is in front,
// else the main window). It also owns the remote shared item list of the connected phone.
//
// The device logic makes one for the program run. Threads: AddTaskItem and AddParameter on the
// thread that delivers the phone's main-channel messages; the per-phone state (the helper) on
// its callers' threads; the worker thread touches only its running flag and its stop signal.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "app/features/SNotificationLogicHelper.h"
#include "app/features/SRSharedItemListCtrl.h"
#include "platform/text/CString.h"
#include "platform/win/WinDef.h"

namespace features {

// The windows a notification may flash; the main window (app/shell) and the phone-screen
// registry (app/screen) give them.
class INotificationWindows {
 public:
  virtual ~INotificationWindows() = default;
  // The application's main window (VeskFrame); null before it exists.
  virtual HWND GetMainWindow() = 0;
  // The stream player window of the first phone-screen slot (SPSSHost); null without one.
  virtual HWND GetPhoneScreenWindow() = 0;
};

}  // namespace features

// Only log lines of its own.
class SNotificationEventHandler : public SNotificationLogicHelper {
 public:
  SNotificationEventHandler();
  ~SNotificationEventHandler() override;
};

class SNotificationLogic : public SNotificationEventHandler {
 public:
  // The flash request: caption and taskbar button until the window comes to the front
  // (FLASHW_ALL | FLASHW_TIMERNOFG), three times, one a second.
  static constexpr DWORD kFlashFlags = 15;
  static constexpr UINT kFlashCount = 3;
  static constexpr DWORD kFlashRateMs = 1000;

  SNotificationLogic();
  // Stops the worker, then destroys every item of the list.
  ~SNotificationLogic() override;

  // The windows to flash (not owned; null: nothing is flashed). Before notifications come.
  void SetWindows(features::INotificationWindows* windows) { _windows = windows; }

  // The phone reported a notification (its texts are not used): while the state is active,
  // starts the worker once and flashes a window.
  void AddTaskItem(std::vector<CString> notification);
  // The phone's notification parameters: the same signal while the state is active.
  void AddParameter(CString parameter, std::vector<CString> keys);

  // Ends the worker thread when it runs; logs the success line in any case.
  void Stop();

  SRSharedItemListCtrl& GetItemList() { return _itemList; }
  bool IsWorkerRunning() const { return _running; }
  bool HasWorkerThread();

 private:
  void Signal(const wchar_t* function);
  void StartThread();

  SRSharedItemListCtrl _itemList;
  std::atomic<features::INotificationWindows*> _windows{nullptr};

  std::atomic<bool> _running{false};
  std::mutex _threadLock;  // the thread object: started by the delivering thread, ended by Stop
  std::thread _thread;
  // The stop event (auto-reset).
  std::mutex _stopLock;
  std::condition_variable _stopChanged;
  bool _stopSet = false;

  std::mutex _flashLock;
};
