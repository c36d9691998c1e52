// The USB transport as the rest of the service sees it: the process-wide list of phone
// records with its lock, the lookups that library requests use, and the transport's start
// and stop. Finding phones, their channel I/O and the phone link live behind these calls.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

constexpr uint32_t STRUCT_STATE_NONE = 0;
constexpr uint32_t STRUCT_STATE_INITIALIZING = 1;
constexpr uint32_t STRUCT_STATE_STABLE = 2;
constexpr uint32_t STRUCT_STATE_CLOSING = 3;
constexpr uint32_t STRUCT_STATE_FAILED = 4;

// One attached phone. The texts are zero-terminated within their fields.
struct _CONNSVC_USB_DEVICE {
  char suid[64] = {};
  char modelName[64] = {};
  char thirdText[64] = {};
  char serialNumber[64] = {};
  char interfacePath[256] = {};
  std::shared_ptr<void> handle;  // the opened interface; empty until opened
  std::atomic<uint32_t> state{STRUCT_STATE_INITIALIZING};
  uint32_t deviceId = 0;
  uint16_t vendorId = 0;
  uint16_t productId = 0;
  uint32_t usbSpeed = 0;
  uint32_t bulkInPacketSize = 0;
  uint32_t bulkOutPacketSize = 0;
  std::mutex readsLock;
  uint32_t readsStarted = 0;
};
using UsbDevicePtr = std::shared_ptr<_CONNSVC_USB_DEVICE>;

struct _CONNSVC_USB_DEVICE_LIST {
  std::vector<UsbDevicePtr> devices;
  std::mutex lock;  // taken before the library server's client-list lock when both are held
};

// The process-wide device list; Connsvc_Start reserves its room.
_CONNSVC_USB_DEVICE_LIST& Connsvc_USB_Devices();

// Transport state: 0 stopped or failed, 1 starting, 2 started, 3 stopping.
uint32_t Connsvc_USB_State();

// Start and stop, on the thread that starts and stops the service. 0 or -1.
int32_t Connsvc_USB_Startup();
void Connsvc_USB_Cleanup();

// A device-interface notice that the service control handler received; runs on the
// handler's thread.
void Connsvc_USB_DeviceNotificationEventHandler(uint32_t eventType, void* eventData);

// The listed device whose suid is exactly the text, or empty. Any thread.
UsbDevicePtr Connsvc_USB_FindDeviceBySuid(const char* suid);

// Queues one whole message for sending to the phone; the message is copied. 0 or negative.
int32_t Connsvc_USB_SendMessage(const UsbDevicePtr& device, const uint8_t* message, uint32_t size);
