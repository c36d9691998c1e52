// The key exchange's messages, described once: an 11-byte header (version, data type, four
// reserved bytes, the payload's algorithm, the payload length), the payload, then the integrity
// type, the integrity length and the integrity value. Numbers are big-endian. The writer and
// the reader below are the only code that touches these bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace MorvaneKeldaNamespace {

struct TavexHeader {
  uint8_t version;
  uint8_t dataType;
  uint8_t reserved[4];
  uint8_t algorithm;
  uint8_t payloadLength[4];
};
static_assert(offsetof(TavexHeader, dataType) == 1 && offsetof(TavexHeader, reserved) == 2);
static_assert(offsetof(TavexHeader, algorithm) == 6 && offsetof(TavexHeader, payloadLength) == 7);
static_assert(sizeof(TavexHeader) == 11);

inline constexpr size_t kTavexHeaderSize = sizeof(TavexHeader);
// Integrity type and integrity length after the payload.
inline constexpr size_t kTavexTrailerSize = 5;
inline constexpr uint8_t kTavexVersion = 1;
inline constexpr size_t kTavexValueSize = 128;  // public values, hello values, secrets
inline constexpr size_t kTavexDigestSize = 20;  // SHA-1: proofs, acknowledgements, MACs
inline constexpr size_t kTavexKeySize = 16;     // AES-128: password key, record key
// A record carries one inner link packet of at most this many bytes.
inline constexpr size_t kTavexMaxPlain = 1450;
// What a record adds to its packet at most: header, up to 16 padding bytes, trailer, MAC.
inline constexpr int kTavexRecordOverhead = int(kTavexHeaderSize + 16 + kTavexTrailerSize + kTavexDigestSize);
static_assert(kTavexRecordOverhead == 52);

enum TavexDataType : uint8_t {
  TAVEX_CLIENT_HELLO = 1,
  TAVEX_SERVER_HELLO = 2,
  TAVEX_SERVER_ACK = 3,
  TAVEX_CLIENT_ACK = 4,
  TAVEX_RECORD_FROM_SERVER = 17,
  TAVEX_RECORD_FROM_CLIENT = 18,
  TAVEX_FIRST_ERROR_TYPE = 129,  // and above: an error message carrying the sender's error type
};

enum TavexAlgorithm : uint8_t {
  TAVEX_ALGORITHM_NONE = 0,
  TAVEX_ALGORITHM_AES128_ECB = 1,
};

enum TavexIntegrity : uint8_t {
  TAVEX_INTEGRITY_NONE = 0,
  TAVEX_INTEGRITY_HMAC_SHA1 = 1,
};

// Exchange states.
enum TavexState : int32_t {
  TAVEX_STATE_NEW_CLIENT = 0,  // as InitBraxContext leaves it, before the role object's start
  TAVEX_STATE_NEW_SERVER = 1,
  TAVEX_STATE_AFTER_SERVER_HELLO = 2,
  TAVEX_STATE_READY = 3,
  TAVEX_STATE_AFTER_CLIENT_HELLO = 4,
  TAVEX_STATE_AFTER_SERVER_ACK = 5,
  TAVEX_STATE_ERROR_WRITTEN = 7,
  TAVEX_STATE_FINISHED = 8,
};

// Results of the steps.
enum TavexResult : int32_t {
  TAVEX_OK = 0,
  TAVEX_NO_MEMORY = -180,  // no memory or no algorithm container
  TAVEX_MISSING_ARGUMENT = -181,
  TAVEX_REJECTED = -182,  // message rejected; client role: an error message was written
  TAVEX_NO_CONTEXT = -183,
  TAVEX_WRONG_STATE = -184,
  TAVEX_SERVER_GROUP = -186,       // server: the group could not be set
  TAVEX_SERVER_KEY_PAIR = -187,    // server: no key pair
  TAVEX_CLIENT_GROUP = -189,       // client: the group could not be set
  TAVEX_CLIENT_KEY_PAIR = -190,    // client: no key pair
  TAVEX_HELLO_WRONG_STATE = -191,  // client: Server Hello asked for in another state
  TAVEX_HELLO_KEY_PAIR = -200,     // client: key-pair generation of the Server Hello failed
  TAVEX_HELLO_NOT_DECRYPTED = -213,
  TAVEX_HELLO_NOT_ENCRYPTED = -215,
  TAVEX_LOGIN_USED_UP = 150,  // server: too many failed steps on this connection
};

// Error types: why the last step failed, and the data type of an error message.
enum TavexErrorType : int32_t {
  TAVEX_ERROR_NONE = 0,
  TAVEX_ERROR_VERSION = 129,
  TAVEX_ERROR_INTEGRITY = 131,  // integrity type, proof, acknowledgement value, peer value
  TAVEX_ERROR_INTEGRITY_LENGTH = 132,
  TAVEX_ERROR_STATE = 133,         // wrong state, or a record of a type this role does not take
  TAVEX_ERROR_CLIENT_HELLO = 134,  // the server's Client Hello could not be built
  TAVEX_ERROR_SERVER_HELLO = 135,  // memory while the Server Hello is built or read
  TAVEX_ERROR_ACK = 137,           // container or memory failure; a Client Ack of another length
  TAVEX_ERROR_CLIENT_ACK_VALUE = 141,
  TAVEX_ERROR_RECORD_BUILD = 142,
  TAVEX_ERROR_RECORD_READ = 143,
  TAVEX_ERROR_MAC = 144,
  TAVEX_ERROR_ALGORITHM = 147,
  TAVEX_ERROR_MISSING_INPUT = 148,  // no password or identity for a hello
  TAVEX_ERROR_SERVER_ACK_LENGTH = 149,
  TAVEX_ERROR_LOGIN_USED_UP = 150,
  // A message whose declared lengths run past its bytes or disagree with its kind, or a
  // record that does not decrypt to one packet.
  TAVEX_ERROR_MALFORMED = 151,
  TAVEX_ERROR_IDENTITY = 154,
};

// A message cut into its fields; the spans point into the received bytes.
struct TavexMessageView {
  uint8_t version = 0;
  uint8_t dataType = 0;
  uint8_t algorithm = 0;
  const uint8_t* payload = nullptr;
  size_t payloadLength = 0;
  uint8_t integrityType = 0;
  const uint8_t* integrity = nullptr;
  size_t integrityLength = 0;
};

// The header of a message as far as its 11 bytes go; nullopt for fewer bytes. The payload and
// the trailer are filled by readTavexBody.
std::optional<TavexMessageView> readTavexHeader(const uint8_t* message, size_t length);
// The payload and the trailer: false when a declared length runs past the message or bytes
// are left over after the integrity value.
bool readTavexBody(const uint8_t* message, size_t length, TavexMessageView& view);

// Appends a whole message.
void writeTavexMessage(std::vector<uint8_t>& out, uint8_t dataType, uint8_t algorithm,
                       const std::vector<uint8_t>& payload, uint8_t integrityType, const uint8_t* integrity,
                       size_t integrityLength);
// The 11-byte error message of that error type.
std::vector<uint8_t> tavexErrorMessage(int32_t errorType);

// Appends four bytes, most significant first.
void tavexAppendBe32(std::vector<uint8_t>& out, uint32_t value);

}  // namespace MorvaneKeldaNamespace
