#include "pontisvc/usb/UsbChannel.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "pontisvc/common/ConnLog.h"
#include "pontisvc/common/ConnMessage.h"
#include "pontisvc/service/Config.h"
#include "pontisvc/service/LibraryServer.h"
#include "pontisvc/usb/PhoneLink.h"
#include "pontisvc/usb/UsbRing.h"

namespace {

constexpr uint32_t kCategory = CONNLOG_CATEGORY_USB;
constexpr uint8_t kPadByte = 0x5A;  // 'Z'

using Buffer = std::shared_ptr<uint8_t[]>;

Buffer NewBuffer(size_t size) { return Buffer(new (std::nothrow) uint8_t[size ? size : 1]); }

void PostRead(const UsbDevicePtr& device, const win::usb::ChannelPtr& channel, Buffer buffer, size_t size);

// Appends what a read brought to the receive ring, waiting for room as long as it takes; a
// read larger than the ring (a transfer size that a reset has just shrunk) goes in pieces.
void ReceiveBytes(const UsbDevicePtr& device, const uint8_t* bytes, size_t length) {
  auto& ring = device->receiveRing;
  while (length > 0) {
    const size_t piece = std::min(length, std::max<size_t>(Connsvc_USB_RingCapacity(ring), 1));
    const int32_t put = Connsvc_USB_RingPut(ring, bytes, piece, device->state);
    if (put == CONNSVC_RING_NO_ROOM) {
      ring.dataEvent.Notify();
      ring.spaceEvent.Wait();
      continue;
    }
    if (put < 0) {
      CONN_TRACE(kCategory, 2, L"device %u closing: %zu bytes read dropped", device->deviceId, length);
      return;
    }
    ring.dataEvent.Notify();
    bytes += piece;
    length -= piece;
  }
}

// First I/O service.
void OnRead(const UsbDevicePtr& device, const win::usb::ChannelPtr& channel, Buffer buffer, size_t size,
            DWORD error, size_t bytes) {
  device->readsInFlight -= 1;
  if (error == 0) {
    ReceiveBytes(device, buffer.get(), bytes);
    device->ioSeen = 1;
    const size_t transfer = device->link[LINK_TRANSFER_SIZE];
    if (transfer != size) {
      buffer = NewBuffer(transfer);
      size = transfer;
      if (!buffer) {
        // No buffer, no read: the link checks find the silence and reopen the handle.
        CONN_TRACE(kCategory, 1, L"device %u: no read buffer of %zu bytes", device->deviceId, transfer);
        return;
      }
    }
    PostRead(device, channel, std::move(buffer), size);
    return;
  }
  if (error == win::ERROR_OPERATION_ABORTED)
    CONN_LOG(kCategory, 1, L"usb device handle closed.");
  else
    CONN_LOG(kCategory, 1, L"usb device handle closed. code : %d", int(error));
  const uint32_t state = device->state;
  if (state == STRUCT_STATE_INITIALIZING) {
    CONN_LOG(kCategory, 1, L"Connsvc_USB_OnRead failed, DeviceState is STRUCT_STATE_INITIALIZING.");
    device->state = STRUCT_STATE_FAILED;
    RequestQueue_Clear(&device->requests);
    Connsvc_USB_HandleClose(device->Handle());
  } else if (state == STRUCT_STATE_STABLE && error != win::ERROR_OPERATION_ABORTED) {
    // A read that the service itself ended (a reopen, a reset) is told by that reset.
    CONN_LOG(kCategory, 1, L"Connsvc_USB_OnRead failed, DeviceState is STRUCT_STATE_STABLE.");
    Connsvc_Service_NotificationDeviceHandleClosed(device);
  }
}

void PostRead(const UsbDevicePtr& device, const win::usb::ChannelPtr& channel, Buffer buffer, size_t size) {
  device->readsInFlight += 1;
  uint8_t* data = buffer.get();
  channel->Read(data, size, [device, channel, buffer = std::move(buffer), size](DWORD error, size_t bytes) {
    OnRead(device, channel, buffer, size, error, bytes);
  });
}

// First I/O service.
void OnSend(const UsbDevicePtr& device, const win::usb::ChannelPtr& channel, DWORD error) {
  device->writesInFlight -= 1;
  device->sendRing.dataEvent.NotifyAll();
  if (error == 0) {
    device->ioSeen = 1;
    return;
  }
  if (error == win::ERROR_OPERATION_ABORTED) {
    CONN_LOG(kCategory, 1, L"usb closed");
    return;
  }
  CONN_LOG(kCategory, 1, L"usb closed. code : %d", int(error));
  // The chunk's messages are lost, and with them the requests and data that the phone and
  // the forwarded connections wait for: the link starts again from a clean device.
  if (channel == device->Handle() && device->state != STRUCT_STATE_CLOSING) {
    Connsvc_USB_DeviceReset(device);
    Connsvc_USB_DeviceReopen(device);
  }
}

void Write(const UsbDevicePtr& device, Buffer chunk, size_t length) {
  const win::usb::ChannelPtr channel = device->Handle();
  if (!channel || !channel->IsOpen()) return;
  device->writesInFlight += 1;
  const uint8_t* data = chunk.get();
  channel->Write(data, length, [device, channel, chunk = std::move(chunk)](DWORD error, size_t) {
    OnSend(device, channel, error);
  });
}

void SendThread(UsbDevicePtr device) {
  auto& ring = device->sendRing;
  for (;;) {
    ring.dataEvent.Wait();
    if (device->threadsStop) break;
    const size_t transfer = device->link[LINK_TRANSFER_SIZE];
    // Small messages gather while a write is out: its completion wakes this thread again.
    if (Connsvc_USB_RingHeld(ring) < transfer && device->writesInFlight > 0) continue;
    for (;;) {
      Buffer chunk = NewBuffer(transfer + 1);
      if (!chunk) {
        CONN_TRACE(kCategory, 1, L"device %u: no chunk of %zu bytes", device->deviceId, transfer + 1);
        break;
      }
      size_t n = 0;
      uint32_t length = 0;
      while (Connsvc_USB_RingTakeMessage(ring, chunk.get() + n, transfer - n, transfer, length) == 0)
        n += length;
      if (n == 0) {
        ring.spaceEvent.NotifyAll();
        break;
      }
      const size_t packet = device->bulkOutPacketSize ? device->bulkOutPacketSize : 64;
      // A transfer that ends on a packet boundary would need a zero-length packet to end it.
      if (n % packet == 0) chunk[n++] = kPadByte;
      ring.spaceEvent.NotifyAll();
      Write(device, std::move(chunk), n);
    }
  }
}

void ReceiveThread(UsbDevicePtr device) {
  auto& ring = device->receiveRing;
  size_t size = device->link[LINK_MAX_MESSAGE_SIZE];
  Buffer buffer = NewBuffer(size);
  if (!buffer) {
    CONN_TRACE(kCategory, 1, L"device %u: no message buffer", device->deviceId);
    return;
  }
  for (;;) {
    ring.dataEvent.Wait();
    if (device->threadsStop) break;
    for (;;) {
      const size_t wanted = device->link[LINK_MAX_MESSAGE_SIZE];
      if (wanted != size) {
        Buffer bigger = NewBuffer(wanted);
        if (!bigger) {
          CONN_TRACE(kCategory, 1, L"device %u: no message buffer of %zu bytes", device->deviceId, wanted);
          break;
        }
        buffer = std::move(bigger);
        size = wanted;
      }
      uint32_t length = 0;
      if (Connsvc_USB_RingTakeMessage(ring, buffer.get(), size, size, length) != 0) {
        ring.spaceEvent.NotifyAll();
        break;
      }
      Connsvc_USB_MessageHandler(device, buffer.get(), length);
      if (device->threadsStop) return;
    }
  }
}

}  // namespace

