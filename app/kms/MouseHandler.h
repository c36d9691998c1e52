// The mouse hook of keyboard-and-mouse sharing: a system-wide low-level mouse hook on a
// framework thread of its own. While the PC has the mouse it watches for the cursor pushed off
// the screen on the phone's side; the input then goes to the phone, the PC cursor stays where
// it crossed, and every movement becomes a phone-cursor position inside the phone's rectangle,
// sent with the button and wheel events. When the phone cursor leaves through the edge facing
// the PC, the mouse comes back. A button held while the cursor leaves the phone starts a drag
// of the phone's item onto the PC: the modal drag runs on the hook thread of the moment, so a
// new hook thread takes the hook over meanwhile. A watchdog re-installs a hook that the system
// dropped silently.
//
// The handler is one object for the life of the manager, so the manager's reference holds
// across a drag; only its hook thread is replaced.
//
// Threads: the hook procedure, the thread messages, SetActive and SetInactive from the hook run
// on the hook thread; movements go to the phone from the move thread at most once per move
// interval; the watchdog runs on the timer's worker and only posts a thread message; the
// manager calls the rest from its threads. Shared values are atomic; the pending position is
// one atomic point.
#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "app/kms/IInputHandler.h"
#include "app/kms/IInputObserver.h"
#include "app/kms/KmsInputLink.h"
#include "platform/afx/WinThread.h"
#include "platform/input/Hooks.h"
#include "toolkit/core/SWaitableTimer.h"

class MouseHookThread;

// The drag of the phone's item onto the PC and the drag of phone files into a folder, which
// the drag-out handler carries; the mouse hook starts and cancels them.
class IKmsPhoneDrag {
 public:
  virtual ~IKmsPhoneDrag() = default;
  // The modal drag onto the PC with the given cursor image; returns when it ends. On the hook
  // thread that runs it.
  virtual void RunDragToPc(HICON cursor) = 0;
  // A running drag of phone files into a folder ends at its next check. Any thread.
  virtual void CancelDragOut() = 0;
};

class MouseHandler : public IKmsMouseHook, public IWaitableTimerDelegate {
 public:
  static constexpr const wchar_t* kMutexName = L"MouseHandler";
  static constexpr DWORD kMutexWaitMs = 3000;
  static constexpr UINT kRunHookMessage = 1524;
  static constexpr UINT kUnHookMessage = 1525;
  static constexpr UINT kDragDropStartMessage = 1527;
  static constexpr UINT kCancelDragOutMessage = 1528;
  static constexpr DWORD kThreadWaitMs = 3000;
  // Key codes a right and a middle click send when no hot key says otherwise.
  static constexpr int kRightClickKey = 158;
  static constexpr int kMiddleClickKey = 172;
  // Event types of sendMouseEvent.
  enum MouseEventType : int {
    kMove = 0,
    kLeftUp = 1,
    kLeftDown = 2,
    kRightUp = 3,
    kRightDown = 4,
    kMiddleUp = 5,
    kMiddleDown = 6,
    kWheelUp = 7,
    kWheelDown = 8,
  };
  static MouseEventType EventTypeFor(WPARAM message, DWORD mouseData);

  // The one handler, its hook thread started on first call under the named mutex; null when
  // the mutex could not be had before any handler existed. The clock drives the watchdog.
  static MouseHandler* GetInstance(std::shared_ptr<win::Clock> clock = nullptr);

  // IInputHandler
  void RunHook() override;
  void Pause() override { _isPaused = true; }
  void Resume() override { _isPaused = false; }
  // Gives the mouse back to the PC first.
  void UnHook() override;
  // 1 paused; otherwise 2 without a hook, 0 with one.
  int GetStatus() override;
  void SetObserver(IInputObserver* observer) override { _observer = observer; }
  void RemoveObserver() override { _observer = nullptr; }

