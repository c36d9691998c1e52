// The server role's handshake interface: each operation checks its arguments and forwards to
// the exchange step of the same name (TAVEX_Server.h, TavexShared.h). The server counts the
// failed steps of a connection: the four handshake steps refuse with 150 once more than six
// have failed (a failed record parse uses the count up at once), until the role object is
// made anew.
#pragma once

#include <cstdint>
#include <vector>

#include "SecurityClientLibrary/BraxContext.h"

namespace MorvaneKeldaNamespace {

class TavexServer;

namespace brax_server {

int32_t ParseServerHello(BraxContext* context, TavexServer& server, const uint8_t* message, size_t length);
int32_t GeneratorClientHello(BraxContext* context, TavexServer& server, const uint8_t* password,
                             int32_t passwordLength, std::vector<uint8_t>& out);
int32_t ParseServerAck(BraxContext* context, const uint8_t* message, size_t length);
int32_t GeneratorClientAck(BraxContext* context, std::vector<uint8_t>& out);
int32_t GeneratorRecordMsg(BraxContext* context, const uint8_t* packet, size_t length,
                           std::vector<uint8_t>& out);
int32_t ParseRecordMsg(BraxContext* context, const uint8_t* record, size_t length, std::vector<uint8_t>& out);

}  // namespace brax_server
}  // namespace MorvaneKeldaNamespace
