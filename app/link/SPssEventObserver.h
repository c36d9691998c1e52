// The screen-sharing and inter-device events that the user interface follows. The device
// main and sub logic, the inter-device command logic and the keyboard-and-mouse manager post
// them from their threads; on the UI thread the observer tells the main window and the
// display panel.
//
// Threads: SetTogglePSSEvent and PostEvent on any thread; everything else on the UI thread.
#pragma once

#include <memory>

#include "app/link/Observer.h"
#include "platform/win/WinDef.h"

// Implemented by the windows that follow the phone's screen. The slots keep their order.
class IPssEventDelegate {
 public:
  virtual void OnPlayNotificationSoundEvent() = 0;
  virtual void OnSrcStateChangedEvent() = 0;
  virtual void OnIdcDragStartEvent(int osVersion) = 0;
  virtual void OnIdcErrorEvent() = 0;
  virtual void OnIdcCallEvent() = 0;
  virtual void OnAutoDragDropEvent(BOOL isLock) = 0;
  virtual void OnShowFileShareNotice() = 0;
  virtual void OnDisplayChanged(BOOL isVertical) = 0;
  virtual void OnDeviceScreenOn(int state) = 0;
  virtual void OnDeviceScreenOff(int state) = 0;
  virtual void OnTogglePSS() = 0;
  virtual void OnClipboardCopyEvent(int type) = 0;
  virtual void OnPSSResolutionChangedEvent() = 0;
  virtual void OnWFDPausedEvent(BOOL isPauseRequested) = 0;

 protected:
  ~IPssEventDelegate() = default;
};

// Category 102.
class SPssEventInvokeArgument : public SEventInvokeArgument {
 public:
  using SEventInvokeArgument::SEventInvokeArgument;
  BOOL isLock = 0;      // AUTO_DRAG_DROP
  int osVersion = 0;    // IDC_DRAG_START
  BOOL isVertical = 0;  // DISPLAY_CHANGED
  int state = 0;        // DEVICE_SCREEN_ON, DEVICE_SCREEN_OFF; WFD_PAUSED's isPauseRequested
  int type = 0;         // CLIPBOARD_COPY
};

class SPssEventObserver : public Observer<IPssEventDelegate>,
                          public IPssEventDelegate,
                          public IDispatcherInvokeDelegate {
 public:
  static constexpr int kCategory = 102;
  // The event index of a record is the slot's number.
  enum Event : int {
    PLAY_NOTIFICATION_SOUND = 0,
    SRC_STATE_CHANGED = 1,
    IDC_DRAG_START = 2,
    IDC_ERROR = 3,
    IDC_CALL = 4,
    AUTO_DRAG_DROP = 5,
    SHOW_FILE_SHARE_NOTICE = 6,
    DISPLAY_CHANGED = 7,
    DEVICE_SCREEN_ON = 8,
    DEVICE_SCREEN_OFF = 9,
    TOGGLE_PSS = 10,
    CLIPBOARD_COPY = 11,
    PSS_RESOLUTION_CHANGED = 12,
    WFD_PAUSED = 13,
  };

  // Broadcasts: each calls the same slot on every registered delegate.
  void OnPlayNotificationSoundEvent() override;
  void OnSrcStateChangedEvent() override;
  void OnIdcDragStartEvent(int osVersion) override;
  void OnIdcErrorEvent() override;
  void OnIdcCallEvent() override;
  void OnAutoDragDropEvent(BOOL isLock) override;
  void OnShowFileShareNotice() override;
  void OnDisplayChanged(BOOL isVertical) override;
  void OnDeviceScreenOn(int state) override;
  void OnDeviceScreenOff(int state) override;
  void OnTogglePSS() override;
  void OnClipboardCopyEvent(int type) override;
  void OnPSSResolutionChangedEvent() override;
  void OnWFDPausedEvent(BOOL isPauseRequested) override;

  // Posts the toggle of the phone-screen mode.
  void SetTogglePSSEvent();
  // A record filled by its source; the category and the target are set here.
  void PostEvent(std::unique_ptr<SPssEventInvokeArgument> record);

  void Dispatcher_Invoked(SInvokeArgument* record) override;
};
