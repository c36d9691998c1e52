// The client role's side of the exchange: the Server Hello it builds, the Client Hello it
// checks, its acknowledgement and the server's, and the client's own values.
//
// Threads: as its role object (SecurityBrax.h).
#pragma once

#include <cstdint>
#include <vector>

#include "SecurityClientLibrary/BraxContext.h"

namespace MorvaneKeldaNamespace {

class TavexClient {
 public:
  TavexClient() = default;
  ~TavexClient();
  TavexClient(const TavexClient&) = delete;
  TavexClient& operator=(const TavexClient&) = delete;

  uint8_t* GetPrivateValue() { return _privateValue; }
  // Gy, public: it travels under the password key.
  const uint8_t* GetPublicValue() const { return _publicValue; }
  uint8_t* SetPublicValue() { return _publicValue; }
  void SetMac(const uint8_t* identity, size_t length) { _mac.assign(identity, identity + length); }
  const uint8_t* GetMac() const { return _mac.data(); }
  size_t GetMacLen() const { return _mac.size(); }

 private:
  uint8_t _privateValue[kTavexValueSize] = {};
  uint8_t _publicValue[kTavexValueSize] = {};
  std::vector<uint8_t> _mac;
};

namespace tavex_client {

// State 3 to 2: the identity, and Gy under the password (u + 148 bytes).
int32_t GeneratorServerHello(BraxContext& context, TavexClient& client, const uint8_t* password,
                             size_t passwordLength, std::vector<uint8_t>& out);
// State 2 to 4: Gx under the password, the server's proof of Z and the client's identity; SK'
// and SK. A wrong password, identity or group fails the proof (131).
int32_t ParseClientHello(BraxContext& context, TavexClient& client, const uint8_t* password,
                         size_t passwordLength, const uint8_t* message, size_t length);
// State 4 to 5: SHA-1(SK', 1).
int32_t GeneratorServerAck(BraxContext& context, std::vector<uint8_t>& out);
// State 5 to 8: SHA-1(SK', 2).
int32_t ParserClientAck(BraxContext& context, const uint8_t* message, size_t length);

}  // namespace tavex_client
}  // namespace MorvaneKeldaNamespace
