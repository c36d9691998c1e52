// The state of one connection's key exchange: the user identity, the failed steps still
// allowed, and the exchange's own state with the keys it derived.
//
// Threads: the handshake steps run on the event channel's receive thread; the record steps on
// send and receive threads at once. The keys are final before the link counts as established,
// which those threads check first; the counters they all write are atomic.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "SecurityClientLibrary/TavexMessage.h"

namespace MorvaneKeldaNamespace {

struct TavexContext {
  uint8_t SK[kTavexKeySize] = {};           // the record key as stored (see TavexKeyTransform.h)
  uint8_t pSKPrime[kTavexDigestSize] = {};  // SK', from which the keys and acks are derived
  std::atomic<int32_t> state{0};
  std::atomic<int32_t> eErrorType{0};
};

struct BraxContext {
  std::vector<uint8_t> pUserID;
  int32_t UserIDLen = 0;
  std::atomic<int32_t> loginCount{5};
  TavexContext tavex;

  BraxContext() = default;
  BraxContext(const BraxContext&) = delete;
  BraxContext& operator=(const BraxContext&) = delete;
  // The keys go with the context.
  ~BraxContext();
};

// Role 0 the server, 1 the client: stores the identity and starts the count and the state.
int32_t InitBraxContext(BraxContext* context, int role, const uint8_t* identity, int32_t identityLength);

}  // namespace MorvaneKeldaNamespace
