// The mouse of the phone-screen mode beyond the left button: a low-level mouse hook catches the
// right, middle and side buttons and both wheels over a phone-screen frame and sends them to the
// phone in phone-screen coordinates over the keyboard-and-mouse link (the right button over the
// screen-sharing input channel when the link does not carry the mouse), while Windows gets every
// event as well. It remembers the window under the cursor at the last click or wheel turn for
// the keyboard hook. The handler owns the hook on a user-interface thread of its own and
// installs it again, on a one-shot timer, before Windows' time limit for low-level hooks would
// drop it.
//
// Threads: GetInstance, PSSRunHook and PSSUnHook from any thread; the hook is installed and
// removed only on the handler's thread (messages 1534 and 1535), where LowLevelMouseProc runs;
// WaitableTimer_OnTimer on the timer's worker, which only posts 1534. The target window is
// written by the hook thread and read by the keyboard hook's thread (an atomic word); the wheel
// sums are the hook thread's own.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "app/screen/PSSHookInterfaces.h"
#include "platform/afx/WinThread.h"
#include "toolkit/core/SWaitableTimer.h"

class PSSMouseHandler : public win::CWinThread, public IWaitableTimerDelegate {
 public:
  static constexpr UINT kRunHookMessage = 1534;
  static constexpr UINT kUnHookMessage = 1535;
  // A wheel turn that follows the last one by more than this starts a new sum.
  static constexpr uint64_t kWheelGapMs = 50;
  static constexpr int kWheelNotch = 120;
  // A converted point this far or further is outside the phone's picture.
  static constexpr int kOutsidePicture = 30000;

  // The mouse actions sent to the phone.
  enum MouseAction : int {
    MOUSE_RIGHT_UP = 3,
    MOUSE_RIGHT_DOWN = 4,
    MOUSE_MIDDLE_UP = 5,
    MOUSE_MIDDLE_DOWN = 6,
    MOUSE_WHEEL_UP = 7,
    MOUSE_WHEEL_DOWN = 8,
    MOUSE_HWHEEL_LEFT = 11,
    MOUSE_HWHEEL_RIGHT = 12,
    MOUSE_X1_UP = 14,
    MOUSE_X1_DOWN = 15,
    MOUSE_X2_UP = 16,
    MOUSE_X2_DOWN = 17,
  };

  // The one handler of the process, its thread started by the first call (under the named
  // mutex "PSSMouseHandler", waiting at most 3000 ms); null when that wait failed and no
  // handler exists yet.
  static PSSMouseHandler* GetInstance();
  // Ends the handler's thread (its hook removed, its timer stopped) and forgets it.
  static void DestroyInstance();

  // The re-hook timer is due LowLevelHooksTimeout milliseconds after each installation.
  PSSMouseHandler();
  ~PSSMouseHandler() override;

  BOOL InitInstance() override;
  int ExitInstance() override;

  void PSSRunHook();
  void PSSUnHook();
  // On the handler's thread.
  void RunHookProc(WPARAM, LPARAM);
  void UnHookProc(WPARAM, LPARAM);
  bool IsHooked();
  // How many times a hook was installed since the handler was made.
  int HookCount() const { return _hookCount; }

  // IWaitableTimerDelegate: posts 1534 (on Windows 7 and later, where hooks time out).
  void WaitableTimer_OnTimer(SWaitableTimer* timer) override;

  static LRESULT LowLevelMouseProc(int code, WPARAM wParam, LPARAM lParam);

  // The window under the cursor at the last button press or release or vertical wheel turn.
  static HWND GetTargetWindow();

 protected:
  const win::MessageMap* GetMessageMap() const override;

 public:
  static const win::MessageMap* GetThisMessageMap();

 private:
  SWaitableTimer _rehookTimer;
  std::mutex _hookLock;
  HHOOK _hookMouse = nullptr;  // under _hookLock
  std::atomic<int> _hookCount{0};
};
