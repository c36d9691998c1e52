// The call events that the user interface follows. The device sub logic posts the caller's
// picture from its threads; on the UI thread the observer tells the windows that registered.
//
// Threads: SetSetCallerImageEvent and PostEvent on any thread; everything else on the UI
// thread.
#pragma once

#include <memory>

#include "app/features/ICallEvents.h"
#include "app/link/Observer.h"

// Implemented by the windows that follow calls. The slots keep their order.
class ICallEventDelegate {
 public:
  virtual void OnSetCallerImageEvent() = 0;
  virtual void OnFailedStartAudioEngineEvent() = 0;
  virtual void OnCallRingingEvent() = 0;
  virtual void OnCallForwardingBusyEvent() = 0;

 protected:
  ~ICallEventDelegate() = default;
};

class SCallEventObserver : public Observer<ICallEventDelegate>,
                           public ICallEventDelegate,
                           public IDispatcherInvokeDelegate,
                           public features::ICallEvents {
 public:
  // Its records are the bare header; the event index is the slot's number.
  static constexpr int kCategory = 101;
  enum Event : int {
    SET_CALLER_IMAGE = 0,
    FAILED_START_AUDIO_ENGINE = 1,
    CALL_RINGING = 2,
    CALL_FORWARDING_BUSY = 3,
  };

  // Broadcasts: each calls the same slot on every registered delegate.
  void OnSetCallerImageEvent() override;
  void OnFailedStartAudioEngineEvent() override;
  void OnCallRingingEvent() override;
  void OnCallForwardingBusyEvent() override;

  // Posts that the caller's picture has been downloaded (the call logic's event).
  void SetSetCallerImageEvent() override;
  // A bare record with its event index; the category and the target are set here.
  void PostEvent(std::unique_ptr<SEventInvokeArgument> record);

  void Dispatcher_Invoked(SInvokeArgument* record) override;
};
