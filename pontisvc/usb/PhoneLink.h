// The phone link over a device's stream: the requests that the service sends and waits for,
// the initiation that the creation runs, the link settings and their exchange, the two link
// checks (keep-alive and I/O watchdog), the re-attachment, and the handling of every message
// from the phone (one handler per type, looked up in a table).
#pragma once

#include <cstdint>

#include "pontisvc/usb/UsbTransport.h"

// Sends one request to the phone and waits for its response, at most the USB request
// time-out: 0, the response (at most size bytes of it) and its status; status 1 when none
// came. On the creating thread, the re-attachment thread or a library client's handler.
int32_t Connsvc_USB_RequestSync(const UsbDevicePtr& device, const uint8_t* request, uint32_t length,
                                uint8_t* response, uint32_t size, uint32_t& responseLength, uint32_t& status);

// VERSION, DEVICEINFO, LINKSTART, the link exchange and the keep-alive timer: 0, or negative
// (kVersionMismatch for a phone that does not speak 2.0).
int32_t Connsvc_USB_DeviceInitiate(const UsbDevicePtr& device);

// Handles one message from the phone; the receive thread's. 0 or negative.
int32_t Connsvc_USB_MessageHandler(const UsbDevicePtr& device, uint8_t* message, uint32_t size);

// Forwards a phone's APPATTACH to every notification connection of the library: 0, -2, -4.
int32_t Connsvc_USB_AppAttachedIndicationHandler(const UsbDevicePtr& device, const uint8_t* message);

// Reset and initiate again, then DEVICEATTACH to the library clients; the second I/O service's.
void Connsvc_USB_DeviceReattach(const UsbDevicePtr& device);

// The link settings of the configuration, as a new or reset device takes them.
void Connsvc_USB_DefaultLinkSettings(const UsbDevicePtr& device);

// Adopts the phone's values of a link exchange, within what the service can carry: a transfer
// size of 512 to 1048576 bytes, a maximum message no larger than it, a keep-alive of 100 to
// 60000 ms, and windows (from socket sizes 1 and 3) of at least 8 maximum messages.
// fromPhone: the exchange was the phone's, which resets both sizes to link size C.
void Connsvc_USB_AdoptLinkValues(const UsbDevicePtr& device, uint16_t flags, const uint32_t values[13],
                                 bool fromPhone);

// Makes the device's one timer (the old one is cancelled): the keep-alive or the watchdog.
bool Connsvc_USB_StartKeepAlive(const UsbDevicePtr& device);
bool Connsvc_USB_StartWatchdog(const UsbDevicePtr& device);
void Connsvc_USB_CancelTimer(const UsbDevicePtr& device);

// Handlers of requests from the phone that the data forwarding serves (TCPCONNECT,
// TCPDISCONNECT, DATA, CONNECTIONOPEN, CONNECTIONCLOSE): registered by it. A type without a
// handler is answered with status 8.
using ConnsvcPhoneRequestHandler = int32_t (*)(const UsbDevicePtr& device, uint8_t* message, uint32_t size);
void Connsvc_USB_SetRequestHandler(uint32_t type, ConnsvcPhoneRequestHandler handler);

// Builds a bare response of the request's type and sequence and queues it: 0 or negative.
int32_t Connsvc_USB_AnswerStatus(const UsbDevicePtr& device, const uint8_t* request, uint32_t status);
