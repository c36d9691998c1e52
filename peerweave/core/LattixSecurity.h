// Secure mode: the group secret, the node's keys, the exchange of SECURE_PUBLIC_KEY and
// SECURE_KEY with a peer, and the protected send and receive of core messages.
//
// The exchange: both commands end with an HMAC-SHA-256 tag (hex) under the group secret over
// the command word, the origin, the target node and each frame before the tag, every item
// preceded by its length as a 32-bit big-endian number; a message whose tag does not match
// is neither stored nor answered. Keys travel as DER PKCS#1 RSA-3072 public keys (hex) and
// 16-byte keys wrapped with RSA-OAEP-SHA-256 (hex).
//
// A protected message keeps its route, channel, marker ("SECURE_ALL" channel, "SECURE"
// direct) and origin in clear; every later frame becomes
//   nonce (4-byte prefix of the key, 64-bit big-endian counter) || AES-128-GCM ciphertext || tag
// under the message subkey, with the additional data
//   len|route ("" for channel messages) len|channel len|marker len|origin u32 index u32 count
// (len a 32-bit big-endian length). A bad tag, a frame count that differs, or a counter seen
// before (or older than the 64 before the highest) drops the message; so does a protected
// send or receive that has no key. Nothing is ever sent in clear in its place.
//
// Everything but the group secret belongs to the core thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "peerweave/core/LattixCore.h"

namespace lattix {

// The process's group secret: 16 bytes or more (false otherwise, the old one kept). Secure
// mode cannot go on without it.
bool security_set_group_secret(const uint8_t* secret, size_t size);
bool security_has_group_secret();

namespace test {
// Forgets the process's group secret, as in a process that was never given one.
void security_forget_group_secret();
}  // namespace test

// Whether the channel's value in the channel table is present and not "none_secure".
bool getSecureValue(const lattix_core_t& core, const std::string& channel);
// "03" when the node's public channel is secure, else "02".
const char* protocol_version(const lattix_core_t& core);

// Makes the node's key pair and channel key and takes a copy of the group secret; -1 (and
// nothing made) without the secret or when the key cannot be generated.
int security_init_keys(lattix_core_t& core);

// Results of receive_secure_key.
enum secure_key_result : int {
  SECURE_KEY_REJECTED = -1,  // malformed, a bad tag, or another public key than ours
  SECURE_KEY_TAKEN = 0,      // the peer's keys are stored and ours went back when due
  SECURE_KEY_READY = 1,      // stored; the peer's beacons lack its channel table, so ask for it
};

// The exchange. The parsed message's remaining frames start after the command word.
int send_public_key(lattix_core_t& core, peer_t& peer);
int receive_public_key(lattix_core_t& core, peer_t& peer, lattix_msg_t& message);
int send_aes_secure_key(lattix_core_t& core, peer_t& peer);
int receive_secure_key(lattix_core_t& core, peer_t& peer, lattix_msg_t& message);

// The exchange tag (hex) of a command from origin to target over the frames given.
std::string exchange_tag(const SecretBytes& secret, std::string_view command, std::string_view origin,
                         std::string_view target, const std::vector<std::string>& frames);

// What zmsg_recv_sec saw of a message besides its frames.
struct recv_info_t {
  std::string peer_address;  // the IP of the connection (libzmq's Peer-Address)
  bool sealed = false;       // it came protected and was opened
  bool pure = false;         // it carried "SECURE_PURE_DATA": sent in clear on purpose
};

// The protected send. A direct message (first frame "@", peer given) is sealed with the own
// key for that peer, a channel message with the node's channel key, when the channel is
// secure; otherwise it goes as it is. A direct message on a secure channel to a peer without
// secure mode is dropped. "SECURE_PURE_DATA" is left out of a protected message, so the
// origin always follows the marker. With sealAlways a channel message is sealed with the
// channel key even on a channel that is not secure (HALT to a peer that holds our keys).
// Consumes the message; 0, or -1 when it was dropped or a frame could not be sent.
int zmsg_send_sec(ZmsgPtr message, void* socket, lattix_core_t& core, peer_t* peer, bool sealAlways = false);

// The protected receive: one message without waiting, opened with the key of its origin when
// it came protected. Empty when nothing was there or the message was dropped: unprotected on
// a secure channel (unless sent pure), or protected and not opening. A protected message on
// the public channel is opened even while that channel is not secure.
ZmsgPtr zmsg_recv_sec(void* socket, lattix_core_t& core, recv_info_t* info = nullptr);

// The peer's key that opens a message from origin: its channel key for channel messages,
// else the key it made for this node; null (logged) when there is none.
OpenKey* lattix_get_aes_key(lattix_core_t& core, const std::string& origin, bool channelMessage);

// The file keys of an exchange on a secure channel (32 hex characters, the file subkey), else
// "NONE": for a share, of the key this node made for the target; for an accepted offer, of
// the key the offering node made for this one.
std::string append_share_key(lattix_core_t& core, const std::string& target, const std::string& channel);
std::string append_accept_key(lattix_core_t& core, const std::string& origin, const std::string& channel);

// The frame cipher: nonce || AES-128-GCM ciphertext || tag under a 16-byte key, and back.
bool aes_gcm_seal(const uint8_t* key, const uint8_t* nonce, std::string_view aad, const void* data,
                  size_t size, std::string& frame);
// false when the frame is short or its tag does not match; the nonce read goes to nonce.
bool aes_gcm_open(const uint8_t* key, std::string_view aad, const void* frame, size_t size,
                  std::string& plain, uint8_t* nonce = nullptr);

}  // namespace lattix
