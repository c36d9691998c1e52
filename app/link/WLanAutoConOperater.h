// Between the device logic's Wi-Fi discovery manager and the discovery controller: state
// requests of the device logic become controller operations, and the controller's reports go
// on to the device list.
//
// Threads: SetState and the accept requests on the device logic's threads; the event
// operations on the controller's socket threads.
#pragma once

#include <atomic>
#include <memory>

#include "app/link/WLanTypes.h"
#include "platform/text/CString.h"

class WLanController;

// The device list's side of discovered devices.
class IDeviceDiscoveryListener {
 public:
  virtual void DeviceAdded(int type, std::unique_ptr<_devInfo> device) = 0;
  virtual void DeviceRemoved(int type, const CString& deviceId) = 0;
  // value: how many phones the discovery controller has seen.
  virtual void DeviceCheck(int value) = 0;
  virtual void DeviceDiscoveryTimeout() = 0;
  virtual void CheckAllowedDeviceList(const CString& deviceId) = 0;
  virtual void RemoveAllDevices() = 0;
  // New texts of a listed phone; the record stays the caller's.
  virtual void DeviceUpdate(const _devInfo& device) = 0;

 protected:
  ~IDeviceDiscoveryListener() = default;
};

// What the operator needs of the device logic's discovery manager.
class IWLanDiscoveryManager {
 public:
  // The device list, null when there is none.
  virtual IDeviceDiscoveryListener* GetListener() = 0;
  // Keeps the record as the accepted device, in place of an earlier one.
  virtual void AddPort(std::unique_ptr<_devInfo> device) = 0;
  // 1 accepted, 2 refused; signals the manager's response event.
  virtual void SetNodeResponse(int response) = 0;
  virtual bool HasDeviceUnderCheck() = 0;
  virtual void SetDeviceUnderCheck(std::unique_ptr<_devInfo> device) = 0;

 protected:
  ~IWLanDiscoveryManager() = default;
};

class WLanAutoConOperater : public IDeviceMainEventDelegate {
 public:
  // The discovery type of a device found on the local network, for the device list.
  static constexpr int kWifiDiscoveryType = 2;

  enum State : int {
    WLAN_START = 1,
    WLAN_STOP = 2,
    WLAN_JOIN = 3,
    WLAN_LEAVE = 4,
    WLAN_TIMER_START = 5,
    WLAN_TIMER_STOP = 6,
  };

  // controller null: the process's WLanController, created when needed.
  explicit WLanAutoConOperater(IWLanDiscoveryManager* manager, WLanController* controller = nullptr);

  void SetState(int state);
  void StartDiscovery();
  void StopDiscovery();
  void WLanJoin();
  void WLanLeave();
  void StartRefreshTimer();
  void StopRefreshTimer();
  // An accept that came first makes the attempt succeed without a request.
  void SendRequestforAccept(const _devInfo& device);
  void SendRespOK(const _devInfo& device);
  void SendRespFail(const _devInfo& device);

  void WifiDeviceAdded(std::unique_ptr<_devInfo> device) override;
  void WifiDeviceRemoved(const CString& deviceId) override;
  void DeviceCheck(int value) override;
  void WifiDeviceAcceptRespOK(std::unique_ptr<_devInfo> device) override;
  void WifiDeviceAcceptRespFail(std::unique_ptr<_devInfo> device) override;
  void CheckAllowedDeviceList(std::unique_ptr<_devInfo> device) override;

  bool AcceptOkReceived() const { return _acceptOkReceived; }
  bool AcceptFailReceived() const { return _acceptFailReceived; }

 private:
  WLanController& Controller();

  std::atomic<int> _acceptOkReceived{0};
  std::atomic<int> _acceptFailReceived{0};
  IWLanDiscoveryManager* _manager;
  WLanController* _controller;
};
