#include "app/link/SDeviceConnectionEventObserver.h"

#include "corvex/Log.h"

namespace {

using Record = SDeviceConnectionEventInvokeArgument;
using Delegate = IDeviceConnectionEventDelegate;

// The record of a posting operation that logs its name first.
std::unique_ptr<Record> Logged(const wchar_t* function, int index) {
  _Log(1, function, __LINE__, L"[%s]", function);
  return std::make_unique<Record>(index);
}

}  // namespace

void SDeviceConnectionEventObserver::OnMainChannelConnectedEvent() {
  Broadcast(L"OnMainChannelConnectedEvent()", [](Delegate* d) { d->OnMainChannelConnectedEvent(); });
}

void SDeviceConnectionEventObserver::OnMainChannelDisconnectedEvent() {
  Broadcast(L"OnMainChannelDisconnectedEvent()", [](Delegate* d) { d->OnMainChannelDisconnectedEvent(); });
}

void SDeviceConnectionEventObserver::OnDisconnectThreadStartedEvent() {
  Broadcast(L"OnDisconnectThreadStartedEvent()", [](Delegate* d) { d->OnDisconnectThreadStartedEvent(); });
}

void SDeviceConnectionEventObserver::OnPssConnectedEvent() {
  Broadcast(L"OnPssConnectedEvent()", [](Delegate* d) { d->OnPssConnectedEvent(); });
}

void SDeviceConnectionEventObserver::OnPssDisconnectedEvent() {
  Broadcast(L"OnPssDisconnectedEvent()", [](Delegate* d) { d->OnPssDisconnectedEvent(); });
}

void SDeviceConnectionEventObserver::OnIdcConnectedEvent() {
  Broadcast(L"OnIdcConnectedEvent()", [](Delegate* d) { d->OnIdcConnectedEvent(); });
}

void SDeviceConnectionEventObserver::OnPssConnectionFailedEvent(int failCode) {
  Broadcast(L"OnPssConnectionFailedEvent(failCode)",
            [&](Delegate* d) { d->OnPssConnectionFailedEvent(failCode); });
}

void SDeviceConnectionEventObserver::OnPreKmsRunHookEvent() {
  Broadcast(L"OnPreKmsRunHookEvent()", [](Delegate* d) { d->OnPreKmsRunHookEvent(); });
}

void SDeviceConnectionEventObserver::OnKmsChannelConnectedEvent() {
  Broadcast(L"OnKmsChannelConnectedEvent()", [](Delegate* d) { d->OnKmsChannelConnectedEvent(); });
}

void SDeviceConnectionEventObserver::OnKmsDisconnectedEvent() {
  Broadcast(L"OnKmsDisconnectedEvent()", [](Delegate* d) { d->OnKmsDisconnectedEvent(); });
}

void SDeviceConnectionEventObserver::OnPreChangeKmsToPssEvent() {
  Broadcast(L"OnPreChangeKmsToPssEvent()", [](Delegate* d) { d->OnPreChangeKmsToPssEvent(); });
}

void SDeviceConnectionEventObserver::OnPreChangePssToKmsEvent() {
  Broadcast(L"OnPreChangePssToKmsEvent()", [](Delegate* d) { d->OnPreChangePssToKmsEvent(); });
}

void SDeviceConnectionEventObserver::OnConnectableUsbDeviceDetectedEvent(CString deviceName, CString suid,
                                                                         CString deviceID,
                                                                         CString deviceInstancePath) {
  Broadcast(L"OnConnectableUsbDeviceDetectedEvent(deviceName, suid, deviceID, deviceInstancePath)",
            [&](Delegate* d) {
              d->OnConnectableUsbDeviceDetectedEvent(deviceName, suid, deviceID, deviceInstancePath);
            });
}

void SDeviceConnectionEventObserver::OnFailedStartWifiDiscoveryEvent(int count, BOOL isDiscoveryStarted) {
  Broadcast(L"OnFailedStartWifiDiscoveryEvent(count, isDiscoveryStarted)",
            [&](Delegate* d) { d->OnFailedStartWifiDiscoveryEvent(count, isDiscoveryStarted); });
}

