#include "SecurityClientLibrary/TavexCrypto.h"

#include <memory>

#include "CryptoCoreContainer.h"
#include "QvntBigNum.h"
#include "QvntMemory.h"
#include "QvntRandom.h"

namespace MorvaneKeldaNamespace {
namespace {

struct ContainerDeleter {
  void operator()(CryptoCoreContainer* c) const { destroy_CryptoCoreContainer(c); }
};
using Container = std::unique_ptr<CryptoCoreContainer, ContainerDeleter>;

Container makeContainer(int32_t id) { return Container(create_CryptoCoreContainer(id)); }

struct NumberDeleter {
  void operator()(QVNT_BN* n) const {
    QVNT_BN_Clear(n);
    QVNT_Free(n);
  }
};
using Number = std::unique_ptr<QVNT_BN, NumberDeleter>;

// Room for a 1024-bit value and the products of its arithmetic.
constexpr uint32_t kNumberWords = 2 * (kTavexValueSize / 4) + 2;

Number makeNumber() { return Number(QVNT_BN_Alloc(kNumberWords)); }

constexpr uint8_t kPrime[kTavexValueSize] = {
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xC9, 0x0F, 0xDA, 0xA2, 0x21, 0x68, 0xC2, 0x34,
    0xC4, 0xC6, 0x62, 0x8B, 0x80, 0xDC, 0x1C, 0xD1, 0x29, 0x02, 0x4E, 0x08, 0x8A, 0x67, 0xCC, 0x74,
    0x02, 0x0B, 0xBE, 0xA6, 0x3B, 0x13, 0x9B, 0x22, 0x51, 0x4A, 0x08, 0x79, 0x8E, 0x34, 0x04, 0xDD,
    0xEF, 0x95, 0x19, 0xB3, 0xCD, 0x3A, 0x43, 0x1B, 0x30, 0x2B, 0x0A, 0x6D, 0xF2, 0x5F, 0x14, 0x37,
    0x4F, 0xE1, 0x35, 0x6D, 0x6D, 0x51, 0xC2, 0x45, 0xE4, 0x85, 0xB5, 0x76, 0x62, 0x5E, 0x7E, 0xC6,
    0xF4, 0x4C, 0x42, 0xE9, 0xA6, 0x37, 0xED, 0x6B, 0x0B, 0xFF, 0x5C, 0xB6, 0xF4, 0x06, 0xB7, 0xED,
    0xEE, 0x38, 0x6B, 0xFB, 0x5A, 0x89, 0x9F, 0xA5, 0xAE, 0x9F, 0x24, 0x11, 0x7C, 0x4B, 0x1F, 0xE6,
    0x49, 0x28, 0x66, 0x51, 0xEC, 0xE6, 0x53, 0x81, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
constexpr uint8_t kGenerator = 2;

bool runCipher(int32_t mode, int32_t padding, const uint8_t* key, const uint8_t* in, size_t length,
               std::vector<uint8_t>& out) {
  Container aes = makeContainer(ID_AES128);
  if (!aes) return false;
  const uint8_t iv[16] = {};
  if (aes->cipherSetup(aes.get(), mode, padding, key, kTavexKeySize, iv) != QVNT_OK) return false;
  out.assign(length + 16, 0);
  uint32_t written = 0;
  uint32_t finished = 0;
  const bool decrypt = mode == MODE_ECB_DEC || mode == MODE_CBC_DEC;
  // A decryption keeps its last block for the finish, which checks and removes the padding.
  const size_t updated = decrypt && length > 0 ? length - 1 : length;
  if (aes->cipherUpdate(aes.get(), in, uint32_t(updated), out.data(), &written) != QVNT_OK ||
      aes->cipherFinal(aes.get(), in + updated, uint32_t(length - updated), out.data() + written,
                       &finished) != QVNT_OK) {
    QVNT_Wipe(out.data(), out.size());
    out.clear();
    return false;
  }
  out.resize(written + finished);
  return true;
}

bool passwordCipher(int32_t mode, const uint8_t* password, size_t passwordLength, const uint8_t* in,
                    size_t length, uint8_t* out) {
  if (length % 16 != 0) return false;
  uint8_t key[kTavexKeySize];
  if (!tavexPasswordKey(password, passwordLength, key)) return false;
  std::vector<uint8_t> result;
  const bool done = runCipher(mode, PAD_NONE, key, in, length, result) && result.size() == length;
  QVNT_Wipe(key, sizeof(key));
  if (done) std::copy(result.begin(), result.end(), out);
  tavexWipe(result);
  return done;
}

// 2 <= value <= p - 2.
bool inGroupRange(const QVNT_BN* value) {
  const uint8_t two = 2;
  Number low = makeNumber(), high = makeNumber();
  if (!low || !high || QVNT_OS2BN(&two, 1, low.get()) != QVNT_OK ||
      QVNT_OS2BN(kPrime, kTavexValueSize, high.get()) != QVNT_OK ||
      QVNT_BN_Sub(high.get(), high.get(), low.get()) != QVNT_OK)
    return false;
  return QVNT_BN_Cmp(value, low.get()) >= 0 && QVNT_BN_Cmp(value, high.get()) <= 0;
}

}  // namespace

void tavexWipe(std::vector<uint8_t>& bytes) {
  if (!bytes.empty()) QVNT_Wipe(bytes.data(), bytes.size());
}

bool tavexSha1(std::initializer_list<TavexBytes> parts, uint8_t digest[kTavexDigestSize]) {
  Container sha = makeContainer(ID_SHA1);
  if (!sha || sha->hashInit(sha.get()) != QVNT_OK) return false;
  for (const TavexBytes& part : parts)
    if (part.length && sha->hashUpdate(sha.get(), part.data, uint32_t(part.length)) != QVNT_OK) return false;
  return sha->hashFinal(sha.get(), digest) == QVNT_OK;
}

bool tavexHmacSha1(const uint8_t* key, size_t keyLength, const uint8_t* data, size_t length,
                   uint8_t mac[kTavexDigestSize]) {
  Container hmac = makeContainer(ID_HSHA1);
  uint32_t written = 0;
  return hmac &&
         hmac->macDigest(hmac.get(), key, uint32_t(keyLength), data, uint32_t(length), mac, &written) ==
             QVNT_OK &&
         written == kTavexDigestSize;
}

bool tavexPasswordKey(const uint8_t* password, size_t length, uint8_t key[kTavexKeySize]) {
  uint8_t digest[kTavexDigestSize];
  const bool done = tavexSha1({{password, length}}, digest);
  std::copy(digest, digest + kTavexKeySize, key);
  QVNT_Wipe(digest, sizeof(digest));
  return done;
}

bool tavexEncryptWithPassword(const uint8_t* password, size_t passwordLength, const uint8_t* in,
                              size_t length, uint8_t* out) {
  return passwordCipher(MODE_CBC_ENC, password, passwordLength, in, length, out);
}

bool tavexDecryptWithPassword(const uint8_t* password, size_t passwordLength, const uint8_t* in,
                              size_t length, uint8_t* out) {
  return passwordCipher(MODE_CBC_DEC, password, passwordLength, in, length, out);
}

bool tavexRecordEncrypt(const uint8_t key[kTavexKeySize], const uint8_t* in, size_t length,
                        std::vector<uint8_t>& out) {
  return runCipher(MODE_ECB_ENC, PAD_PKCS7, key, in, length, out);
}

bool tavexRecordDecrypt(const uint8_t key[kTavexKeySize], const uint8_t* in, size_t length,
                        std::vector<uint8_t>& out) {
  if (length == 0 || length % 16 != 0) return false;
  return runCipher(MODE_ECB_DEC, PAD_PKCS7, key, in, length, out);
}

const uint8_t* tavexGroupPrime() { return kPrime; }

int32_t tavexKeyPair(uint8_t privateValue[kTavexValueSize], uint8_t publicValue[kTavexValueSize]) {
  Number prime = makeNumber(), generator = makeNumber(), x = makeNumber(), gx = makeNumber();
  if (!prime || !generator || !x || !gx) return TAVEX_NO_MEMORY;
  int32_t rc = QVNT_OS2BN(kPrime, kTavexValueSize, prime.get());
  if (rc == QVNT_OK) rc = QVNT_OS2BN(&kGenerator, 1, generator.get());
  uint8_t drawn[kTavexValueSize];
  uint8_t seed[16] = {};
  // x outside [2, p - 2] is as good as known; such a draw (odds about 2^-1020) is drawn again.
  do {
    if (rc == QVNT_OK) rc = QVNT_RNG_X931(seed, uint32_t(8 * kTavexValueSize), drawn);
    if (rc == QVNT_OK) rc = QVNT_OS2BN(drawn, kTavexValueSize, x.get());
    if (rc == QVNT_OK) rc = QVNT_BN_ModRed(x.get(), x.get(), prime.get());
  } while (rc == QVNT_OK && !inGroupRange(x.get()));
  QVNT_Wipe(drawn, sizeof(drawn));
  QVNT_Wipe(seed, sizeof(seed));
  if (rc == QVNT_OK) rc = QVNT_BN_ModExp2(gx.get(), generator.get(), x.get(), prime.get());
  if (rc == QVNT_OK) rc = QVNT_BN2OS(x.get(), kTavexValueSize, privateValue);
  if (rc == QVNT_OK) rc = QVNT_BN2OS(gx.get(), kTavexValueSize, publicValue);
  return rc;
}

bool tavexPeerValueAcceptable(const uint8_t value[kTavexValueSize]) {
  Number peer = makeNumber();
  return peer && QVNT_OS2BN(value, kTavexValueSize, peer.get()) == QVNT_OK && inGroupRange(peer.get());
}

int32_t tavexSharedSecret(const uint8_t privateValue[kTavexValueSize], const uint8_t peer[kTavexValueSize],
                          uint8_t secret[kTavexValueSize]) {
  Number prime = makeNumber(), x = makeNumber(), base = makeNumber(), z = makeNumber();
  if (!prime || !x || !base || !z) return TAVEX_NO_MEMORY;
  int32_t rc = QVNT_OS2BN(kPrime, kTavexValueSize, prime.get());
  if (rc == QVNT_OK) rc = QVNT_OS2BN(privateValue, kTavexValueSize, x.get());
  if (rc == QVNT_OK) rc = QVNT_OS2BN(peer, kTavexValueSize, base.get());
  if (rc == QVNT_OK) rc = QVNT_BN_ModExp2(z.get(), base.get(), x.get(), prime.get());
  if (rc == QVNT_OK) rc = QVNT_BN2OS(z.get(), kTavexValueSize, secret);
  return rc;
}

}  // namespace MorvaneKeldaNamespace
