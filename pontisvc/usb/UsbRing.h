// The rings between the phone's byte stream and whole "CONN" messages: appending under the
// ring's lock, and taking one whole message with the resynchronisation on the magic that
// both directions use (a stray byte, the send thread's pad byte, or a header that no message
// may have costs one byte at a time until the next "CONN").
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "pontisvc/usb/UsbTransport.h"

constexpr int32_t CONNSVC_RING_NO_ROOM = -19;
constexpr int32_t CONNSVC_RING_INCOMPLETE = 3;

// Appends all length bytes: 0; -1 while the device is closing; CONNSVC_RING_NO_ROOM when the
// free room is smaller than length. Any thread.
int32_t Connsvc_USB_RingPut(_CONNSVC_USB_RING& ring, const uint8_t* bytes, size_t length,
                            const std::atomic<uint32_t>& deviceState);

// Takes the first whole message into buffer: 0 and its length; CONNSVC_RING_INCOMPLETE when no
// whole message is held yet; -2 when the message is whole but larger than room (it stays, as
// for a chunk that has no room left for it). A header whose size is below 12 or above limit
// (the most that any buffer of the reader takes, or the ring holds) is dropped a byte at a time.
// Any thread.
int32_t Connsvc_USB_RingTakeMessage(_CONNSVC_USB_RING& ring, uint8_t* buffer, size_t room, size_t limit,
                                    uint32_t& length);

void Connsvc_USB_RingClear(_CONNSVC_USB_RING& ring);
// A new capacity; the bytes held stay when they fit, else the ring is emptied.
void Connsvc_USB_RingResize(_CONNSVC_USB_RING& ring, size_t capacity);
size_t Connsvc_USB_RingHeld(_CONNSVC_USB_RING& ring);
size_t Connsvc_USB_RingCapacity(_CONNSVC_USB_RING& ring);
