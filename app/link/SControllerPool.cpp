#include "app/link/SControllerPool.h"

#include "app/features/SNotificationController.h"
#include "app/features/SNotificationLogic.h"
#include "app/features/SRemoteSharedItemController.h"
#include "app/features/STaskController.h"
#include "app/link/SConnectedDeviceController.h"
#include "app/link/SConnectionController.h"
#include "app/link/SDeviceMainLogic.h"
#include "app/link/SObserverPool.h"
#include "corvex/Log.h"

namespace {

ControllerPoolNeighbours& ProcessNeighbours() {
  static ControllerPoolNeighbours neighbours;
  return neighbours;
}

}  // namespace

SControllerPool* SControllerPool::GetInstance() {
  // Made after the process's main logic, so that it goes before it at exit.
  static SControllerPool* const instance = [] {
    static SControllerPool pool(SDeviceMainLogic::GetInstance(), ProcessNeighbours());
    features::SetFeatureHost(&pool);
    return &pool;
  }();
  return instance;
}

void SControllerPool::SetNeighbours(ControllerPoolNeighbours neighbours) { ProcessNeighbours() = neighbours; }

SControllerPool::SControllerPool(SDeviceMainLogic& logic, ControllerPoolNeighbours neighbours)
    : _logic(logic), _neighbours(neighbours) {}

SControllerPool::~SControllerPool() {
  if (features::GetFeatureHost() == this) features::SetFeatureHost(nullptr);
  std::lock_guard<std::mutex> hold(_slotLock);
  // The notification controller reaches the remote-shared-item controller; it goes first.
  _notificationController.reset();
  _remoteSharedItemController.reset();
  _taskController.reset();
  _connectionController.reset();
  _connectedDeviceController.reset();
}

SConnectedDeviceController* SControllerPool::GetConnectedDeviceController() {
  std::lock_guard<std::mutex> hold(_slotLock);
  if (!_connectedDeviceController)
    _connectedDeviceController =
        std::make_unique<SConnectedDeviceController>(_logic, _neighbours.window, _neighbours.screenSharing);
  return _connectedDeviceController.get();
}

SConnectionController* SControllerPool::GetConnectionController() {
  std::lock_guard<std::mutex> hold(_slotLock);
  if (!_connectionController) _connectionController = std::make_unique<SConnectionController>(_logic);
  return _connectionController.get();
}

STaskController* SControllerPool::GetTaskController() {
  std::lock_guard<std::mutex> hold(_slotLock);
  if (!_taskController) _taskController = std::make_unique<STaskController>();
  return _taskController.get();
}

SNotificationLogic* SControllerPool::GetNotificationLogic() { return _logic.GetNotificationLogic(); }

SNuskLogManager* SControllerPool::GetNuskLogManager() { return _logic.GetNuskLogManager(); }

SNotificationController* SControllerPool::GetNotificationController() {
  std::lock_guard<std::mutex> hold(_slotLock);
  if (!_notificationController) _notificationController = std::make_unique<SNotificationController>();
  return _notificationController.get();
}

SRemoteSharedItemController* SControllerPool::GetRemoteSharedItemController() {
  static const wchar_t kFn[] = L"SControllerPool::GetRemoteSharedItemController";
  std::lock_guard<std::mutex> hold(_slotLock);
  if (!_remoteSharedItemController) {
    SNotificationLogic* notificationLogic = _logic.GetNotificationLogic();
    SObserverPool* observers = SObserverPool::GetInstance();
    SRemoteShareItemEventObserver* events = observers ? observers->GetRemoteShareItemEventObserver() : nullptr;
    if (!notificationLogic || !events) {
      _Log(3, kFn, __LINE__, L"[%s] no item list or observer", kFn);
      return nullptr;
    }
    _remoteSharedItemController =
        std::make_unique<SRemoteSharedItemController>(notificationLogic->GetItemList(), *events);
  }
  return _remoteSharedItemController.get();
}

features::IRemoteShareItemEvents* SControllerPool::GetRemoteShareItemEventObserver() {
  SObserverPool* observers = SObserverPool::GetInstance();
  return observers ? observers->GetRemoteShareItemEventObserver() : nullptr;
}

void SControllerPool::SendMainRequest_General(const CString& packageName, const CString& second,
                                              const CString& third) {
  GetConnectedDeviceController()->SendMainRequest_General(packageName, second, third);
}
