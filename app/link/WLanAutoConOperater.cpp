#include "app/link/WLanAutoConOperater.h"

#include "app/link/WLanController.h"
#include "corvex/Log.h"

namespace {
constexpr const wchar_t* kStateNames[] = {L"",           L"WLAN_START",       L"WLAN_STOP",      L"WLAN_JOIN",
                                          L"WLAN_LEAVE", L"WLAN_TIMER_START", L"WLAN_TIMER_STOP"};
}  // namespace

WLanAutoConOperater::WLanAutoConOperater(IWLanDiscoveryManager* manager, WLanController* controller)
    : _manager(manager), _controller(controller) {}

WLanController& WLanAutoConOperater::Controller() {
  return _controller ? *_controller : *WLanController::GetInstance();
}

void WLanAutoConOperater::SetState(int state) {
  _Log(1, L"WLanAutoConOperater::SetState", __LINE__, L"[WLANAUTOCON] %s - %d",
       L"WLanAutoConOperater::SetState", state);
  if (state < WLAN_START || state > WLAN_TIMER_STOP) return;
  _Log(1, L"WLanAutoConOperater::SetState", __LINE__, L"[WLANAUTOCON] > %s", kStateNames[state]);
  switch (state) {
    case WLAN_START:
      StartDiscovery();
      break;
    case WLAN_STOP:
      StopDiscovery();
      break;
    case WLAN_JOIN:
      WLanJoin();
      break;
    case WLAN_LEAVE:
      WLanLeave();
      break;
    case WLAN_TIMER_START:
      StartRefreshTimer();
      break;
    case WLAN_TIMER_STOP:
      StopRefreshTimer();
      break;
  }
}

void WLanAutoConOperater::StartDiscovery() {
  _Log(1, L"WLanAutoConOperater::StartDiscovery", __LINE__, L"[%s][WLANAUTOCON]",
       L"WLanAutoConOperater::StartDiscovery");
  Controller().StartDiscoveryNetwork();
  _acceptOkReceived = 0;
  _acceptFailReceived = 0;
}

void WLanAutoConOperater::StopDiscovery() { Controller().StopDiscovery(); }
void WLanAutoConOperater::WLanJoin() { Controller().WLanJoin(); }
void WLanAutoConOperater::WLanLeave() { Controller().WLanLeave(); }
void WLanAutoConOperater::StartRefreshTimer() { Controller().StartRefreshTimer(); }
void WLanAutoConOperater::StopRefreshTimer() { Controller().StopRefreshTimer(); }

void WLanAutoConOperater::SendRequestforAccept(const _devInfo& device) {
  if (_acceptOkReceived.exchange(0)) {
    // The phone said yes before it was asked: the attempt succeeds at once.
    if (_manager) {
      _manager->AddPort(std::make_unique<_devInfo>(device));
      _manager->SetNodeResponse(1);
    }
    return;
  }
  if (!_acceptFailReceived) Controller().SendRequestforAccept(device);
}

void WLanAutoConOperater::SendRespOK(const _devInfo& device) { Controller().SendRespOK(device); }
void WLanAutoConOperater::SendRespFail(const _devInfo& device) { Controller().SendRespFail(device); }

void WLanAutoConOperater::WifiDeviceAdded(std::unique_ptr<_devInfo> device) {
  IDeviceDiscoveryListener* listener = _manager ? _manager->GetListener() : nullptr;
  if (listener) listener->DeviceAdded(kWifiDiscoveryType, std::move(device));
}

void WLanAutoConOperater::WifiDeviceRemoved(const CString& deviceId) {
  if (IDeviceDiscoveryListener* listener = _manager ? _manager->GetListener() : nullptr)
    listener->DeviceRemoved(kWifiDiscoveryType, deviceId);
}

void WLanAutoConOperater::DeviceCheck(int value) {
  if (IDeviceDiscoveryListener* listener = _manager ? _manager->GetListener() : nullptr)
    listener->DeviceCheck(value);
}

void WLanAutoConOperater::WifiDeviceAcceptRespOK(std::unique_ptr<_devInfo> device) {
  if (!_manager) return;
  _Log(1, L"WLanAutoConOperater::WifiDeviceAcceptRespOK", __LINE__, L"We got the response OK.");
  _manager->AddPort(std::move(device));
  _manager->SetNodeResponse(1);
  _acceptOkReceived = 1;
}

void WLanAutoConOperater::WifiDeviceAcceptRespFail(std::unique_ptr<_devInfo>) {
  if (!_manager) return;
  _manager->SetNodeResponse(2);
  _acceptFailReceived = 1;
}

void WLanAutoConOperater::CheckAllowedDeviceList(std::unique_ptr<_devInfo> device) {
  if (!_manager) return;
  _Log(1, L"WLanAutoConOperater::CheckAllowedDeviceList", __LINE__, L"[%s][WLANAUTOCON] -> %s",
       L"WLanAutoConOperater::CheckAllowedDeviceList", L"********");
  _acceptOkReceived = 0;
  _acceptFailReceived = 0;
  if (_manager->HasDeviceUnderCheck()) return;
  const _devInfo copy = *device;
  _manager->SetDeviceUnderCheck(std::move(device));
  if (IDeviceDiscoveryListener* listener = _manager->GetListener()) {
    listener->DeviceUpdate(copy);
    listener->CheckAllowedDeviceList(copy.deviceId);
  }
}
