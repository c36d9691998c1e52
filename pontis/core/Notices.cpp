// The service's notices: the device table kept from them, each turned into a notification,
// and the notifier thread that hands the notifications to the stacks' callbacks in the order
// they came. The callbacks are called from a snapshot of the registrations, without the
// stack-table lock, so that a callback may call the library.
#include <cstring>
#include <thread>

#include "pontis/core/Core.h"
#include "pontisvc/common/ConnLog.h"
#include "pontisvc/common/ConnMessage.h"
#include "pontisvc/common/ConnRecords.h"
#include "pontisvc/common/SignalEvent.h"

namespace pontis {
namespace {

constexpr uint32_t kCategory = CONNLOG_CATEGORY_LIBRARY;

// The library's queued form of one notification: only the part its type uses is filled.
struct Notification {
  uint32_t type = 0;
  ConnlibDeviceEntry device = {};
  ConnlibAppAttachRecord appAttach = {};
  ConnlibServiceEndRecord serviceEnd = {};
};

struct Notifier {
  std::mutex queueLock;  // NotificationQueueLock
  std::deque<Notification> queue;
  std::atomic<bool> listReady{false};
  std::atomic<bool> running{false};
  std::unique_ptr<SignalEvent> wake;
  std::thread thread;
};
Notifier& N() {
  static auto* n = new Notifier();
  return *n;
}

void Wake() {
  auto& n = N();
  if (n.listReady && n.wake) n.wake->Notify();
}

void Queue(Notification notification) {
  auto& n = N();
  std::lock_guard<std::mutex> lock(n.queueLock);
  n.queue.push_back(std::move(notification));
}

void CopyText(char* out, size_t n, const char* in) {
  std::memset(out, 0, n);
  std::strncpy(out, in, n - 1);
}

// The entry of a device notice; its last three fields only from a DEVICEADD of 488 bytes.
ConnlibDeviceEntry EntryOf(const uint8_t* msg, uint32_t size) {
  ConnlibDeviceEntry e = {};
  e.Header = {1, 3, sizeof(ConnlibDeviceEntry)};
  ConnDeviceAddInd ind = {};
  std::memcpy(&ind, msg, std::min<size_t>(size, sizeof ind));
  CopyText(e.suid, sizeof e.suid, ind.device.suid);
  CopyText(e.ModelName, sizeof e.ModelName, ind.device.modelName);
  CopyText(e.iSerialNumber, sizeof e.iSerialNumber, ind.device.serialNumber);
  e.VendorId = ind.device.vendorId.get();
  e.ProductId = ind.device.productId.get();
  CopyText(e.DevicePath, sizeof e.DevicePath, ind.device.interfacePath);
  e.deviceState = ind.device.online.get();
  e.ServiceDeviceId = ind.device.deviceId.get();
  if (size >= CONN_SIZE_DEVICEADD_IND) {
    e.usbType = ind.usbSpeed.get();
    e.UsbBulkInMaxPacketSize = ind.bulkInPacketSize.get();
    e.UsbBulkOutMaxPacketSize = ind.bulkOutPacketSize.get();
  }
  return e;
}

void CloseHandlesOf(KnownDevice& known) {
  const std::vector<int32_t> handles = known.handles;
  for (int32_t handle : handles) CloseDeviceHandle(handle);
  known.handles.clear();
}

void DeviceAdd(const uint8_t* msg, uint32_t size) {
  const ConnlibDeviceEntry entry = EntryOf(msg, size);
  if (entry.ServiceDeviceId == 0) {
    N().listReady = true;
    if (N().wake) N().wake->Notify();
    return;
  }
  Notification n;
  n.type = CONN_NOTI_TYPE_DEVICEADD;
  n.device = entry;
  Queue(n);
  {
    std::lock_guard<std::mutex> lock(StackTableLock());
    // The same phone announced again is a new device record of the service: the old entry
    // and what was opened on it go.
    if (KnownDevice* known = FindKnownBySuid(entry.suid)) {
      CloseHandlesOf(*known);
      known->entry = entry;
    } else {
      Devices().push_back(KnownDevice{entry, {}});
    }
  }
  Wake();
}

void DeviceRemove(const uint8_t* msg, uint32_t size) {
  Notification n;
  n.type = CONN_NOTI_TYPE_DEVICEREMOVE;
  n.device = EntryOf(msg, size);
  n.device.usbType = n.device.UsbBulkInMaxPacketSize = n.device.UsbBulkOutMaxPacketSize = 0;
  Queue(n);
  {
    std::lock_guard<std::mutex> lock(StackTableLock());
    auto& devices = Devices();
    for (size_t i = 0; i < devices.size(); ++i)
      if (std::strncmp(devices[i].entry.suid, n.device.suid, sizeof n.device.suid) == 0) {
        RemoveKnownDevice(i);
        break;
      }
  }
  Wake();
}

void AppAttach(uint8_t* msg, uint32_t size) {
  ConnAppAttachToPhone ind = {};
  std::memcpy(&ind, msg, std::min<size_t>(size, sizeof ind));
  ind.appTag[sizeof ind.appTag - 1] = 0;
  Notification n;
  n.type = CONN_NOTI_TYPE_APPATTACH;
  n.appAttach.Header = {1, 1, sizeof(ConnlibAppAttachRecord)};
  CopyText(n.appAttach.Tag, sizeof n.appAttach.Tag, ind.appTag);
  CopyText(n.appAttach.UsbId, sizeof n.appAttach.UsbId, ind.hostId);
  Queue(n);
  Wake();
}

void DeviceAttach(const uint8_t* msg, uint32_t size) {
  Notification n;
  n.type = CONN_NOTI_TYPE_DEVICEATTACH;
  n.device = EntryOf(msg, size);
  n.device.usbType = n.device.UsbBulkInMaxPacketSize = n.device.UsbBulkOutMaxPacketSize = 0;
  {
    std::lock_guard<std::mutex> lock(StackTableLock());
    if (KnownDevice* known = FindKnownById(n.device.ServiceDeviceId)) {
      if (size >= CONN_SIZE_DEVICEADD_IND) {
        n.device.usbType = known->entry.usbType;
        n.device.UsbBulkInMaxPacketSize = known->entry.UsbBulkInMaxPacketSize;
        n.device.UsbBulkOutMaxPacketSize = known->entry.UsbBulkOutMaxPacketSize;
      }
      auto& e = known->entry;
      std::memcpy(e.suid, n.device.suid, sizeof e.suid);
      std::memcpy(e.ModelName, n.device.ModelName, sizeof e.ModelName);
      std::memcpy(e.iSerialNumber, n.device.iSerialNumber, sizeof e.iSerialNumber);
      std::memcpy(e.DevicePath, n.device.DevicePath, sizeof e.DevicePath);
      e.VendorId = n.device.VendorId;
      e.ProductId = n.device.ProductId;
      e.deviceState = n.device.deviceState;
      CloseHandlesOf(*known);
    }
  }
  Queue(n);
  Wake();
}

void DeviceHandleClosed(const uint8_t* msg, uint32_t size) {
  Notification n;
  n.type = CONN_NOTI_TYPE_DEVICEHANDLECLOSED;
  n.device = EntryOf(msg, size);
  n.device.usbType = n.device.UsbBulkInMaxPacketSize = n.device.UsbBulkOutMaxPacketSize = 0;
  Queue(n);
  Wake();
}

struct Delivery {
  ConnlibNotificationParam deviceSlot;
  ConnlibNotificationParam appSlot;
};

void Deliver(const Notification& n) {
  std::vector<Delivery> stacks;
  {
    std::lock_guard<std::mutex> lock(StackTableLock());
    for (int32_t handle : Stacks())
      if (auto stack = Lookup<StackObject>(handle, KindStack))
        stacks.push_back({stack->deviceSlot, stack->appSlot});
  }
  for (const auto& s : stacks) {
    switch (n.type) {
      case CONN_NOTI_TYPE_DEVICEADD:
      case CONN_NOTI_TYPE_DEVICEREMOVE:
      case CONN_NOTI_TYPE_DEVICEATTACH:
      case CONN_NOTI_TYPE_DEVICEHANDLECLOSED:
        if (s.deviceSlot.Register && s.deviceSlot.Callback)
          s.deviceSlot.Callback(CONN_NOTI_CATEGORY_DEVICE, n.type, &n.device);
        break;
      case CONN_NOTI_TYPE_APPATTACH:
        if (s.appSlot.Register && s.appSlot.Callback)
          s.appSlot.Callback(CONN_NOTI_CATEGORY_APP, n.type, &n.appAttach);
        break;
      case CONN_NOTI_TYPE_SERVICEEND:
        if (s.appSlot.Register && s.appSlot.Callback) {
          CONN_LOG(CONNLOG_CATEGORY_SERVER, 2, L"CONN_NOTI_CATEGORY_APP Notification");
          CONN_LOG(CONNLOG_CATEGORY_SERVER, 2, L"------------------------------");
          CONN_LOG(CONNLOG_CATEGORY_SERVER, 2, L"Type : %d", int(n.type));
          CONN_LOG(CONNLOG_CATEGORY_SERVER, 2, L"Header.Type : %d", int(n.serviceEnd.Header.Type));
          CONN_LOG(CONNLOG_CATEGORY_SERVER, 2, L"Header.Revision : %d", int(n.serviceEnd.Header.Revision));
          CONN_LOG(CONNLOG_CATEGORY_SERVER, 2, L"Header.Size : %d", int(n.serviceEnd.Header.Size));
          CONN_LOG(CONNLOG_CATEGORY_SERVER, 2, L"ServicePortEndCode : %d",
                   int(n.serviceEnd.ServicePortEndCode));
          s.appSlot.Callback(CONN_NOTI_CATEGORY_APP, n.type, &n.serviceEnd);
        } else {
          CONN_LOG(CONNLOG_CATEGORY_SERVER, 2,
                   L"CONN_NOTI_CATEGORY_APP Notification: NOT registered(bRegister %d, callback %p",
                   int(s.appSlot.Register), reinterpret_cast<void*>(s.appSlot.Callback));
        }
        break;
      default:
        break;
    }
  }
}

void NotifierThread() {
  auto& n = N();
  for (;;) {
    n.wake->Wait();
    if (!n.running) return;
    for (;;) {
      Notification next;
      {
        std::lock_guard<std::mutex> lock(n.queueLock);
        if (n.queue.empty()) break;
        next = n.queue.front();
        n.queue.pop_front();
      }
      Deliver(next);
      if (!n.running) return;
    }
  }
}

}  // namespace

bool DeviceListReady() { return N().listReady; }

void OnIndication(uint32_t type, uint8_t* msg, uint32_t size) {
  switch (type) {
    case CONN_TYPE_DEVICEADD:
      return DeviceAdd(msg, size);
    case CONN_TYPE_DEVICEREMOVE:
      return DeviceRemove(msg, size);
    case CONN_TYPE_APPATTACH:
      return AppAttach(msg, size);
    case CONN_TYPE_DEVICEATTACH:
      return DeviceAttach(msg, size);
    case CONN_TYPE_DEVICEHANDLECLOSED:
      return DeviceHandleClosed(msg, size);
    default:
      CONN_TRACE(kCategory, 2, L"notice type %u dropped", type);
  }
}

void OnServiceEnd(uint32_t code) {
  Notification n;
  n.type = CONN_NOTI_TYPE_SERVICEEND;
  n.serviceEnd.Header = {1, 1, sizeof(ConnlibServiceEndRecord)};
  n.serviceEnd.ServicePortEndCode = code;
  Queue(n);
  Wake();
}

int32_t Core_Start() {
  auto& n = N();
  n.listReady = false;
  n.running = false;
  auto& own = OwnConnection();
  int32_t result = Socket_Open(own, true);
  if (result == 0) result = Request_Version(own);
  if (result == 0) result = Request_SetMode(own, 1);
  if (result == 0) {
    n.wake = std::make_unique<SignalEvent>();
    n.running = true;
    try {
      n.thread = std::thread(NotifierThread);
    } catch (const std::exception&) {
      n.running = false;
      result = -2;
    }
  }
  if (result == 0) result = Request_DeviceScan(own);
  if (result != 0 && own) {
    Socket_Close(own);
    own.reset();
  }
  return result;
}

void Core_Stop() {
  auto& n = N();
  auto& own = OwnConnection();
  if (own) {
    Socket_Close(own);
    own.reset();
  }
  n.running = false;
  n.listReady = false;
  if (n.thread.joinable()) {
    n.wake->NotifyAll();
    n.thread.join();
  }
  {
    std::lock_guard<std::mutex> lock(n.queueLock);
    n.queue.clear();
  }
  n.wake.reset();
  std::lock_guard<std::mutex> lock(StackTableLock());
  while (!Devices().empty()) RemoveKnownDevice(0);
}

}  // namespace pontis
