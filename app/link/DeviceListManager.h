// The phones that the Wi-Fi discovery found on the local network, in the order they came, and
// the discovery manager that finds them. The list tells the device main logic (its observer)
// when a phone comes, goes, asks to be accepted and when the discovery timed out; the observer
// is called while the list's lock is held, with the listed record, which it must not keep.
//
// One list exists in the process, made by Initialize and ended by Finalize; GetInstance hands
// out a share of it, so that a thread still using it when the device logic ends it keeps it
// alive until it lets go. Lookups hand out copies of the records.
//
// Threads: the discovery's socket threads (through the operator), the device logic's and the
// user interface's threads and the devices' Wi-Fi connect threads. Every guarded operation
// waits at most the lock wait for the list's mutex (re-entrant for the thread that holds it)
// and does nothing when it does not get it.
#pragma once

#include <atomic>
#include <memory>
#include <vector>

#include "app/link/DeviceInterfaces.h"
#include "app/link/WLanAutoConDiscoveryManager.h"
#include "app/link/WLanAutoConOperater.h"
#include "app/link/WLanTypes.h"
#include "platform/sync/Sync.h"
#include "platform/text/CString.h"

class WLanController;

// The product's waits unless a test gives others.
struct DeviceListTiming {
  DWORD lockWaitMs = 3000;
  DWORD answerWaitMs = WLanAutoConDiscoveryManager::kAnswerWaitMs;
};

class DeviceListManager : public IDeviceDiscoveryListener {
 public:
  static constexpr wchar_t kListMutexName[] = L"MORVANE_DeviceListManager::DeviceList";
  static constexpr wchar_t kInstanceMutexName[] = L"MORVANE_DeviceListManager::GetInstance";
  // The device type of a tablet.
  static constexpr wchar_t kTabletType[] = L"TABLET";
  // The node state of a phone that is ready for the accept handshake.
  static constexpr int kNodeReadyForAccept = 4;

  // Makes the process's list once, on the process's discovery controller; a failed wait for
  // the making lock makes none. From then on the devices' Wi-Fi connects stop and restart the
  // list's refresh.
  static void Initialize();
  // The same with the waits and the discovery controller (not owned) given.
  static void Initialize(DeviceListTiming timing, WLanController* controller);
  // The process's list, null before Initialize and after Finalize.
  static std::shared_ptr<DeviceListManager> GetInstance();
  // The device logic's end: the process's list is let go under the list's mutex.
  static void Finalize();
  static BOOL HasDeviceWithID(const CString& id);
  static BOOL IsTabletDeviceWithID(const CString& id);

  // controller: the discovery controller for the manager (not owned); null: the process's.
  explicit DeviceListManager(DeviceListTiming timing = {}, WLanController* controller = nullptr);
  ~DeviceListManager();
  DeviceListManager(const DeviceListManager&) = delete;
  DeviceListManager& operator=(const DeviceListManager&) = delete;

  // type is not read; the list takes the record over.
  void DeviceAdded(int type, std::unique_ptr<_devInfo> device) override;
  void DeviceRemoved(int type, const CString& deviceId) override;
  void DeviceCheck(int value) override;
  void DeviceDiscoveryTimeout() override;
  void CheckAllowedDeviceList(const CString& deviceId) override;
  void RemoveAllDevices() override;
  void DeviceUpdate(const _devInfo& device) override;

  // A copy of the listed record with the id, or null.
  std::unique_ptr<_devInfo> FindDeviceWithID(const CString& id);
  // The observer (not owned); null detaches.
  void RegisterObserver(IDeviceListObserver* observer);
  void StartDiscovery();
  BOOL IsInDiscoveryProcess() const { return _discoveryManager.GetState() == 1; }
  // The operator's refresh of the discovery, when there is an operator.
  void StartRefreshTimer();
  void StopRefreshTimer();
  // TRUE when a record with the device's id is listed.
  BOOL IsDevInfoValid(const _devInfo& device);
  // The accept handshake with a phone that is ready for it (node state 4); CONNECT_FAIL for
  // any other.
  int ConnectToDevice(const _devInfo& device);
  size_t GetDeviceCount();

  WLanAutoConDiscoveryManager& GetDiscoveryManager() { return _discoveryManager; }

 private:
  // Holds the list's mutex while it lives, when the wait got it.
  class ListLock {
   public:
    ListLock(HANDLE mutex, DWORD waitMs);
    ~ListLock();
    explicit operator bool() const { return _held; }

   private:
    HANDLE _mutex;
    bool _held;
  };

  // The index of the first record with the id, or -1. Under the list's mutex.
  int IndexOf(const CString& id) const;
  void NotifyRemoved(_devInfo* device);

  // Closed after the discovery manager has gone, whose operator may still call the list.
  struct MutexHandle {
    HANDLE handle;
    ~MutexHandle() { win::CloseHandle(handle); }
  };

  const DeviceListTiming _timing;
  const MutexHandle _listMutex;
  std::atomic<IDeviceListObserver*> _observer{nullptr};
  std::vector<std::unique_ptr<_devInfo>> _devices;  // under the list's mutex
  // Destroyed first: it reports to this list until its operator is gone.
  WLanAutoConDiscoveryManager _discoveryManager;
};
