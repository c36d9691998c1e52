// The USB transport: one record per attached phone in a process-wide list, the start-up scan
// and (in service mode) the device notices, creating and closing a device, and the lookups
// that library requests use. The channel I/O is in UsbChannel.h, the phone link in
// PhoneLink.h, the device's facts in UsbQueries.h.
//
// Threads: the first I/O service runs every channel completion and every device timer, the
// second the deferred re-attachments; each device has a send thread and a receive thread.
// Lock order: the device-list lock before the library server's client-list lock; a device's
// rule-table lock before a rule's connection lock.
#pragma once

#include <atomic>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "platform/usb/Usb.h"
#include "pontisvc/common/RequestQueue.h"
#include "pontisvc/common/SignalEvent.h"

constexpr uint32_t STRUCT_STATE_NONE = 0;
constexpr uint32_t STRUCT_STATE_INITIALIZING = 1;
constexpr uint32_t STRUCT_STATE_STABLE = 2;
constexpr uint32_t STRUCT_STATE_CLOSING = 3;
constexpr uint32_t STRUCT_STATE_FAILED = 4;

// The link settings of a device, by index (0 flags, 1 keep-alive ms, ...).
enum ConnLinkSetting : int {
  LINK_FLAGS = 0,
  LINK_KEEPALIVE_MS = 1,
  LINK_TRANSFER_SIZE = 2,
  LINK_MAX_MESSAGE_SIZE = 3,
  LINK_SEND_RING = 4,
  LINK_RECEIVE_RING = 5,
  LINK_SOCKET_SIZE_1 = 6,
  LINK_SOCKET_SIZE_2 = 7,
  LINK_SOCKET_SIZE_3 = 8,
  LINK_SOCKET_SIZE_4 = 9,
  LINK_TCP_PAUSE = 10,
  LINK_TCP_RESUME = 11,
  LINK_UDP_PAUSE = 12,
  LINK_UDP_RESUME = 13,
  LINK_SETTING_COUNT = 14,
};

// A circular byte buffer of fixed capacity with its two events; read and changed only under
// its lock. The send ring holds whole messages only, the receive ring raw bytes as read.
struct _CONNSVC_USB_RING {
  std::mutex lock;
  std::vector<uint8_t> bytes;  // its size is the capacity
  size_t head = 0;             // offset of the first byte held
  size_t held = 0;
  SignalEvent dataEvent;   // wakes the consumer
  SignalEvent spaceEvent;  // wakes a producer waiting for room
};

struct _CONNSVC_DATA_TCP_CONFIG;
struct _CONNSVC_DATA_UDP_CONFIG;

// One attached phone, shared by the device list, its threads, its timer and I/O handlers and
// any operation working on it. The texts are zero-terminated within their fields.
struct _CONNSVC_USB_DEVICE {
  char suid[64] = {};
  char modelName[64] = {};
  char thirdText[64] = {};
  char serialNumber[64] = {};
  char interfacePath[256] = {};
  // The opened interface; replaced by a reopen on the I/O thread while others write on it.
  std::mutex handleLock;
  win::usb::ChannelPtr handle;
  std::atomic<uint32_t> state{STRUCT_STATE_INITIALIZING};

  std::mutex tcpRulesLock;  // taken before a rule's connection lock
  std::vector<std::shared_ptr<_CONNSVC_DATA_TCP_CONFIG>> tcpRules;
  std::mutex udpRulesLock;
  std::vector<std::shared_ptr<_CONNSVC_DATA_UDP_CONFIG>> udpRules;
  // (protocol, remote port) of the rules that library clients opened: the phone may ask for
  // rules of these only.
  std::mutex clientOpenedLock;
  std::set<std::pair<uint32_t, uint32_t>> clientOpened;

  // The keep-alive timer or the I/O watchdog, on the first I/O service.
  std::mutex timerLock;
  std::shared_ptr<boost::asio::steady_timer> timer;
  // Hints written from several threads: the last KEEPALIVE was answered, a read or write
  // completed, a message other than KEEPALIVE went either way.
  std::atomic<uint8_t> keepAliveAnswered{0};
  std::atomic<uint8_t> ioSeen{0};
  std::atomic<uint8_t> activity{0};

  uint32_t deviceId = 0;
  uint16_t vendorId = 0;
  uint16_t productId = 0;

  std::thread sendThread;
  _CONNSVC_USB_RING sendRing;
  std::atomic<int32_t> writesInFlight{0};
  std::thread receiveThread;
  _CONNSVC_USB_RING receiveRing;
  std::atomic<int32_t> readsInFlight{0};
  // Set by the close: the two threads end at their next wake-up.
  std::atomic<bool> threadsStop{false};

  _REQUEST_QUEUE requests;

  uint32_t usbSpeed = 0;  // 0 not determined, 1 low, 2 full, 3 high, 4 super speed
  uint32_t bulkInPacketSize = 0;
  uint32_t bulkOutPacketSize = 0;
  std::atomic<uint32_t> link[LINK_SETTING_COUNT] = {};

  SignalEvent reopened;  // after every reopen of the handle, and at transport stop

  std::mutex appAttachLock;                  // guards announced and heldAppAttach
  uint32_t announced = 0;                    // 1 once the library clients know the device
  std::unique_ptr<uint8_t[]> heldAppAttach;  // 336 bytes that came before the announcement

  std::mutex readsLock;
  uint32_t readsStarted = 0;
  uint32_t concurrentReads = 0;

  win::usb::ChannelPtr Handle() {
    std::lock_guard<std::mutex> lock(handleLock);
    return handle;
  }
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

// The transport's two I/O services: the first runs the channel completions and the device
// timers, the second the re-attachments. Valid while the transport runs.
boost::asio::io_context& Connsvc_USB_IoService();
boost::asio::io_context& Connsvc_USB_ReattachService();

// Start and stop, on the thread that starts and stops the service. 0 or -1. In service mode
// the start registers for device notices with the service's status handle.
int32_t Connsvc_USB_Startup();
void Connsvc_USB_Cleanup();

// A device-interface notice that the service control handler received; runs on the
// handler's thread.
void Connsvc_USB_DeviceNotificationEventHandler(uint32_t eventType, void* eventData);

// Creates, opens, initiates and lists one device: 0 and the record, or negative.
int32_t Connsvc_USB_DeviceCreate(const char* path, UsbDevicePtr& out);
void Connsvc_USB_DeviceClose(const UsbDevicePtr& device);
void Connsvc_USB_DeviceCloseAll();
// Drops the device's forwarding rules, rings, pending requests and negotiated settings.
void Connsvc_USB_DeviceReset(const UsbDevicePtr& device);

// Listed devices whose suid (or interface path) is exactly the text, or empty. Any thread.
UsbDevicePtr Connsvc_USB_FindDeviceBySuid(const char* suid);
UsbDevicePtr Connsvc_USB_FindDeviceByPath(const char* path);

// The USB request time-out: the configuration's 5000 ms, or KELDA_PONTIS_USB_TIMEOUT_MS.
uint32_t Connsvc_USB_RequestTimeout();
