// The handlers of the library's messages: the request dispatcher and the indication
// dispatcher that the library server calls for every whole message, the answers, the device
// notices' layout and the state report. All handlers run on the server's I/O thread.
#pragma once

#include <cstdint>

#include "pontisvc/service/Server.h"

// Dispatches a request by its type; every answer goes out from the handler. Returns the
// handler's result.
int32_t Connsvc_Service_RequestHandler(const ConnSocketPtr& socket, uint8_t* message, uint32_t size);
// APPATTACH goes to its handler, anything else is traced. Returns 0.
int32_t Connsvc_Service_IndicationHandler(const ConnSocketPtr& socket, uint8_t* message, uint32_t size);
int32_t Connsvc_Service_AppAttachedIndHandler(const ConnSocketPtr& socket, uint8_t* message, uint32_t size);

// After the DEVICELIST response has been written: one DEVICEADD per device and the
// end-of-list marker, to that client if it is a notice client.
void Connsvc_Service_SendInitialDeviceList(const ConnSocketPtr& socket);

// Builds DEVICEADD, DEVICEATTACH, DEVICEREMOVE or DEVICEHANDLECLOSED from the device record
// into a zeroed message buffer; a missing device gives the all-zero end-of-list marker.
// Returns the message size.
uint32_t Connsvc_Service_BuildDeviceIndication(uint8_t* buffer, uint32_t type,
                                               const _CONNSVC_USB_DEVICE* device);
