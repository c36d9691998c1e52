// The keyboard-and-mouse events that the user interface follows. The keyboard-and-mouse
// manager and its mouse hook post them from their threads; on the UI thread the observer
// tells the main window.
//
// Threads: PostEvent on any thread; everything else on the UI thread.
#pragma once

#include <memory>

#include "app/link/Observer.h"

// Implemented by the windows that follow the keyboard-and-mouse mode. The slots keep their
// order.
class IKmsEventDelegate {
 public:
  virtual void OnKmsDragStartEvent() = 0;
  virtual void OnKmsErrorEvent() = 0;
  virtual void OnToggleKMS() = 0;

 protected:
  ~IKmsEventDelegate() = default;
};

class SKmsEventObserver : public Observer<IKmsEventDelegate>,
                          public IKmsEventDelegate,
                          public IDispatcherInvokeDelegate {
 public:
  // Its records are the bare header; the event index is the slot's number.
  static constexpr int kCategory = 103;
  enum Event : int {
    KMS_DRAG_START = 0,
    KMS_ERROR = 1,
    TOGGLE_KMS = 2,
  };

  // Broadcasts: each calls the same slot on every registered delegate.
  void OnKmsDragStartEvent() override;
  void OnKmsErrorEvent() override;
  void OnToggleKMS() override;

  // A bare record with its event index; the category and the target are set here.
  void PostEvent(std::unique_ptr<SEventInvokeArgument> record);

  void Dispatcher_Invoked(SInvokeArgument* record) override;
};
