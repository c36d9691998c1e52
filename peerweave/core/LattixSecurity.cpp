#include "peerweave/core/LattixSecurity.h"

#include <mutex>

#include "peerweave/core/CoreLog.h"

namespace lattix {
namespace {

constexpr char kLogTag[] = "Lattix_Core_LattixSecurity";

std::mutex gSecretLock;
SecretBytes gGroupSecret;

void AddLength(std::string& out, uint32_t value) {
  const char bytes[4] = {char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
  out.append(bytes, 4);
}

void AddField(std::string& out, std::string_view field) {
  AddLength(out, uint32_t(field.size()));
  out.append(field);
}

std::string FrameAad(const std::string& route, const std::string& channel, std::string_view marker,
                     const std::string& origin, uint32_t index, uint32_t count) {
  std::string aad;
  AddField(aad, route);
  AddField(aad, channel);
  AddField(aad, marker);
  AddField(aad, origin);
  AddLength(aad, index);
  AddLength(aad, count);
  return aad;
}

uint64_t CounterOf(const uint8_t* nonce) {
  uint64_t counter = 0;
  for (int i = 4; i < 12; ++i) counter = (counter << 8) | nonce[i];
  return counter;
}

void* SocketFor(lattix_core_t& core, peer_t& peer) {
  return peer.outgoing ? peer.outgoing.get() : core.pub.get();
}

// The frames after the command word, with the tag (the last one) taken off; false when the
// tag is missing or does not match.
bool TakeTaggedFrames(const lattix_core_t& core, lattix_msg_t& message, const char* command,
                      std::vector<std::string>& frames) {
  frames.clear();
  std::string frame;
  while (message.rest && zmsg_pop_text(message.rest.get(), frame)) frames.push_back(frame);
  if (frames.empty() || core.security.group_secret.empty()) return false;
  const std::string tag = frames.back();
  frames.pop_back();
  return constant_time_equal(
      tag, exchange_tag(core.security.group_secret, command, message.origin, core.node_name, frames));
}

bool StorePublicKey(peer_t& peer, const std::string& hex) {
  if (hex.size() != kPublicKeyHexSize) return false;
  std::vector<uint8_t> der = hex_decode(hex);
  if (rsa_public_bits(der.data(), der.size()) != kExchangeRsaBits) return false;
  peer.keys.public_key = std::move(der);
  return true;
}

bool Unwrap(const lattix_core_t& core, const std::string& hex, OpenKey& into) {
  if (hex.size() != kWrappedKeyHexSize) return false;
  const std::vector<uint8_t> wrapped = hex_decode(hex);
  SecretBytes key;
  return rsa_oaep_decrypt(core.security.rsa.privateDer, wrapped.data(), wrapped.size(), key) &&
         into.assign(key.data(), key.size());
}

}  // namespace

bool security_set_group_secret(const uint8_t* secret, size_t size) {
  if (!secret || size < kGroupSecretMinSize) return false;
  std::lock_guard<std::mutex> lock(gSecretLock);
  gGroupSecret = SecretBytes(secret, size);
  return true;
}

bool security_has_group_secret() {
  std::lock_guard<std::mutex> lock(gSecretLock);
  return !gGroupSecret.empty();
}

namespace test {
void security_forget_group_secret() {
  std::lock_guard<std::mutex> lock(gSecretLock);
  gGroupSecret.wipe();
}
}  // namespace test

bool getSecureValue(const lattix_core_t& core, const std::string& channel) {
  const auto it = core.channel_security.find(channel);
  if (it == core.channel_security.end()) {
    LATTIX_LOG("getSecureValue channel - [%s], value is null\n", channel.c_str());
    return false;
  }
  return it->second != kNoneSecure;
}

const char* protocol_version(const lattix_core_t& core) {
  const auto it = core.channel_security.find(kPublicChannel);
  return it != core.channel_security.end() && it->second != kNoneSecure ? "03" : "02";
}

int security_init_keys(lattix_core_t& core) {
  SecurityMaterial made;
  {
    std::lock_guard<std::mutex> lock(gSecretLock);
    made.group_secret = gGroupSecret;
  }
  if (made.group_secret.empty()) {
    LATTIX_LOG("secure mode needs the group secret\n");
    return -1;
  }
  if (!made.channel_key.generate()) return -1;
  LATTIX_LOG("Before RSA Key Gen use security = [%d]\n", int(core.use_security));
  if (!rsa_generate(kExchangeRsaBits, made.rsa)) {
    LATTIX_LOG("RSA key generation failed\n");
    return -1;
  }
  LATTIX_LOG("RSA Key Length %d %d\n", int(made.rsa.publicDer.size()), int(made.rsa.privateDer.size()));
  made.public_hex = hex_encode(made.rsa.publicDer);
  core.security = made;
  return 0;
}

std::string exchange_tag(const SecretBytes& secret, std::string_view command, std::string_view origin,
                         std::string_view target, const std::vector<std::string>& frames) {
  std::string input;
  AddField(input, command);
  AddField(input, origin);
  AddField(input, target);
  for (const std::string& f : frames) AddField(input, f);
  const auto tag = hmac_sha256(secret.data(), secret.size(), input.data(), input.size());
  return hex_encode(tag.data(), tag.size());
}

int send_public_key(lattix_core_t& core, peer_t& peer) {
  if (!core.security.ready()) return -1;
  ZmsgPtr message = lattix_msg_build(core.node_name, peer.name, kPublicChannel, LATTIX_MSG_INTERNAL,
                                     getSecureValue(core, kPublicChannel));
  const std::vector<std::string> frames = {core.security.public_hex};
  zmsg_add_text(message.get(), cmd::kSecurePublicKey);
  zmsg_add_text(message.get(), core.security.public_hex);
  zmsg_add_text(message.get(), exchange_tag(core.security.group_secret, cmd::kSecurePublicKey, core.node_name,
                                            peer.name, frames));
  return send_plain(std::move(message), SocketFor(core, peer));
}

int receive_public_key(lattix_core_t& core, peer_t& peer, lattix_msg_t& message) {
  if (!core.use_security || !core.security.ready()) return -1;
  std::vector<std::string> frames;
  if (!TakeTaggedFrames(core, message, cmd::kSecurePublicKey, frames) || frames.size() != 1 ||
      !StorePublicKey(peer, frames[0])) {
    LATTIX_LOG("Received invalid secure key from %s\n", message.origin.c_str());
    return -1;
  }
  return send_aes_secure_key(core, peer);
}

int send_aes_secure_key(lattix_core_t& core, peer_t& peer) {
  if (!core.security.ready()) return -1;
  if (peer.keys.public_key.empty()) {
    LATTIX_LOG("*** send_aes_secure_key : peer->public_key is not received..\n");
    return -1;
  }
  if (!peer.keys.own_key.valid() && !peer.keys.own_key.generate()) return -1;
  std::vector<uint8_t> channelKey, ownKey;
  if (!rsa_oaep_encrypt(peer.keys.public_key, core.security.channel_key.key.raw.data(), kAesKeySize,
                        channelKey) ||
      !rsa_oaep_encrypt(peer.keys.public_key, peer.keys.own_key.key.raw.data(), kAesKeySize, ownKey))
    return -1;
  const std::vector<std::string> frames = {core.security.public_hex, hex_encode(peer.keys.public_key),
                                           hex_encode(channelKey), hex_encode(ownKey)};
  ZmsgPtr message = lattix_msg_build(core.node_name, peer.name, kPublicChannel, LATTIX_MSG_INTERNAL,
                                     getSecureValue(core, kPublicChannel));
  zmsg_add_text(message.get(), cmd::kSecureKey);
  for (const std::string& f : frames) zmsg_add_text(message.get(), f);
  zmsg_add_text(message.get(),
                exchange_tag(core.security.group_secret, cmd::kSecureKey, core.node_name, peer.name, frames));
  peer.keys.own_key_sent = true;
  return send_plain(std::move(message), SocketFor(core, peer));
}

int receive_secure_key(lattix_core_t& core, peer_t& peer, lattix_msg_t& message) {
  if (!core.security.ready()) return SECURE_KEY_REJECTED;
  const std::string origin = message.origin;
  std::vector<std::string> frames;
  const bool tagged = TakeTaggedFrames(core, message, cmd::kSecureKey, frames);
  if (frames.size() < 4 || !tagged) {
    LATTIX_LOG("Received invalid secure key from %s\n", origin.c_str());
    return SECURE_KEY_REJECTED;
  }
  if (!StorePublicKey(peer, frames[0])) {
    LATTIX_LOG("Received invalid secure key from %s\n", origin.c_str());
    return SECURE_KEY_REJECTED;
  }
  if (frames[1] != core.security.public_hex) {
    // The peer wrapped its keys for a key of ours that is gone; it gets the current one.
    peer.keys.keys_received = false;
    send_public_key(core, peer);
    return SECURE_KEY_REJECTED;
  }
  OpenKey channelKey = peer.keys.channel_key, directKey = peer.keys.direct_key;
  if (!Unwrap(core, frames[2], channelKey) || !Unwrap(core, frames[3], directKey)) {
    LATTIX_LOG("Received invalid secure key from %s\n", origin.c_str());
    return SECURE_KEY_REJECTED;
  }
  peer.keys.channel_key = channelKey;
  peer.keys.direct_key = directKey;
  peer.keys.keys_received = true;
  if (!peer.full_list) return SECURE_KEY_READY;
  if (!peer.keys.own_key_sent) send_aes_secure_key(core, peer);
  return SECURE_KEY_TAKEN;
}

OpenKey* lattix_get_aes_key(lattix_core_t& core, const std::string& origin, bool channelMessage) {
  const auto it = core.peers.find(origin);
  if (it == core.peers.end()) {
    LATTIX_LOG("*** lattix_get_aes_key peer is not found : %s:%d\n", origin.c_str(), int(channelMessage));
    return nullptr;
  }
  OpenKey& key = channelMessage ? it->second->keys.channel_key : it->second->keys.direct_key;
  if (!it->second->keys.keys_received || !key.valid()) {
    LATTIX_LOG("*** lattix_get_aes_key enc_key is NULL: %s:%d\n", origin.c_str(), int(channelMessage));
    return nullptr;
  }
  return &key;
}

std::string append_share_key(lattix_core_t& core, const std::string& target, const std::string& channel) {
  const auto it = core.peers.find(target);
  if (!getSecureValue(core, channel) || it == core.peers.end() || !it->second->keys.own_key.valid())
    return "NONE";
  const SecretBytes& key = it->second->keys.own_key.key.file;
  return hex_encode(key.data(), key.size());
}

std::string append_accept_key(lattix_core_t& core, const std::string& origin, const std::string& channel) {
  const auto it = core.peers.find(origin);
  if (!getSecureValue(core, channel) || it == core.peers.end() || !it->second->keys.keys_received ||
      !it->second->keys.direct_key.valid())
    return "NONE";
  const SecretBytes& key = it->second->keys.direct_key.key.file;
  return hex_encode(key.data(), key.size());
}

bool aes_gcm_seal(const uint8_t* key, const uint8_t* nonce, std::string_view aad, const void* data,
                  size_t size, std::string& frame) {
  std::string sealed;
  if (!gcm_encrypt(key, nonce, aad, data, size, sealed)) return false;
  frame.assign(reinterpret_cast<const char*>(nonce), kGcmNonceSize);
  frame += sealed;
  return true;
}

bool aes_gcm_open(const uint8_t* key, std::string_view aad, const void* frame, size_t size,
                  std::string& plain, uint8_t* nonce) {
  if (size < kGcmNonceSize + kGcmTagSize) return false;
  const auto* bytes = static_cast<const uint8_t*>(frame);
  if (nonce) std::copy(bytes, bytes + kGcmNonceSize, nonce);
  return gcm_decrypt(key, bytes, aad, bytes + kGcmNonceSize, size - kGcmNonceSize, plain);
}

int zmsg_send_sec(ZmsgPtr message, void* socket, lattix_core_t& core, peer_t* peer, bool sealAlways) {
  if (!message) {
    LATTIX_LOG("*** zmsg_send_sec self is NULL\n");
    return 0;
  }
  std::vector<std::string> frames;
  std::string text;
  while (zmsg_pop_text(message.get(), text)) frames.push_back(text);
  if (frames.empty()) return 0;
  size_t at = 0;
  std::string route;
  const bool direct = peer && frames[0][0] == '@';
  if (direct) route = frames[at++];
  if (at >= frames.size() || !(getSecureValue(core, frames[at]) || (sealAlways && !direct))) {
    ZmsgPtr plain = zmsg_make();
    for (const std::string& f : frames) zmsg_add_text(plain.get(), f);
    return send_plain(std::move(plain), socket);
  }
  if (direct && !peer->secure) return -1;
  SealKey& key = direct ? peer->keys.own_key : core.security.channel_key;
  if (!key.valid()) {
    LATTIX_LOG("*** zmsg_send_sec aes_enc_key is null %d\n", int(direct));
    return -1;
  }
  const std::string channel = frames[at++];
  const char* marker = direct ? kMarkerDirect : kMarkerChannel;
  if (at < frames.size() && frames[at] == kMarkerPureData) ++at;
  const std::string origin = at < frames.size() ? frames[at++] : std::string();

  ZmsgPtr sealed = zmsg_make();
  if (direct) zmsg_add_text(sealed.get(), route);
  zmsg_add_text(sealed.get(), channel);
  zmsg_add_text(sealed.get(), marker);
  zmsg_add_text(sealed.get(), origin);
  const uint32_t count = uint32_t(frames.size() - at);
  for (uint32_t i = 0; at < frames.size(); ++at, ++i) {
    uint8_t nonce[kGcmNonceSize];
    std::copy(key.prefix.begin(), key.prefix.end(), nonce);
    const uint64_t counter = ++key.counter;
    for (int b = 0; b < 8; ++b) nonce[4 + b] = uint8_t(counter >> (56 - 8 * b));
    std::string frame;
    if (!aes_gcm_seal(key.key.message.data(), nonce, FrameAad(route, channel, marker, origin, i, count),
                      frames[at].data(), frames[at].size(), frame)) {
      LATTIX_LOG("*** zmsg_send_sec aes_enc_key is null %d\n", int(direct));
      return -1;
    }
    zmsg_add_text(sealed.get(), frame);
  }
  if (send_plain(std::move(sealed), socket) != 0) {
    LATTIX_LOG("*** zmsg_send_sec zframe_send faile %d\n", -1);
    return -1;
  }
  return 0;
}

ZmsgPtr zmsg_recv_sec(void* socket, lattix_core_t& core, recv_info_t* info) {
  recv_info_t seen;
  ZmsgPtr message = zmsg_recv_nowait(socket, &seen.peer_address);
  if (!message) {
    LATTIX_LOG("*** zmsg_recv_sec frame is NULL\n");
    return nullptr;
  }
  std::vector<std::string> frames;
  std::string text;
  while (zmsg_pop_text(message.get(), text)) frames.push_back(text);

  size_t at = 0;
  const bool direct = !frames.empty() && !frames[0].empty() && frames[0][0] == '@';
  const std::string route = direct ? frames[at++] : std::string();
  const std::string channel = at < frames.size() ? frames[at++] : std::string();
  const bool channelSecure = at <= frames.size() && !channel.empty() && getSecureValue(core, channel);
  const char* marker = direct ? kMarkerDirect : kMarkerChannel;
  if (at < frames.size() && frames[at] == marker) {
    seen.sealed = true;
    frames.erase(frames.begin() + long(at));
  } else if (at < frames.size() && frames[at] == kMarkerPureData) {
    seen.pure = true;
    frames.erase(frames.begin() + long(at));
  }

  const bool opens = channelSecure || channel == kPublicChannel;
  if (seen.sealed && opens) {
    const std::string origin = at < frames.size() ? frames[at++] : std::string();
    OpenKey* key = lattix_get_aes_key(core, origin, !direct);
    if (!key) {
      LATTIX_LOG("*** zmsg_recv_sec no key to open the message of %s\n", origin.c_str());
      return nullptr;
    }
    ReplayWindow window = key->window;
    const uint32_t count = uint32_t(frames.size() - at);
    for (uint32_t i = 0; at < frames.size(); ++at, ++i) {
      std::string plain;
      uint8_t nonce[kGcmNonceSize];
      if (!aes_gcm_open(key->key.message.data(), FrameAad(route, channel, marker, origin, i, count),
                        frames[at].data(), frames[at].size(), plain, nonce) ||
          !window.fresh(CounterOf(nonce))) {
        LATTIX_LOG("*** zmsg_recv_sec dropped a protected message of %s that does not open\n",
                   origin.c_str());
        return nullptr;
      }
      window.accept(CounterOf(nonce));
      frames[at] = std::move(plain);
    }
    key->window = window;
  }
  if (!seen.pure && (seen.sealed ? !opens : channelSecure)) {
    LATTIX_LOG("*** zmsg_recv_sec frame is different crypt option %d:%d\n", int(seen.sealed),
               int(channelSecure));
    return nullptr;
  }
  ZmsgPtr out = zmsg_make();
  for (const std::string& f : frames) zmsg_add_text(out.get(), f);
  if (info) *info = std::move(seen);
  return out;
}

}  // namespace lattix
