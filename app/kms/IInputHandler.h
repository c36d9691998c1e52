// The two input hooks of keyboard-and-mouse sharing (the keyboard hook and the mouse hook, each
// a thread of its own with a system-wide low-level hook) as the manager sees them: the common
// interface of both, and what the manager asks of each besides. The hooks implement them; a
// test gives recording ones.
//
// Threads: the manager calls them on the device logic's threads, the link's notify thread and
// the UI thread; each hook passes the calls to its own thread where it needs to.
#pragma once

class PhoneInfo;
class SHotKeyManager;
class IInputObserver;
class IKMSCallbackInterface;

// Common to both hooks, in this order.
class IInputHandler {
 public:
  // Installs the system-wide hook on the hook's thread.
  virtual void RunHook() = 0;
  virtual void Pause() = 0;
  virtual void Resume() = 0;
  // Removes the hook.
  virtual void UnHook() = 0;
  virtual int GetStatus() = 0;
  virtual void SetObserver(IInputObserver* observer) = 0;
  virtual void RemoveObserver() = 0;
  virtual ~IInputHandler() = default;
};

// What the manager asks of the keyboard hook.
class IKmsKeyboardHook : public IInputHandler {
 public:
  // The phone record both hooks share; the manager's, alive while the hook runs.
  virtual void SetPhoneInfo(PhoneInfo* phone) = 0;
  // The application's hot-key table; null takes it away.
  virtual void SetHotKeyManager(SHotKeyManager* hotKeys) = 0;
  // Where the hook's commands go (Ctrl+V, the hot keys); null takes it away.
  virtual void SetCallback(IKMSCallbackInterface* callback) = 0;
  // Ends the hook's thread.
  virtual void Release() = 0;
};

// What the manager asks of the mouse hook.
class IKmsMouseHook : public IInputHandler {
 public:
  virtual void SetPhoneInfo(PhoneInfo* phone) = 0;
  virtual void SetHotKeyManager(SHotKeyManager* hotKeys) = 0;
  // Where the hook's commands go (the phone's side); null takes it away.
  virtual void SetCallback(IKMSCallbackInterface* callback) = 0;
  // The user's last click was in the phone.
  virtual bool IsLastClickInPhone() const = 0;
  // While paused the hook does not move the input to the phone (a connect is under way).
  virtual void SetPaused(bool paused) = 0;
  // Mouse positions go to the phone at most once per this many milliseconds.
  virtual void SetMoveInterval(int milliseconds) = 0;
  // The factor by which PC mouse moves become phone moves.
  virtual void SetMouseSpeed(double speed) = 0;
  // The link carries the mouse: the hook may move the input to the phone.
  virtual void SetKmsEnabled(bool enabled) = 0;
  // The phone's display turned: the phone cursor goes back to the middle of its screen.
  virtual void SetCenterMouse() = 0;
  // The input comes back to the PC at once: the PC cursor at the phone record's PC point, the
  // phone no longer active.
  virtual void SetCursorToPc() = 0;
  // The phone has its files ready: a drag may leave the phone.
  virtual void SetDragReady(bool ready) = 0;
  virtual bool IsMouseMoveThreadRunning() = 0;
  virtual void StartMouseMoveThread() = 0;
  virtual void StopMouseMoveThread() = 0;
  virtual void Release() = 0;
};