void SDeviceConnectionEventObserver::OnStopWifiDiscoveryEvent() {
  Broadcast(L"OnStopWifiDiscoveryEvent()", [](Delegate* d) { d->OnStopWifiDiscoveryEvent(); });
}

void SDeviceConnectionEventObserver::OnValidToConnect(BOOL isValid) {
  Broadcast(L"OnValidToConnect(isValid)", [&](Delegate* d) { d->OnValidToConnect(isValid); });
}

void SDeviceConnectionEventObserver::OnSecureConfirmEvent(CString sSecureNumber, CString sDeviceName) {
  Broadcast(L"OnSecureConfirmEvent(sSecureNumber, sDeviceName)",
            [&](Delegate* d) { d->OnSecureConfirmEvent(sSecureNumber, sDeviceName); });
}

void SDeviceConnectionEventObserver::OnDeviceNameReceived(CString sDeviceName, BOOL isUSBConnecting) {
  Broadcast(L"OnDeviceNameReceived(sDeviceName, isUSBConnecting)",
            [&](Delegate* d) { d->OnDeviceNameReceived(sDeviceName, isUSBConnecting); });
}

void SDeviceConnectionEventObserver::OnAppFinishedByReason(CString reason) {
  Broadcast(L"OnAppFinishedByReason(reason)", [&](Delegate* d) { d->OnAppFinishedByReason(reason); });
}

void SDeviceConnectionEventObserver::SetMainChannelConnectedEvent() {
  PostEvent(Logged(L"SDeviceConnectionEventObserver::SetMainChannelConnectedEvent", MAIN_CHANNEL_CONNECTED));
}

void SDeviceConnectionEventObserver::SetMainChannelDisconnectedEvent() {
  PostEvent(std::make_unique<Record>(MAIN_CHANNEL_DISCONNECTED));
}

void SDeviceConnectionEventObserver::SetPssConnectedEvent() {
  PostEvent(Logged(L"SDeviceConnectionEventObserver::SetPssConnectedEvent", PSS_CONNECTED));
}

void SDeviceConnectionEventObserver::SetPssDisconnectedEvent() {
  PostEvent(Logged(L"SDeviceConnectionEventObserver::SetPssDisconnectedEvent", PSS_DISCONNECTED));
}

void SDeviceConnectionEventObserver::SetIdcConnectedEvent() {
  PostEvent(Logged(L"SDeviceConnectionEventObserver::SetIdcConnectedEvent", IDC_CONNECTED));
}

void SDeviceConnectionEventObserver::SetPssConnectionFailedEvent(int failCode) {
  auto record = Logged(L"SDeviceConnectionEventObserver::SetPssConnectionFailedEvent", PSS_CONNECTION_FAILED);
  record->failCode = failCode;
  PostEvent(std::move(record));
}

void SDeviceConnectionEventObserver::SetPreKmsRunHookEvent() {
  PostEvent(Logged(L"SDeviceConnectionEventObserver::SetPreKmsRunHookEvent", PRE_KMS_RUN_HOOK));
}

void SDeviceConnectionEventObserver::SetKmsChannelConnectedEvent() {
  PostEvent(std::make_unique<Record>(KMS_CHANNEL_CONNECTED));
}

void SDeviceConnectionEventObserver::SetKmsDisconnectedEvent() {
  PostEvent(std::make_unique<Record>(KMS_DISCONNECTED));
}

void SDeviceConnectionEventObserver::SetPreChangeKmsToPss() {
  PostEvent(Logged(L"SDeviceConnectionEventObserver::SetPreChangeKmsToPss", PRE_CHANGE_KMS_TO_PSS));
}

void SDeviceConnectionEventObserver::SetStopWifiDiscoveryEvent() {
  PostEvent(Logged(L"SDeviceConnectionEventObserver::SetStopWifiDiscoveryEvent", STOP_WIFI_DISCOVERY));
}

void SDeviceConnectionEventObserver::SetValidToConnect(BOOL isValid) {
  auto record = std::make_unique<Record>(VALID_TO_CONNECT);
  record->valid = isValid;
  PostEvent(std::move(record));
}

