#include "pontisvc/usb/UsbRing.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

#include "pontisvc/common/ConnMessage.h"

namespace {

// Copies n bytes from offset at of the held bytes, across the wrap-around.
void CopyOut(const _CONNSVC_USB_RING& ring, size_t at, uint8_t* out, size_t n) {
  const size_t capacity = ring.bytes.size();
  size_t from = (ring.head + at) % capacity;
  const size_t first = std::min(n, capacity - from);
  std::memcpy(out, ring.bytes.data() + from, first);
  std::memcpy(out + first, ring.bytes.data(), n - first);
}

void Drop(_CONNSVC_USB_RING& ring, size_t n) {
  ring.head = (ring.head + n) % ring.bytes.size();
  ring.held -= n;
  if (ring.held == 0) ring.head = 0;
}

}  // namespace

int32_t Connsvc_USB_RingPut(_CONNSVC_USB_RING& ring, const uint8_t* bytes, size_t length,
                            const std::atomic<uint32_t>& deviceState) {
  std::lock_guard<std::mutex> lock(ring.lock);
  if (deviceState == STRUCT_STATE_CLOSING) return -1;
  const size_t capacity = ring.bytes.size();
  if (capacity - ring.held < length) return CONNSVC_RING_NO_ROOM;
  if (length == 0) return 0;
  size_t to = (ring.head + ring.held) % (capacity ? capacity : 1);
  const size_t first = std::min(length, capacity - to);
  std::memcpy(ring.bytes.data() + to, bytes, first);
  std::memcpy(ring.bytes.data(), bytes + first, length - first);
  ring.held += length;
  return 0;
}

int32_t Connsvc_USB_RingTakeMessage(_CONNSVC_USB_RING& ring, uint8_t* buffer, size_t room, size_t limit,
                                    uint32_t& length) {
  if (room < CONN_PREFIX_SIZE) return -2;
  std::lock_guard<std::mutex> lock(ring.lock);
  limit = std::min(limit, ring.bytes.size());
  for (;;) {
    while (ring.held >= 4) {
      uint8_t magic[4];
      CopyOut(ring, 0, magic, 4);
      if (ConnMsg_GetU32(magic) == CONN_MAGIC) break;
      Drop(ring, 1);
    }
    if (ring.held < CONN_PREFIX_SIZE) return CONNSVC_RING_INCOMPLETE;
    uint8_t prefix[CONN_PREFIX_SIZE];
    CopyOut(ring, 0, prefix, sizeof prefix);
    const uint32_t size = ConnMsg_GetU32(prefix + CONN_OFFSET_SIZE);
    // Such a header would never become a message: waiting for it would stall the stream.
    if (size < CONN_PREFIX_SIZE || size > limit) {
      Drop(ring, 1);
      continue;
    }
    if (ring.held < size) return CONNSVC_RING_INCOMPLETE;
    if (size > room) return -2;
    CopyOut(ring, 0, buffer, size);
    Drop(ring, size);
    length = size;
    return 0;
  }
}

void Connsvc_USB_RingClear(_CONNSVC_USB_RING& ring) {
  std::lock_guard<std::mutex> lock(ring.lock);
  ring.head = 0;
  ring.held = 0;
}

void Connsvc_USB_RingResize(_CONNSVC_USB_RING& ring, size_t capacity) {
  std::lock_guard<std::mutex> lock(ring.lock);
  if (capacity == ring.bytes.size()) return;
  std::vector<uint8_t> bytes(capacity);
  const size_t keep = ring.held <= capacity ? ring.held : 0;
  if (keep) CopyOut(ring, 0, bytes.data(), keep);
  ring.bytes.swap(bytes);
  ring.head = 0;
  ring.held = keep;
}

size_t Connsvc_USB_RingHeld(_CONNSVC_USB_RING& ring) {
  std::lock_guard<std::mutex> lock(ring.lock);
  return ring.held;
}

size_t Connsvc_USB_RingCapacity(_CONNSVC_USB_RING& ring) {
  std::lock_guard<std::mutex> lock(ring.lock);
  return ring.bytes.size();
}