win::usb::ChannelPtr Connsvc_USB_HandleOpen(const char* path) {
  DWORD error = 0;
  auto channel = win::usb::OpenChannel(path ? path : "", Connsvc_USB_IoService(), &error);
  if (!channel) CONN_TRACE(kCategory, 1, L"open %.255hs failed: %u", path ? path : "", error);
  return channel;
}

void Connsvc_USB_HandleClose(const win::usb::ChannelPtr& handle) {
  if (handle) handle->Close();
}

int32_t Connsvc_USB_DeviceReopen(const UsbDevicePtr& device) {
  Connsvc_USB_HandleClose(device->Handle());
  auto channel = Connsvc_USB_HandleOpen(device->interfacePath);
  {
    std::lock_guard<std::mutex> lock(device->handleLock);
    device->handle = channel;
  }
  if (!channel) {
    CONN_TRACE(kCategory, 1, L"device %u not reopened", device->deviceId);
    return -1;
  }
  const size_t size = Connsvc_Config().linkSizeB;
  Buffer buffer = NewBuffer(size);
  if (buffer) PostRead(device, channel, std::move(buffer), size);
  device->reopened.Notify();
  return 0;
}

int32_t Connsvc_USB_StartReads(const UsbDevicePtr& device, uint32_t count) {
  std::lock_guard<std::mutex> lock(device->readsLock);
  if (device->readsStarted) {
    CONN_TRACE(kCategory, 2, L"device %u: reads started before", device->deviceId);
    return 0;
  }
  device->readsStarted = 1;
  const auto channel = device->Handle();
  if (!channel) return -2;
  const size_t size = device->link[LINK_TRANSFER_SIZE];
  for (uint32_t i = 0; i < count; ++i) {
    Buffer buffer = NewBuffer(size);
    if (!buffer) return -2;
    PostRead(device, channel, std::move(buffer), size);
  }
  return 0;
}