void SDeviceConnectionEventObserver::SetDisconnectThreadStartedEvent() {
  PostEvent(
      Logged(L"SDeviceConnectionEventObserver::SetDisconnectThreadStartedEvent", DISCONNECT_THREAD_STARTED));
}

void SDeviceConnectionEventObserver::SetSecureConfirmEvent(const CString& sSecureNumber,
                                                           const CString& sDeviceName) {
  auto record = Logged(L"SDeviceConnectionEventObserver::SetSecureConfirmEvent", SECURE_CONFIRM);
  record->secureNumber = sSecureNumber;
  record->deviceName = sDeviceName;
  PostEvent(std::move(record));
}

void SDeviceConnectionEventObserver::SetDeviceNameReceivedEvent(const CString& sDeviceName,
                                                                BOOL isUSBConnecting) {
  auto record = Logged(L"SDeviceConnectionEventObserver::SetDeviceNameReceivedEvent", DEVICE_NAME_RECEIVED);
  record->deviceName = sDeviceName;
  record->usbConnecting = isUSBConnecting;
  PostEvent(std::move(record));
}

void SDeviceConnectionEventObserver::SetAppFinishedByReason(const CString& reason) {
  auto record = Logged(L"SDeviceConnectionEventObserver::SetAppFinishedByReason", APP_FINISHED_BY_REASON);
  record->reason = reason;
  PostEvent(std::move(record));
}

void SDeviceConnectionEventObserver::PostEvent(std::unique_ptr<Record> record) {
  observer_detail::Post(std::move(record), kCategory, this, IsClosed());
}

void SDeviceConnectionEventObserver::Dispatcher_Invoked(SInvokeArgument* argument) {
  const observer_detail::DeliveryLog log(L"SDeviceConnectionEventObserver::Dispatcher_Invoked", argument);
  const Record* record = observer_detail::Deliverable<Record>(argument, kCategory, IsClosed());
  if (!record) return;
  switch (record->eventIndex) {
    case MAIN_CHANNEL_CONNECTED:
      OnMainChannelConnectedEvent();
      break;
    case MAIN_CHANNEL_DISCONNECTED:
      OnMainChannelDisconnectedEvent();
      break;
    case PSS_CONNECTED:
      OnPssConnectedEvent();
      break;
    case PSS_DISCONNECTED:
      OnPssDisconnectedEvent();
      break;
    case IDC_CONNECTED:
      OnIdcConnectedEvent();
      break;
    case PSS_CONNECTION_FAILED:
      OnPssConnectionFailedEvent(record->failCode);
      break;
    case PRE_KMS_RUN_HOOK:
      OnPreKmsRunHookEvent();
      break;
    case KMS_CHANNEL_CONNECTED:
      OnKmsChannelConnectedEvent();
      break;
    case KMS_DISCONNECTED:
      OnKmsDisconnectedEvent();
      break;
    case PRE_CHANGE_KMS_TO_PSS:
      OnPreChangeKmsToPssEvent();
      break;
    case PRE_CHANGE_PSS_TO_KMS:
      OnPreChangePssToKmsEvent();
      break;
    case FAILED_START_WIFI_DISCOVERY:
      OnFailedStartWifiDiscoveryEvent(record->count, record->discoveryStarted);
      break;
    case STOP_WIFI_DISCOVERY:
      OnStopWifiDiscoveryEvent();
      break;
    case CONNECTABLE_USB_DEVICE_DETECTED:
      OnConnectableUsbDeviceDetectedEvent(record->deviceName, record->suid, record->deviceId,
                                          record->deviceInstancePath);
      break;
    case VALID_TO_CONNECT:
      OnValidToConnect(record->valid);
      break;
    case DISCONNECT_THREAD_STARTED:
      OnDisconnectThreadStartedEvent();
      break;
    case SECURE_CONFIRM:
      OnSecureConfirmEvent(record->secureNumber, record->deviceName);
      break;
    case DEVICE_NAME_RECEIVED:
      OnDeviceNameReceived(record->deviceName, record->usbConnecting);
      break;
    case APP_FINISHED_BY_REASON:
      OnAppFinishedByReason(record->reason);
      break;
    default:
      break;
  }
}
