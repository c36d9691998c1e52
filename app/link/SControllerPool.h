// The process's GUI-facing controllers, each made on first use and kept until the pool goes:
// the connected-device controller, the connection controller, the task controller, the
// remote-shared-item controller and the notification controller. The pool is also the phone
// features' host (features::IFeatureHost): through it they reach the device main logic's
// notification logic and usage log, these controllers and the observer pool.
//
// Threads: every getter on any thread (the slots are made under the pool's lock); the
// controllers themselves are used on the UI thread. Construct and destroy a pool on the UI
// thread, after and before the main logic it is built on.
#pragma once

#include <memory>
#include <mutex>

#include "app/features/FeatureHost.h"
#include "app/link/DeviceMainLogicSeams.h"

class SConnectedDeviceController;
class SConnectionController;
class SDeviceMainLogic;
class STaskController;

// The windows' side the controllers use, none owned; each may be null.
struct ControllerPoolNeighbours {
  IMainLogicWindow* window = nullptr;
  IControllerScreenSharing* screenSharing = nullptr;
};

class SControllerPool : public features::IFeatureHost {
 public:
  // The process's pool, made once on the process's main logic (SDeviceMainLogic::GetInstance)
  // with the neighbours given before with SetNeighbours, and registered as the features' host.
  static SControllerPool* GetInstance();
  static void SetNeighbours(ControllerPoolNeighbours neighbours);

  explicit SControllerPool(SDeviceMainLogic& logic, ControllerPoolNeighbours neighbours = {});
  // Deletes the controllers; a pool registered as the features' host removes itself first.
  ~SControllerPool() override;
  SControllerPool(const SControllerPool&) = delete;
  SControllerPool& operator=(const SControllerPool&) = delete;

  SConnectedDeviceController* GetConnectedDeviceController();
  SConnectionController* GetConnectionController();
  STaskController* GetTaskController();

  // features::IFeatureHost. The remote-shared-item controller is bound to the notification
  // logic's item list and the observer pool's remote-shared-item observer: null without one.
  SNotificationLogic* GetNotificationLogic() override;
  SNuskLogManager* GetNuskLogManager() override;
  SNotificationController* GetNotificationController() override;
  SRemoteSharedItemController* GetRemoteSharedItemController() override;
  features::IRemoteShareItemEvents* GetRemoteShareItemEventObserver() override;
  void SendMainRequest_General(const CString& packageName, const CString& second, const CString& third) override;

 private:
  SDeviceMainLogic& _logic;
  const ControllerPoolNeighbours _neighbours;

  std::mutex _slotLock;  // every slot
  std::unique_ptr<SConnectedDeviceController> _connectedDeviceController;
  std::unique_ptr<SConnectionController> _connectionController;
  std::unique_ptr<STaskController> _taskController;
  std::unique_ptr<SRemoteSharedItemController> _remoteSharedItemController;
  std::unique_ptr<SNotificationController> _notificationController;
};
