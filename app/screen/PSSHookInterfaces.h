// What the phone-screen keyboard and mouse hooks (PSSKeyboardHandler, PSSMouseHandler) ask of
// the program around them: the registered phone-screen frames with their pages, screen-sharing
// interface and display panel, the main window's flags and pages, the phone-to-PC copy's drag
// state and the keyboard-and-mouse manager; and the link facade they send keys and mouse events
// through.
//
// Threads: every operation is called on a hook's own thread (the keyboard handler's or the mouse
// handler's), and the modifier helpers on their callers' threads; an implementation answers from
// state that is safe to read there and hands window work to the UI thread itself.
#pragma once

#include <memory>

#include "platform/win/WinUser.h"

class SHotKeyManager;

// One registered phone-screen frame as the hooks see it.
class IPSSHookFrame {
 public:
  virtual ~IPSSHookFrame() = default;

  // The frame's top-level window.
  virtual HWND GetHwnd() = 0;

  // The resume page (shown over a paused stream), the frame's resume-requested flag and the
  // resume itself (the play request when paused, else the window is shown).
  virtual bool IsResumePanelVisible() = 0;
  virtual bool IsResumeRequested() = 0;
  virtual void SetResumeRequested() = 0;
  virtual void SendCommandToResume() = 0;
  // The display panel's file-transfer tips go away.
  virtual void HideFileTransferTips() = 0;

  // The frame's screen-sharing interface: whether it has one, its sink state (3 work sink,
  // 4 idle, 5 work source, 9 symmetric work) and the right button over its input channel.
  virtual bool HasPSSInterface() = 0;
  virtual int GetSinkState() = 0;
  virtual void UibcControl_RaisedRightMouseDown(int x, int y) = 0;
  virtual void UibcControl_RaisedRightMouseUp(int x, int y) = 0;

  // The display panel: a screen point in phone-screen coordinates (30000 or more on an axis
  // outside the picture), its right-button flag, whether mouse events go over the
  // keyboard-and-mouse link, and the cursor refresh it does when the pointer comes back.
  virtual POINT ConvertToDevicePoint(POINT screen) = 0;
  virtual void SetRightButtonDown(bool down) = 0;
  virtual bool IsKMSMouseSupported() = 0;
  virtual void SetCursorRefreshPending() = 0;
};

class IPSSHookHost {
 public:
  // The registered frame whose window is hwnd; null for any other window. A frame stays
  // usable for as long as the caller holds it, even once it is unregistered.
  virtual std::shared_ptr<IPSSHookFrame> FindFrame(HWND hwnd) = 0;
  // The frame of the registry's first entry (the main window's), null while there is none.
  virtual std::shared_ptr<IPSSHookFrame> FirstFrame() = 0;

  // The main window: its handle (commands are posted to it), the Windows session's lock, the
  // settings page, the dummy title-bar frame's window, and its app-activated flag (set when the
  // application becomes active; the keyboard hook clears it once it has let a Windows key pass).
  virtual HWND GetMainWindow() = 0;
  virtual bool IsSessionLocked() = 0;
  virtual bool IsSettingsPageVisible() = 0;
  virtual HWND GetDummyTitleBarWindow() = 0;
  virtual bool IsAppActivated() = 0;
  virtual void ClearAppActivated() = 0;

  // The user's hot keys that the application set up at its start; null before that.
  virtual SHotKeyManager* GetHotKeyManager() = 0;

  // The phone-to-PC copy: whether a drag out of the phone screen is being watched.
  virtual bool IsDropMonitoringOn() = 0;

  // The keyboard-and-mouse manager: its state type (0 disconnected, 1 connecting, 2 connected,
  // 3 active, 4 phone screen running) and the int it gives as the first argument of every
  // ordinary key it sends, which the link ignores.
  virtual int GetKmsStateType() = 0;
  virtual int GetKmsKeyboardArgument() = 0;

 protected:
  ~IPSSHookHost() = default;
};

// The senders of the link facade (MorvaneKeldaAPIManager); the results are the facade's and the
// hooks do not use them.
class IPSSInputLink {
 public:
  virtual int sendKeyboardEvent(int unused, int action, int reserved, char* keyBytes) = 0;
  virtual int sendMouseEvent(int unused, int action, int x, int y) = 0;

 protected:
  ~IPSSInputLink() = default;
};

// The registered frame that hwnd is or belongs to (a child window's top-level window); null
// for none.
std::shared_ptr<IPSSHookFrame> FindPSSFrameOf(IPSSHookHost& host, HWND hwnd);

// The process's one facade (the keyboard-and-mouse link's), shared by both hooks.
IPSSInputLink& DefaultPSSInputLink();

// What both hooks use, set by their owner before the hooks are installed and cleared (null)
// before it goes; without a host the hooks let every event pass untouched. The link is the
// default one unless a test gives another. Any thread.
void SetPSSHookHost(IPSSHookHost* host);
IPSSHookHost* GetPSSHookHost();
void SetPSSInputLink(IPSSInputLink* link);
IPSSInputLink& GetPSSInputLink();
