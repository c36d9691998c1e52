// The key material of secure mode: the node's own keys and, per peer, the keys exchanged with
// it. The 16-byte keys are what travels (under RSA-OAEP); messages and file chunks are sealed
// with HKDF-SHA-256 subkeys of them, never with the exchanged bytes themselves.
//
// Owned by the core thread's records; nothing here is ever logged.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "peerweave/core/Crypto.h"

namespace lattix {

// The HKDF "info" texts of the two subkeys.
constexpr char kMessageKeyInfo[] = "lattix message key";
constexpr char kFileKeyInfo[] = "lattix file key";

// The RSA key size of the exchange and the sizes of its hex texts.
constexpr int kExchangeRsaBits = 3072;
constexpr size_t kPublicKeyHexSize = 796;   // DER PKCS#1 RSAPublicKey of a 3072-bit key
constexpr size_t kWrappedKeyHexSize = 768;  // one OAEP block
constexpr size_t kGroupSecretMinSize = 16;

// A 16-byte exchanged key and its two subkeys.
struct SessionKey {
  SecretBytes raw;      // as exchanged
  SecretBytes message;  // seals protected frames
  SecretBytes file;     // seals file chunks
  bool valid() const { return raw.size() == kAesKeySize; }
  // Takes 16 bytes and derives the subkeys; false (and empty) for another size.
  bool assign(const uint8_t* bytes, size_t size);
  void clear();
};

// A key this node seals with: its nonces are a 4-byte random prefix fixed for the key and a
// 64-bit counter that never repeats under it.
struct SealKey {
  SessionKey key;
  std::array<uint8_t, 4> prefix{};
  uint64_t counter = 0;
  bool valid() const { return key.valid(); }
  // Makes a fresh random key with a new prefix.
  bool generate();
};

// The counters already seen under a peer's key: the highest, and a bit for each of the 63
// before it. Anything older, or seen, is a replay.
struct ReplayWindow {
  static constexpr uint64_t kSize = 64;
  uint64_t highest = 0;
  uint64_t seen = 0;
  bool fresh(uint64_t counter) const;
  void accept(uint64_t counter);
};

// A peer's key this node opens with, and the window of counters it has taken.
struct OpenKey {
  SessionKey key;
  ReplayWindow window;
  bool valid() const { return key.valid(); }
  // A new key restarts the window; the same key again keeps it.
  bool assign(const uint8_t* bytes, size_t size);
};

// The node's own material, remade each time secure mode goes on.
struct SecurityMaterial {
  RsaKeyPair rsa;
  std::string public_hex;
  SealKey channel_key;       // seals this node's channel messages
  SecretBytes group_secret;  // authenticates the exchange; copied when secure mode went on
  bool ready() const { return !public_hex.empty() && channel_key.valid() && !group_secret.empty(); }
  void clear();
};

// What a peer record holds of the exchange.
struct PeerKeys {
  std::vector<uint8_t> public_key;  // the peer's DER public key
  OpenKey channel_key;              // opens the peer's channel messages
  OpenKey direct_key;               // opens the peer's direct messages to this node
  SealKey own_key;                  // seals this node's direct messages to the peer
  bool keys_received = false;
  bool own_key_sent = false;
};

}  // namespace lattix
