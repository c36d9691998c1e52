// What the two roles of the exchange compute alike: the checks every handshake message passes
// first, the keys and acknowledgement values derived from SK', and the record messages.
#pragma once

#include <cstdint>
#include <vector>

#include "SecurityClientLibrary/BraxContext.h"
#include "SecurityClientLibrary/TavexCrypto.h"

namespace MorvaneKeldaNamespace {

enum class TavexRole { Client, Server };

// A generator's answer to an earlier failure: with an error type of 129 or above it writes the
// error message of that type instead of its own (state 7) and returns true; result is then
// -182 for the client role and 0 for the server role, whose error messages go to the peer.
bool tavexWriteErrorInstead(TavexContext& context, TavexRole role, std::vector<uint8_t>& out,
                            int32_t& result);

// The checks before a handshake message's payload: the state, the version, the data type (an
// unexpected one becomes the error type, so a peer's error message carries its type over), the
// algorithm and the declared lengths. TAVEX_OK with the view filled, or the step's result with
// the error type set.
int32_t tavexOpenHandshake(TavexContext& context, int32_t wantedState, uint8_t wantedType,
                           const uint8_t* message, size_t length, TavexMessageView& view);
// A hello: the checks above, then a payload of the identity length, the identity and exactly
// afterIdentity bytes more (a declared identity length that does not fit is refused).
int32_t tavexOpenHello(TavexContext& context, int32_t wantedState, uint8_t wantedType, const uint8_t* message,
                       size_t length, size_t afterIdentity, TavexMessageView& view, TavexBytes& identity);
// The trailer of a handshake message: integrity type 0 (131) and length 0 (lengthError).
int32_t tavexCheckNoIntegrity(TavexContext& context, const TavexMessageView& view, int32_t lengthError);
int32_t tavexFail(TavexContext& context, int32_t errorType, int32_t result = TAVEX_REJECTED);

// SHA-1(SK', label): 0x00 the SK digest, 0x01 the Server Ack value, 0x02 the Client Ack value,
// 0xFF the MAC key.
bool tavexDerive(const TavexContext& context, uint8_t label, uint8_t out[kTavexDigestSize]);
// SK from SK' (which must be set): the SK digest through ApplyKeyTransform.
bool tavexStoreRecordKey(TavexContext& context);

// SK' = SHA-1(server identity, client identity, Gx, Gy, Z), then SK; false when no container
// could be made.
bool tavexDeriveKeys(TavexContext& context, TavexBytes serverIdentity, TavexBytes clientIdentity,
                     const uint8_t gx[kTavexValueSize], const uint8_t gy[kTavexValueSize],
                     const uint8_t z[kTavexValueSize]);

// This side's acknowledgement step: in wantedState, the message (36 bytes) of the value
// derived with label, then nextState; an error message instead after an earlier failure.
int32_t tavexAckStep(TavexContext& context, TavexRole role, int32_t wantedState, uint8_t dataType,
                     uint8_t label, int32_t nextState, std::vector<uint8_t>& out);
// Checks a received acknowledgement: a payload of 20 bytes (lengthError) equal to the value
// derived with label (valueError), then no integrity.
int32_t tavexCheckAck(TavexContext& context, int32_t wantedState, uint8_t dataType, uint8_t label,
                      int32_t lengthError, int32_t valueError, const uint8_t* message, size_t length);

// One packet of at most 1450 bytes into a record of this role (data type 18 for the client,
// 17 for the server).
int32_t tavexGeneratorRecordMsg(TavexContext& context, TavexRole role, const uint8_t* packet, size_t length,
                                std::vector<uint8_t>& out);
// A record of the peer's role back into its packet. The MAC is checked, in constant time,
// before anything is decrypted.
int32_t tavexParseRecordMsg(TavexContext& context, TavexRole role, const uint8_t* record, size_t length,
                            std::vector<uint8_t>& out);

}  // namespace MorvaneKeldaNamespace
