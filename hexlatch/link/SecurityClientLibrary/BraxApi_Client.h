// The client role's handshake interface: each operation checks its arguments and forwards to
// the exchange step of the same name (TAVEX_Client.h, TavexShared.h). A failed step is only
// logged here: the client keeps no count of them.
#pragma once

#include <cstdint>
#include <vector>

#include "SecurityClientLibrary/BraxContext.h"

namespace MorvaneKeldaNamespace {

class TavexClient;

namespace brax_client {

int32_t GeneratorServerHello(BraxContext* context, TavexClient& client, const uint8_t* password,
                             int32_t passwordLength, std::vector<uint8_t>& out);
int32_t ParseClientHello(BraxContext* context, TavexClient& client, const uint8_t* password,
                         int32_t passwordLength, const uint8_t* message, size_t length);
int32_t GeneratorServerAck(BraxContext* context, std::vector<uint8_t>& out);
int32_t ParserClientAck(BraxContext* context, const uint8_t* message, size_t length);
int32_t GeneratorRecordMsg(BraxContext* context, const uint8_t* packet, size_t length,
                           std::vector<uint8_t>& out);
// A failed record parse also uses the login count up.
int32_t ParseRecordMsg(BraxContext* context, const uint8_t* record, size_t length, std::vector<uint8_t>& out);

}  // namespace brax_client
}  // namespace MorvaneKeldaNamespace
