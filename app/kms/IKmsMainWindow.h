// What the keyboard-and-mouse manager asks of the main program's windows besides the main
// window's IKMSGUIDeleagte part: a command posted to the main window, the modal common popup
// over it, the phone-screen panels and stream (input pause, cursor, tray and stream modes), the
// phone-screen mode's own transfer and its drag-pull notice, and the notice that a receive has
// finished. The main window implements it; a test gives a recording
// one.
//
// Threads: PostCommand on any thread; the others on the UI thread.
#pragma once

#include "platform/text/CString.h"

class IKmsMainWindow {
 public:
  virtual ~IKmsMainWindow() = default;
  // Posts WM_COMMAND with the id to the main window.
  virtual void PostCommand(int commandId) = 0;
  // The toolkit's modal common popup over the main window (its popup-showing flag set and the
  // window redrawn around it); option is the manager's popup option.
  virtual void ShowCommonPopup(const CString& title, const CString& message, int option) = 0;
  // Input to the phone goes on: the main window's phone-screen display panel is no longer paused.
  virtual void ClearPhoneScreenInputPaused() = 0;
  // A download or copy of the phone-screen mode runs.
  virtual bool IsPssFileTransferBusy() = 0;
  // Tells the phone over the phone-screen mode's inter-device channel that its drag-pull copy
  // gets nothing.
  virtual void SendIdcDragPullTrigger() = 0;
  // The phone-screen frames: the requested cursor on the first frame's display panel (which
  // applies it); false when there is no frame.
  virtual bool ApplyPhoneCursor(int cursorResource) = 0;
  // The phone shares files by address: the phone-screen transfer opens the list's port and
  // downloads it through the main window frame's phone-screen interface.
  virtual void OpenFileShareUrls(const CString& urlList) = 0;
  // The phone's desktop mode: the loading panel, the tray mode, the view mode (0 window) and the
  // first stream player shown again.
  virtual bool IsLoadingPanelVisible() = 0;
  virtual void CloseStreamToTray() = 0;
  virtual int GetViewMode() = 0;
  virtual void ShowStream() = 0;
  // The notice that count files arrived in folder.
  virtual void ShowFileTransferCompletePopup(int count, const CString& folder) = 0;
};
