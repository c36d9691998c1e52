#include "pontisvc/usb/UsbQueries.h"

#include <cstring>
#include <string>
#include <vector>

#include "platform/usb/Usb.h"
#include "pontisvc/common/ConnLog.h"
#include "pontisvc/usb/UsbChannel.h"

namespace {

constexpr uint32_t kCategory = CONNLOG_CATEGORY_USB;
constexpr uint8_t kBulkMask = 2;

}  // namespace

uint32_t Connsvc_USB_GetUsbSpeed(const char* path) {
  const int speed = path ? win::usb::DeviceSpeed(path) : -1;
  if (speed >= win::usb::kSpeedLow && speed <= win::usb::kSpeedSuper) return uint32_t(speed);
  if (speed == win::usb::kSpeedSuperPlus) return win::usb::kSpeedSuper;
  CONN_TRACE(kCategory, 1, L"speed of %.255hs not determined (%d)", path ? path : "", speed);
  return 0;
}

uint32_t Connsvc_USB_ProtocolOfPath(const char* path) {
  const std::string p = path ? path : "";
  if (p.find("CONN2") == std::string::npos && p.find("CONN3") != std::string::npos) return 3;
  return 2;
}

uint32_t Connsvc_USB_GetMaxPacketSize(const char* path, uint32_t direction) {
  if (!path || (direction != 1 && direction != 2)) {
    CONN_TRACE(kCategory, 1, L"packet size of direction %u: %d", direction, -4);
    return 0;
  }
  uint8_t head[9];
  if (win::usb::ConfigDescriptor(path, head, sizeof head) != int(sizeof head)) return 0;
  const size_t total = size_t(head[2] | head[3] << 8);
  if (total < sizeof head) return 0;
  std::vector<uint8_t> descriptor(total);
  if (win::usb::ConfigDescriptor(path, descriptor.data(), total) != int(total)) return 0;
  uint32_t size = 0;
  if (Connsvc_USB_FindBulkEndpoint(descriptor.data(), Connsvc_USB_ProtocolOfPath(path), kBulkMask, direction,
                                   size) != 0)
    return 0;
  return size;
}

int32_t Connsvc_USB_GetSerialNumber(const char* path, char* serial) {
  if (!serial) return -4;
  std::memset(serial, 0, 64);
  uint8_t device[18];
  uint8_t languages[255];
  if (!path || !win::usb::DeviceDescriptor(path, device)) return -1;
  const int n = win::usb::StringDescriptor(path, 0, 0, languages, sizeof languages);
  if (device[16] == 0) return 0;  // no serial number
  if (n < 4) {
    CONN_TRACE(kCategory, 1, L"no languages of %.255hs", path);
    return -1;
  }
  uint8_t text[255];
  const int length = win::usb::StringDescriptor(path, device[16], uint16_t(languages[2] | languages[3] << 8),
                                                text, sizeof text);
  if (length < 2) {
    CONN_TRACE(kCategory, 1, L"no serial number of %.255hs", path);
    return -1;
  }
  const size_t units = (std::min<size_t>(text[0], size_t(length)) - 2) / 2;
  for (size_t i = 0; i < units && i < 63; ++i) serial[i] = char(text[2 + 2 * i]);
  return 0;
}

int32_t Connsvc_USB_FindBulkEndpoint(const uint8_t* d, uint32_t protocol, uint8_t mask, uint32_t direction,
                                     uint32_t& packetSize) {
  if (!d) return -4;
  const size_t end = size_t(d[2] | d[3] << 8);
  bool phoneInterface = false;
  for (size_t at = 0; at + 2 <= end;) {
    const uint8_t length = d[at], type = d[at + 1];
    if (length < 2 || at + length > end) return -1;
    if (((type == 2 || type == 4) && length != 9) || (type == 5 && length != 7)) return -1;
    if (type == 4 && d[at + 5] == 0xFF && d[at + 6] == 0x40 && d[at + 7] == protocol) phoneInterface = true;
    if (type == 5 && phoneInterface && (d[at + 3] & mask) != 0) {
      const bool in = (d[at + 2] & 0x80) != 0;
      if ((direction == 1) == in) {
        packetSize = uint32_t(d[at + 4] | d[at + 5] << 8);
        return 0;
      }
    }
    at += length;
  }
  return -1;
}
