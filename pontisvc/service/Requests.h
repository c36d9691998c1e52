// The handlers of the library's messages: the dispatcher by kind that the library server hands
// every whole message to, the request and indication dispatchers, the answers and the state
// report. Each answers through the session the message came on. All handlers run on the
// server's I/O thread.
#pragma once

#include <cstdint>

#include "pontisvc/service/Server.h"

// Dispatches a request by its type; every answer goes out from the handler. Returns the
// handler's result.
int32_t Connsvc_Service_RequestHandler(_CONNSVC_SERVICE_CONNECTION& client, uint8_t* message, uint32_t size);
// APPATTACH goes to its handler, anything else is traced. Returns 0.
int32_t Connsvc_Service_IndicationHandler(_CONNSVC_SERVICE_CONNECTION& client, uint8_t* message,
                                          uint32_t size);
int32_t Connsvc_Service_AppAttachedIndHandler(const _CONNSVC_SERVICE_CONNECTION& client, uint8_t* message,
                                              uint32_t size);

// After the DEVICELIST response has been written: one DEVICEADD per device and the
// end-of-list marker, to that client if it is a notice client.
void Connsvc_Service_SendInitialDeviceList(const _CONNSVC_SERVICE_CONNECTION& client);

// Hands requests and indications to the dispatchers above and drops what else comes in.
class ConnsvcRequests : public connsvc::MessageHandler {
 public:
  void OnMessage(_CONNSVC_SERVICE_CONNECTION& client, uint8_t* message, uint32_t size) override;
};
