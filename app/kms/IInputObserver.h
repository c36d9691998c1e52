// What the two input hooks tell the keyboard-and-mouse manager and ask of it: the observer
// hears what happened (the input moved to the phone or back, a drag left the phone, a send
// failed, a line for the log), the callback carries the commands the hooks turn keys and edges
// into. The manager implements both; a test gives recording ones.
//
// Threads: the hooks call both on their own threads.
#pragma once

#include "platform/text/CString.h"

class IInputObserver {
 public:
  virtual ~IInputObserver() = default;
  virtual void OnMessage(CString text) = 0;
  virtual void OnActivePhone() = 0;
  virtual void OnActivePC() = 0;
  virtual void OnDragToPc() = 0;
  virtual void OnMouseDownInPc(bool down) = 0;
  virtual void OnError(int code) = 0;
  virtual void OnDropManyFile() = 0;
  virtual void OnLongFileName() = 0;
};

class IKMSCallbackInterface {
 public:
  virtual ~IKMSCallbackInterface() = default;
  // The side of the PC monitor the phone lies on (SwitchSideType).
  virtual void ChangeSwitchSideType(int side) = 0;
  // Ctrl+V on the PC while files copied on the phone wait for their paste.
  virtual void ClipboardFileCopyUploadEvent_PasteEvent() = 0;
  // The hot keys of keyboard-and-mouse sharing and of the phone-screen mode.
  virtual void SetToggleKMS() = 0;
  virtual void SetTogglePSS() = 0;
};
