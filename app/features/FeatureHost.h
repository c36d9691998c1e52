// What the phone features take from the layers above them: the device main logic's
// notification logic and usage log, the controller pool's controllers of this part and its
// connected-device commands, and the observer pool's remote-shared-item observer. The device
// logic and the pools (app/link) sit above this library, so they give these through one
// process-wide host that the program registers at start-up and removes before it goes;
// without a host every feature that needs one does nothing.
//
// Threads: SetFeatureHost and GetFeatureHost on any thread; the host must stay alive while it
// is registered, and its operations may be called on any thread.
#pragma once

#include "app/features/IRemoteShareItemEvents.h"
#include "platform/text/CString.h"

class SNotificationController;
class SNotificationLogic;
class SNuskLogManager;
class SRemoteSharedItemController;

namespace features {

class IFeatureHost {
 public:
  virtual ~IFeatureHost() = default;
  // The device main logic's notification logic; null when there is none (yet or any more).
  virtual SNotificationLogic* GetNotificationLogic() = 0;
  // The device main logic's usage-log manager; may be null.
  virtual SNuskLogManager* GetNuskLogManager() = 0;
  // The controller pool's controllers (SControllerPool::GetNotificationController and
  // GetRemoteSharedItemController), each made on first use; null only when they cannot be.
  virtual SNotificationController* GetNotificationController() = 0;
  virtual SRemoteSharedItemController* GetRemoteSharedItemController() = 0;
  // The observer pool's remote-shared-item observer (made on first use).
  virtual IRemoteShareItemEvents* GetRemoteShareItemEventObserver() = 0;
  // SConnectedDeviceController::SendMainRequest_General: the launch-app message with the
  // package name and the two texts on the connected phone's main channel; nothing without a
  // connected phone.
  virtual void SendMainRequest_General(const CString& packageName, const CString& second,
                                       const CString& third) = 0;
};

// Registers the program's host (null removes it).
void SetFeatureHost(IFeatureHost* host);
// The registered host; null when none is.
IFeatureHost* GetFeatureHost();

}  // namespace features