  // IKmsMouseHook
  void SetPhoneInfo(PhoneInfo* phone) override { _phoneInfo = phone; }
  void SetHotKeyManager(SHotKeyManager* hotKeys) override { _hotKeyManager = hotKeys; }
  void SetPaused(bool paused) override { _isPaused = paused; }
  void SetMoveInterval(int milliseconds) override;
  void SetMouseSpeed(double speed) override;
  void SetKmsEnabled(bool enabled) override { _isKmsEnabled = enabled ? 1 : 0; }
  void SetCenterMouse() override;
  void SetCursorToPc() override;
  void SetDragReady(bool ready) override { _isDragReady = ready ? 1 : 0; }
  bool IsMouseMoveThreadRunning() override { return _moveRunning; }
  void StartMouseMoveThread() override;
  void StopMouseMoveThread() override;
  // Puts the PC cursor back when the phone has the mouse, removes the hook, ends the threads,
  // destroys the handler and frees the monitor list.
  void Release() override;

  // The manager's commands; null takes them away.
  void SetCallback(IKMSCallbackInterface* callback) override { _callback = callback; }
  // The link mouse events go over; the process-wide facade unless a test gives its own.
  void SetLink(IKmsInputLink* link) { _link = link ? link : &DefaultKmsInputLink(); }
  // The drags from the phone; without one a drag announced by the phone is not taken over.
  void SetPhoneDrag(IKmsPhoneDrag* drag) { _phoneDrag = drag; }
  // The cursor image of a drag from the phone, set by the main window.
  void SetDragCursor(HICON cursor) { _dragCursor = cursor; }
  // Whether the last button release happened in the phone (the target of a paste).
  bool IsLastClickInPhone() const override { return _isLastClickInPhone; }
  // The input leaves the phone (from the hook, or when phone-screen mode starts).
  void SetInactive();

  // IWaitableTimerDelegate: no hook event for the hooks' time-out.
  void WaitableTimer_OnTimer(SWaitableTimer* timer) override;

  ~MouseHandler() override;

 private:
  friend class MouseHookThread;
  explicit MouseHandler(std::shared_ptr<win::Clock> clock);

  // On the hook thread.
  void RunHookProc();
  void UnHookProc();
  void DragDropStartProc();
  void CancelDragOutProc();
  static LRESULT LowLevelMouseProc(int code, WPARAM message, LPARAM event);
  LRESULT OnMouse(int code, WPARAM message, const win::MSLLHOOKSTRUCT& event, LPARAM raw);
  bool ExistMonitorsNearBy(int x, int y);
  void SetActive(const win::MSLLHOOKSTRUCT& event);
  bool SendPhoneEvent(WPARAM message, const win::MSLLHOOKSTRUCT& event);
  void SendClickKey(int key);
  void DragPullTrigger();
  void RemoveHook();
  POINT PcCursor();
  void Tell(const CString& text);
  void Post(UINT message);

  // The move thread.
  void StartMoveThreadLocked();
  void SendMouseMoveProc();

  std::atomic<bool> _isPaused{false};
  std::atomic<bool> _isMouseDownInPhone{false};
  std::atomic<bool> _isMouseDownInPc{false};
  std::atomic<bool> _isLastClickInPhone{false};
  std::atomic<bool> _isPhoneActivated{false};
  std::atomic<int> _isDragReady{0};
  std::atomic<int> _isKmsEnabled{0};
  std::atomic<IInputObserver*> _observer{nullptr};
  std::atomic<SHotKeyManager*> _hotKeyManager{nullptr};
  std::atomic<PhoneInfo*> _phoneInfo{nullptr};
  std::atomic<IKMSCallbackInterface*> _callback{nullptr};
  std::atomic<IKmsInputLink*> _link{&DefaultKmsInputLink()};
  std::atomic<IKmsPhoneDrag*> _phoneDrag{nullptr};
  std::atomic<HICON> _dragCursor{nullptr};

  // The hook thread of the moment; a drag hands the hook to a new one.
  std::atomic<MouseHookThread*> _hookThread{nullptr};
  SWaitableTimer _hookWatchdog;

  // The move thread: started and stopped under _moveLock; it sleeps on _moveWake.
  std::mutex _moveLock;
  std::condition_variable _moveWake;
  std::thread _moveThread;
  std::atomic<bool> _moveRunning{false};
  std::atomic<bool> _stopMoveThread{false};
};
