// What the update panel asks of the window that holds it. The panel's download worker calls
// AskRetry, PostRetry, Close, Quit and Invalidate; the UI thread calls ConfirmCancel.
#pragma once

// The answers of the common message popup.
enum UpdatePopupAnswer : int {
  UPDATE_POPUP_NONE = 0,  // closed without a button
  UPDATE_POPUP_OK = 1,
  UPDATE_POPUP_CANCEL = 2,
  UPDATE_POPUP_CLOSED = 8,  // its own close button, or another popup was open
};

class IUpdatePanelHost {
 public:
  virtual ~IUpdatePanelHost() = default;
  // Ends the program by closing the main window (WM_CLOSE); any thread, returns at once.
  virtual void Close() = 0;
  // Ends the UI loop without closing the window (WM_QUIT); any thread, returns at once.
  virtual void Quit() = 0;
  // The network-error question (code 1 of the window's private message, sent): blocks the
  // calling worker until the user has answered, and answers the popup's answer.
  virtual int AskRetry() = 0;
  // Has the UI thread start the download again (code 2, posted); returns at once.
  virtual void PostRetry() = 0;
  // The panel's texts or progress changed; any thread, returns at once.
  virtual void Invalidate() = 0;
  // UI thread: the Cancel confirmation, shown modally over the window; the popup's answer.
  virtual int ConfirmCancel() = 0;
};
