#include "pontisvc/usb/UsbTransport.h"

#include <cstring>

#include "pontisvc/common/ConnLog.h"

namespace {

constexpr uint32_t kCategoryUsb = 0x2;

std::atomic<uint32_t> gState{0};
std::atomic<uint32_t> gDeviceIdCounter{1000};

// Phones are discovered through the phone driver's device interfaces; this build has no
// such interface, so the scan at start finds none.
int32_t ScanAtStart() { return -12; }

}  // namespace

_CONNSVC_USB_DEVICE_LIST& Connsvc_USB_Devices() {
  static _CONNSVC_USB_DEVICE_LIST list;
  return list;
}

uint32_t Connsvc_USB_State() { return gState.load(); }

int32_t Connsvc_USB_Startup() {
  gState = 1;
  gDeviceIdCounter = 1000;
  const int32_t scan = ScanAtStart();
  CONN_TRACE(kCategoryUsb, 2, L"start-up scan result %d", scan);
  gState = 2;
  return 0;
}

void Connsvc_USB_Cleanup() {
  gState = 3;
  auto& list = Connsvc_USB_Devices();
  std::lock_guard<std::mutex> lock(list.lock);
  for (auto& device : list.devices) device->state = STRUCT_STATE_NONE;
  list.devices.clear();
}

void Connsvc_USB_DeviceNotificationEventHandler(uint32_t eventType, void*) {
  // No device interface of the phone driver is registered for notices here.
  CONN_TRACE(kCategoryUsb, 2, L"device event %x ignored", eventType);
}

UsbDevicePtr Connsvc_USB_FindDeviceBySuid(const char* suid) {
  if (!suid || !*suid) {
    CONN_TRACE(kCategoryUsb, 1, L"device lookup without suid");
    return nullptr;
  }
  auto& list = Connsvc_USB_Devices();
  std::lock_guard<std::mutex> lock(list.lock);
  for (const auto& device : list.devices)
    if (std::strncmp(device->suid, suid, sizeof(device->suid)) == 0) return device;
  return nullptr;
}

int32_t Connsvc_USB_SendMessage(const UsbDevicePtr& device, const uint8_t* message, uint32_t size) {
  if (!device || !message || size == 0) return -4;
  // No channel to a phone is open in this build.
  return -1;
}