int32_t Connsvc_USB_SendMessage(const UsbDevicePtr& device, const uint8_t* message, uint32_t length) {
  if (!device || !message || length < CONN_MIN_MESSAGE_SIZE ||
      ConnMsg_GetU32(message + CONN_OFFSET_SIZE) != length)
    return conn::kInvalidArgument;
  if (length > device->link[LINK_MAX_MESSAGE_SIZE]) {
    CONN_TRACE(kCategory, 1, L"device %u: message of %u bytes above the maximum %u refused", device->deviceId,
               length, device->link[LINK_MAX_MESSAGE_SIZE].load());
    return -1;
  }
  auto& ring = device->sendRing;
  for (;;) {
    const int32_t put = Connsvc_USB_RingPut(ring, message, length, device->state);
    if (put == 0) {
      ring.dataEvent.Notify();
      return 0;
    }
    if (put != CONNSVC_RING_NO_ROOM) {
      CONN_TRACE(kCategory, 1, L"device %u closing: message type %u dropped, %zu bytes in the ring",
                 device->deviceId, ConnMsg_GetU32(message + CONN_OFFSET_TYPE), Connsvc_USB_RingHeld(ring));
      return -1;
    }
    ring.dataEvent.Notify();
    ring.spaceEvent.Wait();
  }
}

void Connsvc_USB_StartThreads(const UsbDevicePtr& device) {
  device->threadsStop = false;
  device->sendThread = std::thread(SendThread, device);
  device->receiveThread = std::thread(ReceiveThread, device);
}

void Connsvc_USB_StopThreads(const UsbDevicePtr& device) {
  device->threadsStop = true;
  device->sendRing.spaceEvent.NotifyAll();
  device->receiveRing.spaceEvent.NotifyAll();
  device->sendRing.dataEvent.NotifyAll();
  device->receiveRing.dataEvent.NotifyAll();
  if (device->sendThread.joinable() && device->sendThread.get_id() != std::this_thread::get_id())
    device->sendThread.join();
  if (device->receiveThread.joinable() && device->receiveThread.get_id() != std::this_thread::get_id())
    device->receiveThread.join();
}

void Connsvc_USB_ResizeRings(const UsbDevicePtr& device) {
  Connsvc_USB_RingResize(device->sendRing, device->link[LINK_SEND_RING]);
  Connsvc_USB_RingResize(device->receiveRing, device->link[LINK_RECEIVE_RING]);
}
