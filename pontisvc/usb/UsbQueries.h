// What the service learns of a phone's device when it creates it: the link speed, the
// packet sizes of the phone interface's bulk endpoints and the serial number. Every query
// gives 0 or an empty text when anything fails; none fails the creation.
#pragma once

#include <cstddef>
#include <cstdint>

// 1 low, 2 full, 3 high, 4 super speed (super-plus too), 0 not determined.
uint32_t Connsvc_USB_GetUsbSpeed(const char* path);
// wMaxPacketSize of the phone interface's bulk endpoint of the direction (1 IN, 2 OUT), or 0.
uint32_t Connsvc_USB_GetMaxPacketSize(const char* path, uint32_t direction);
// At most 63 characters into the 64-byte text: 0, or negative with the text empty.
int32_t Connsvc_USB_GetSerialNumber(const char* path, char* serial);
// The phone interface's protocol by the path's marks: 3 for "CONN3" without "CONN2", else 2.
uint32_t Connsvc_USB_ProtocolOfPath(const char* path);

// Walks a configuration descriptor (wTotalLength bytes) for the first endpoint whose
// attributes share a bit with mask, of the direction (1 IN, 2 OUT), after the interface of
// class 0xFF, subclass 0x40 and the protocol: 0 and its packet size, -1 when there is none
// (or the walk meets a malformed descriptor), -4 without a descriptor.
int32_t Connsvc_USB_FindBulkEndpoint(const uint8_t* descriptor, uint32_t protocol, uint8_t mask,
                                     uint32_t direction, uint32_t& packetSize);
