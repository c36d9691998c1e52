// The server role's side of the exchange: the Server Hello it reads, the Client Hello it
// builds with its proof, the client's acknowledgement and its own, and the values it keeps.
//
// Threads: as its role object (SecurityBrax.h).
#pragma once

#include <cstdint>
#include <vector>

#include "SecurityClientLibrary/BraxContext.h"

namespace MorvaneKeldaNamespace {

class TavexServer {
 public:
  TavexServer() = default;
  ~TavexServer();
  TavexServer(const TavexServer&) = delete;
  TavexServer& operator=(const TavexServer&) = delete;

  // Gy, once the Client Hello is built.
  const uint8_t* GetPeerPublicValue() const { return _peerPublicValue; }
  uint8_t* SetPeerPublicValue() { return _peerPublicValue; }
  void SetPeerMac(const uint8_t* identity, size_t length) { _peerMac.assign(identity, identity + length); }
  const uint8_t* GetPeerMac() const { return _peerMac.data(); }
  size_t GetPeerMacLen() const { return _peerMac.size(); }
  void SetWcValue(const uint8_t value[kTavexValueSize]);
  const uint8_t* GetWcValue() const { return _wcValue; }

 private:
  uint8_t _peerPublicValue[kTavexValueSize] = {};
  std::vector<uint8_t> _peerMac;
  uint8_t _wcValue[kTavexValueSize] = {};
};

namespace tavex_server {

// State 3 to 2: the client's identity and its hello value.
int32_t ParseServerHello(BraxContext& context, TavexServer& server, const uint8_t* message, size_t length);
// State 2 to 4: Gx under the password and the proof SHA-1(client identity, Z) (u + 168 bytes);
// SK' and SK. A client of another identity gets the 11-byte error message of type 154 (result
// 0, state 7).
int32_t GeneratorClientHello(BraxContext& context, TavexServer& server, const uint8_t* password,
                             size_t passwordLength, std::vector<uint8_t>& out);
// State 4 to 5: SHA-1(SK', 1).
int32_t ParseServerAck(BraxContext& context, const uint8_t* message, size_t length);
// State 5 to 8: SHA-1(SK', 2).
int32_t GeneratorClientAck(BraxContext& context, std::vector<uint8_t>& out);

}  // namespace tavex_server
}  // namespace MorvaneKeldaNamespace
