// The listeners of the stream player: its display panel (IStreamPlayerDelegate), the main
// window that its window asks to close, restore, minimise or follow (IWindowControlDelegate),
// and the phone-screen interface that runs the input back channel (IUibcManagerDelegate).
// Every operation has an empty default; each is called on the thread that the player names.
#pragma once

#include "platform/win/WinDef.h"

namespace MorvaneKeldaMain {

class CStreamPlayer;

class IStreamPlayerDelegate {
 public:
  virtual ~IStreamPlayerDelegate() = default;
  // The render thread, once per ShowDisplay(true): the stream is on the screen.
  virtual void StreamPlayer_FirstFrameRendered(CStreamPlayer*) {}
  virtual void StreamPlayer_FrameRendered(CStreamPlayer*) {}  // a slot this player leaves unused
  virtual void StreamPlayer_RotateChanged(CStreamPlayer*) {}
  // The UI thread: the player's timer 2 fired.
  virtual void StreamPlayer_Timer(CStreamPlayer*) {}
  virtual void StreamPlayer_WorkSrcMode(CStreamPlayer*) {}
  // The UI thread: a mouse button went down on the player's window.
  virtual void StreamPlayer_Focused(CStreamPlayer*) {}
  // The thread that asked for the pause or the play.
  virtual void StreamPlayer_PauseResumeResponseRecieved(CStreamPlayer*, bool /*isPause*/) {}
  // The RTSP receive thread: the phone tore the stream down.
  virtual void StreamPlayer_ClosePSS(CStreamPlayer*) {}
};

// Implemented by the main window. Thread: the UI thread.
class IWindowControlDelegate {
 public:
  virtual ~IWindowControlDelegate() = default;
  virtual void WindowControl_CloseWindow() {}
  virtual void WindowControl_RestoreWindow() {}
  virtual void WindowControl_MinimizeWindow() {}
  virtual void WindowControl_MaximizeWindow() {}
  virtual void WindowControl_RestoreWindowOut() {}
  virtual void WindowControl_OnWindowTransform(RECT /*rect*/) {}
};

// Implemented by the phone-screen interface, in its slot order; the stream player calls the
// connection slots, the display panel the input slots. Thread: the caller's.
class IUibcManagerDelegate {
 public:
  virtual ~IUibcManagerDelegate() = default;
  virtual void UibcControl_RaisedRelease() {}
  // The sink agreed the input channel with the phone: its address and port.
  virtual void UibcManager_ConnectionEnabled(const wchar_t* /*address*/, int /*port*/) {}
  // The stream ends.
  virtual void UibcManager_ConnectionDisabled() {}
  virtual void UibcControl_RaisedLeftMouseDown(int /*x*/, int /*y*/) {}
  virtual void UibcControl_RaisedLeftMouseUp(int /*x*/, int /*y*/) {}
  virtual void UibcControl_RaisedRightMouseDown(int /*x*/, int /*y*/) {}
  virtual void UibcControl_RaisedRightMouseUp(int /*x*/, int /*y*/) {}
  virtual void UibcControl_RaisedMouseMove(int /*x*/, int /*y*/) {}
  virtual void UibcControl_RaisedKeyDown(int /*keyType*/) {}
  virtual void UibcControl_RaisedKeyUp(int /*keyType*/) {}
  virtual void UibcControl_Reserved10() {}
  virtual void UibcControl_Reserved11() {}
  virtual void onConnectFailed(int /*code*/, const wchar_t* /*message*/) {}
};

}  // namespace MorvaneKeldaMain
