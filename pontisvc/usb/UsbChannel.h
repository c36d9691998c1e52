// A phone's byte stream as whole "CONN" messages: any part of the service queues a complete
// message with Connsvc_USB_SendMessage; the device's send thread packs queued messages into
// write chunks of the transfer size; reads feed the receive ring, from which the device's
// receive thread takes whole messages for the phone link's handler. Also the opening,
// closing and reopening of the interface and what failed reads and writes do.
#pragma once

#include <cstdint>

#include "pontisvc/usb/UsbTransport.h"

constexpr uint32_t CONNLOG_CATEGORY_USB = 0x2;

// Opens the interface of the path on the first I/O service; empty when it cannot.
win::usb::ChannelPtr Connsvc_USB_HandleOpen(const char* path);
void Connsvc_USB_HandleClose(const win::usb::ChannelPtr& handle);
// Closes and reopens the device's handle and posts one read: 0, or -1 without a handle.
int32_t Connsvc_USB_DeviceReopen(const UsbDevicePtr& device);
// Posts the device's concurrent reads, once per device: 0, or -2.
int32_t Connsvc_USB_StartReads(const UsbDevicePtr& device, uint32_t count);

// Queues one whole message (its size field equal to length) for the phone; the caller keeps
// its copy. 0; -1 while the device closes, or for a message above the device's maximum
// message size (it would never fit a chunk). Waits while the send ring is full. Any thread.
int32_t Connsvc_USB_SendMessage(const UsbDevicePtr& device, const uint8_t* message, uint32_t length);

// The device's send and receive threads: started by the creation, ended by the close (or a
// failed creation), which wakes and joins them. The stop is for the thread that created them.
void Connsvc_USB_StartThreads(const UsbDevicePtr& device);
void Connsvc_USB_StopThreads(const UsbDevicePtr& device);

// The send ring's and receive ring's capacities from the link settings (after a reset or a
// link exchange).
void Connsvc_USB_ResizeRings(const UsbDevicePtr& device);
