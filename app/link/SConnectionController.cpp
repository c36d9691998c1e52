#include "app/link/SConnectionController.h"

#include <memory>

#include "app/link/DeviceListManager.h"
#include "app/link/SDeviceConnectionEventObserver.h"
#include "app/link/SDeviceMainLogic.h"
#include "app/link/SObserverPool.h"
#include "app/link/VexaDevice.h"
#include "app/link/WLanAutoConDiscoveryManager.h"
#include "corvex/Log.h"
#include "corvex/SUtil.h"

namespace {

void LogName(const wchar_t* fn, int line) { _Log(1, fn, line, L"[%s]", fn); }

}  // namespace

void SConnectionController::StartConnection() {
  LogName(L"SConnectionController::StartConnection", __LINE__);
  _logic.StartConnection();
}

void SConnectionController::StopConnection() {
  LogName(L"SConnectionController::StopConnection", __LINE__);
  _logic.StopConnection();
}

void SConnectionController::StartApk() {
  LogName(L"SConnectionController::StartApk", __LINE__);
  _logic.SendAllApkStart();
}

void SConnectionController::StartWifiDiscovery() {
  LogName(L"SConnectionController::StartWifiDiscovery", __LINE__);
  _logic.StartWifiDiscovery();
}

void SConnectionController::ConnectToWifiDevice(CString deviceId, CString name, int report) {
  LogName(L"SConnectionController::ConnectToWifiDevice", __LINE__);
  _logic.ConnectToWifiDevice(deviceId, name, report);
}

void SConnectionController::AllowWifiConnection(CString deviceId) {
  LogName(L"SConnectionController::AllowWifiConnection", __LINE__);
  _logic.SendAllowDevice(deviceId);
}

void SConnectionController::DisallowWifiConnection(CString deviceId) {
  LogName(L"SConnectionController::DisallowWifiConnection", __LINE__);
  _logic.SendDisallowDevice(deviceId);
}

void SConnectionController::SecureConfirmApproval(CString code, int result) {
  _Log(1, L"SConnectionController::SecureConfirmApproval", __LINE__, L"[SECURE]");
  _logic.SecureConfirmApproval(code, result);
}

void SConnectionController::WACLibJoinChannel() {
  static const wchar_t kFn[] = L"SConnectionController::WACLibJoinChannel";
  LogName(kFn, __LINE__);
  if (auto list = DeviceListManager::GetInstance())
    list->GetDiscoveryManager().WACLibJoinChannel();
  else
    _Log(3, kFn, __LINE__, L"NetworkDiscoveryManager is NULL.");
}

void SConnectionController::WACLibLeaveChannel() {
  static const wchar_t kFn[] = L"SConnectionController::WACLibLeaveChannel";
  LogName(kFn, __LINE__);
  if (auto list = DeviceListManager::GetInstance())
    list->GetDiscoveryManager().WACLibLeaveChannel();
  else
    _Log(3, kFn, __LINE__, L"NetworkDiscoveryManager is NULL.");
}

BOOL SConnectionController::CheckValidToConnect() {
  static const wchar_t kFn[] = L"SConnectionController::CheckValidToConnect";
  const BOOL valid = SUtil::IsValidToConnect() ? TRUE : FALSE;
  _Log(1, kFn, __LINE__, L"[%s] > %d", kFn, int(valid));
  if (SObserverPool* pool = SObserverPool::GetInstance())
    if (SDeviceConnectionEventObserver* observer = pool->GetDeviceConnectionEventObserver())
      observer->SetValidToConnect(valid);
  _logic.SetValidToConnect(valid);
  return valid;
}

void SConnectionController::SetConnectionType(int mode) {
  LogName(L"SConnectionController::SetConnectionType", __LINE__);
  _logic.SetConnectionType(mode);
}

int SConnectionController::GetConnectionType() {
  LogName(L"SConnectionController::GetConnectionType", __LINE__);
  return _logic.GetConnectionType();
}

BOOL SConnectionController::IsDeviceConnectionActivated() {
  LogName(L"SConnectionController::IsDeviceConnectionActivated", __LINE__);
  return _logic.IsDeviceConnectionActivated();
}

void SConnectionController::SetAutoConnectionStop(BOOL stop) {
  LogName(L"SConnectionController::SetAutoConnectionStop", __LINE__);
  _logic.SetAutoConnectionStop(stop);
}

void SConnectionController::SetLastDisconnectTime() {
  LogName(L"SConnectionController::SetLastDisconnectTime", __LINE__);
  _logic.GetDeviceController().SetLastDisconnectTime();
}

void SConnectionController::DisconnectDevice(BOOL useThread) {
  static const wchar_t kFn[] = L"SConnectionController::DisconnectDevice";
  _Log(1, kFn, __LINE__, L"[%s](+) ############### Disconnect Start ###############", kFn);
  _logic.DisconnectAllThreadStart(useThread);
  _Log(1, kFn, __LINE__, L"[%s](-)", kFn);
}

void SConnectionController::SetIsDisconnectByUserBtn(BOOL byUser) {
  LogName(L"SConnectionController::SetIsDisconnectByUserBtn", __LINE__);
  std::shared_ptr<IDeviceSubLogic> subLogic = _logic.GetConnectedSubLogic();
  if (ISubLogicControls* controls = subLogic ? subLogic->GetControls() : nullptr)
    controls->SetIsDisconnectByUserBtn(byUser);
}

void SConnectionController::SetIsFinishApp(BOOL finish) {
  LogName(L"SConnectionController::SetIsFinishApp", __LINE__);
  std::shared_ptr<IDeviceSubLogic> subLogic = _logic.GetConnectedSubLogic();
  if (ISubLogicControls* controls = subLogic ? subLogic->GetControls() : nullptr) controls->SetIsFinishApp(finish);
}

void SConnectionController::SetMainConnectedOtherDeviceWaitingFinish(BOOL finish) {
  LogName(L"SConnectionController::SetMainConnectedOtherDeviceWaitingFinish", __LINE__);
  std::shared_ptr<IDeviceSubLogic> subLogic = _logic.GetConnectingSubLogic();
  if (VexaDevice* device = subLogic ? subLogic->GetDevice() : nullptr)
    device->SetConnectedOtherDeviceWaitingFinish(finish != FALSE);
}

void SConnectionController::OnFinishUpdateCheck() {
  LogName(L"SConnectionController::OnFinishUpdateCheck", __LINE__);
  _logic.OnPostInitInstance();
}

void SConnectionController::DriverInstallComplete(BOOL success) {
  LogName(L"SConnectionController::DriverInstallComplete", __LINE__);
  _logic.GetDeviceController().DriverInstallComplete(success);
}
