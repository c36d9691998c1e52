#include <cstring>
#include <initializer_list>
#include <utility>

#include "QvntMemory.h"
#include "QvntPkcs1.h"
#include "QvntRandom.h"
#include "bignum/BigNumInternal.h"
#include "pubkey/KeyMaterial.h"
#include "pubkey/Pkcs1Blocks.h"

using qvnt::bn::missing;
using qvnt::pk::Buffer;

namespace {

constexpr uint32_t kPssSaltLength = 20;

struct DigestInfo {
  int32_t hashId;
  uint8_t length;
  uint8_t prefix[19];
};

// The DER DigestInfo prefixes of RFC 8017 section 9.2, note 1.
constexpr DigestInfo kDigestInfos[] = {
    {ID_MD5,
     18,
     {0x30, 0x20, 0x30, 0x0c, 0x06, 0x08, 0x2a, 0x86, 0x48, 0x86, 0xf7, 0x0d, 0x02, 0x05, 0x05, 0x00, 0x04,
      0x10}},
    {ID_SHA1, 15, {0x30, 0x21, 0x30, 0x09, 0x06, 0x05, 0x2b, 0x0e, 0x03, 0x02, 0x1a, 0x05, 0x00, 0x04, 0x14}},
    {ID_SHA256,
     19,
     {0x30, 0x31, 0x30, 0x0d, 0x06, 0x09, 0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x02, 0x01, 0x05, 0x00,
      0x04, 0x20}},
    {ID_SHA384,
     19,
     {0x30, 0x41, 0x30, 0x0d, 0x06, 0x09, 0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x02, 0x02, 0x05, 0x00,
      0x04, 0x30}},
    {ID_SHA512,
     19,
     {0x30, 0x51, 0x30, 0x0d, 0x06, 0x09, 0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x02, 0x03, 0x05, 0x00,
      0x04, 0x40}},
};

const DigestInfo& digestInfoOf(const QvntHashAlgorithm* h) {
  for (const DigestInfo& d : kDigestInfos) {
    if (d.hashId == h->id) {
      return d;
    }
  }
  return kDigestInfos[1];
}

using Part = std::pair<const uint8_t*, uint32_t>;

int32_t hashOf(const QvntHashAlgorithm* h, uint8_t* out, std::initializer_list<Part> parts) {
  Buffer ctx(h->contextSize);
  if (!ctx.ok()) {
    return QVNT_ERR_NO_MEMORY;
  }
  h->init(ctx.get());
  for (const Part& p : parts) {
    if (p.second != 0) {
      h->update(ctx.get(), p.first, p.second);
    }
  }
  h->final(ctx.get(), out);
  return QVNT_OK;
}

// data ^= MGF1(seed, len).
int32_t applyMask(const QvntHashAlgorithm* h, uint8_t* data, uint32_t len, const uint8_t* seed,
                  uint32_t seedLen) {
  Buffer mask(len);
  if (!mask.ok()) {
    return QVNT_ERR_NO_MEMORY;
  }
  int32_t rc = qvnt::pkcs1::mgf1(h, mask.get(), seed, seedLen, len);
  for (uint32_t i = 0; rc == QVNT_OK && i < len; ++i) {
    data[i] ^= mask.get()[i];
  }
  return rc;
}

// All ones when the bytes a and b are equal, zero otherwise, without a branch.
inline uint32_t equalMask(uint32_t a, uint32_t b) { return 0u - (((a ^ b) - 1u) >> 31); }

inline uint32_t select(uint32_t mask, uint32_t a, uint32_t b) { return (a & mask) | (b & ~mask); }

}  // namespace

namespace qvnt::pkcs1 {

const QvntHashAlgorithm* acceptedHash(int32_t hashId) {
  switch (hashId) {
    case 0:
      return QVNT_HashById(ID_SHA1);
    case ID_MD5:
    case ID_SHA1:
    case ID_SHA256:
    case ID_SHA384:
    case ID_SHA512:
      return QVNT_HashById(hashId);
    default:
      return nullptr;
  }
}

int32_t mgf1(const QvntHashAlgorithm* h, uint8_t* mask, const uint8_t* seed, uint32_t seedLen,
             uint32_t maskLen) {
  std::memset(mask, 0, maskLen);
  uint8_t block[QVNT_MAX_DIGEST_LENGTH];
  uint8_t counter[4];
  int32_t rc = QVNT_OK;
  for (uint32_t done = 0, c = 0; rc == QVNT_OK && done < maskLen; ++c, done += h->digestLength) {
    QVNT_PutUint32BE(c, counter);
    rc = hashOf(h, block, {{seed, seedLen}, {counter, 4}});
    uint32_t n = maskLen - done < h->digestLength ? maskLen - done : h->digestLength;
    std::memcpy(mask + done, block, n);
  }
  QVNT_Wipe(block, sizeof(block));
  return rc;
}

int32_t oaepEncode(const QvntHashAlgorithm* h, uint8_t* em, uint32_t k, const uint8_t* m, uint32_t mLen) {
  const uint32_t hLen = h->digestLength;
  if (k < 2 * hLen + 2 || mLen > k - 2 * hLen - 2) {
    return QVNT_ERR_TOO_LONG;
  }
  std::memset(em, 0, k);
  uint8_t* seed = em + 1;
  uint8_t* db = seed + hLen;
  const uint32_t dbLen = k - hLen - 1;
  int32_t rc = hashOf(h, db, {});
  if (rc != QVNT_OK) {
    return rc;
  }
  db[dbLen - mLen - 1] = 0x01;
  if (mLen > 0) {
    std::memcpy(db + dbLen - mLen, m, mLen);
  }
  if ((rc = QVNT_RandomBytes(seed, hLen)) != QVNT_OK ||
      (rc = applyMask(h, db, dbLen, seed, hLen)) != QVNT_OK) {
    return rc;
  }
  return applyMask(h, seed, hLen, db, dbLen);
}

int32_t oaepDecode(const QvntHashAlgorithm* h, uint8_t* m, uint32_t* mLen, const uint8_t* em, uint32_t k) {
  const uint32_t hLen = h->digestLength;
  if (k < 2 * hLen + 2) {
    return QVNT_ERR_INVALID;
  }
  Buffer work(k);
  if (!work.ok()) {
    return QVNT_ERR_NO_MEMORY;
  }
  std::memcpy(work.get(), em, k);
  uint8_t* seed = work.get() + 1;
  uint8_t* db = seed + hLen;
  const uint32_t dbLen = k - hLen - 1;
  uint8_t lHash[QVNT_MAX_DIGEST_LENGTH];
  int32_t rc;
  if ((rc = applyMask(h, seed, hLen, db, dbLen)) != QVNT_OK ||
      (rc = applyMask(h, db, dbLen, seed, hLen)) != QVNT_OK || (rc = hashOf(h, lHash, {})) != QVNT_OK) {
    return rc;
  }
  // Every check runs over the whole block and joins one flag, so that a failure tells
  // neither by its answer nor by its time which part of the block was wrong.
  uint32_t good =
      equalMask(work.get()[0], 0) & (0u - static_cast<uint32_t>(QVNT_MemEqualCT(db, lHash, hLen)));
  uint32_t found = 0, invalid = 0, index = 0;
  for (uint32_t i = hLen; i < dbLen; ++i) {
    uint32_t isZero = equalMask(db[i], 0), isOne = equalMask(db[i], 1);
    index = select(~found & isOne, i, index);
    invalid |= ~found & ~isZero & ~isOne;
    found |= isOne;
  }
  good &= found & ~invalid;
  if (good == 0) {
    return QVNT_ERR_INVALID;
  }
  *mLen = dbLen - index - 1;
  std::memcpy(m, db + index + 1, *mLen);
  return QVNT_OK;
}

int32_t v15EncryptEncode(uint8_t* em, uint32_t k, const uint8_t* m, uint32_t mLen) {
  if (k < 11 || mLen > k - 11) {
    return QVNT_ERR_TOO_LONG;
  }
  const uint32_t psLen = k - mLen - 3;
  em[0] = 0x00;
  em[1] = 0x02;
  uint8_t* ps = em + 2;
  int32_t rc = qvnt::pk::randomBytes(ps, 8 * psLen);
  // A zero byte would end the padding early: each one is drawn again until it is not.
  for (uint32_t i = 0; rc == QVNT_OK && i < psLen; ++i) {
    while (rc == QVNT_OK && ps[i] == 0) {
      rc = qvnt::pk::randomBytes(ps + i, 8);
    }
  }
  if (rc != QVNT_OK) {
    return rc;
  }
  em[2 + psLen] = 0x00;
  if (mLen > 0) {
    std::memcpy(em + 3 + psLen, m, mLen);
  }
  return QVNT_OK;
}

int32_t v15EncryptDecode(uint8_t* m, uint32_t* mLen, const uint8_t* em, uint32_t k) {
  if (k < 11) {
    return QVNT_ERR_INVALID;
  }
  // 0x00 0x02, at least eight non-zero padding bytes, then the first zero separates the
  // message. One flag for all of it, as with OAEP.
  uint32_t good = equalMask(em[0], 0) & equalMask(em[1], 2);
  uint32_t found = 0, index = 0;
  for (uint32_t i = 2; i < k; ++i) {
    uint32_t isZero = equalMask(em[i], 0);
    index = select(~found & isZero, i, index);
    found |= isZero;
  }
  good &= found & ~(0u - static_cast<uint32_t>(index < 10));
  if (good == 0) {
    return QVNT_ERR_INVALID;
  }
  *mLen = k - index - 1;
  std::memcpy(m, em + index + 1, *mLen);
  return QVNT_OK;
}

int32_t v15SignEncode(const QvntHashAlgorithm* h, uint8_t* em, uint32_t k, const uint8_t* hash) {
  const DigestInfo& info = digestInfoOf(h);
  const uint32_t tLen = info.length + h->digestLength;
  if (k < tLen + 11) {
    return QVNT_ERR_INVALID;
  }
  em[0] = 0x00;
  em[1] = 0x01;
  std::memset(em + 2, 0xff, k - tLen - 3);
  em[k - tLen - 1] = 0x00;
  std::memcpy(em + k - tLen, info.prefix, info.length);
  std::memcpy(em + k - h->digestLength, hash, h->digestLength);
  return QVNT_OK;
}

int32_t v15SignCheck(const QvntHashAlgorithm* h, const uint8_t* em, uint32_t k, const uint8_t* hash) {
  const DigestInfo& info = digestInfoOf(h);
  const uint32_t tLen = info.length + h->digestLength;
  if (k < 3 || em[0] != 0x00 || em[1] != 0x01) {
    return QVNT_ERR_INVALID;
  }
  uint32_t i = 2;
  while (i < k && em[i] == 0xff) {
    ++i;
  }
  if (i == k || em[i] != 0x00) {
    return QVNT_ERR_INVALID;
  }
  ++i;
  // What follows the separator must be exactly the digest info and the hash value.
  if (k - i != tLen || std::memcmp(em + i, info.prefix, info.length) != 0 ||
      !QVNT_MemEqualCT(em + i + info.length, hash, h->digestLength)) {
    return QVNT_ERR_VERIFY;
  }
  return QVNT_OK;
}

int32_t pssEncode(const QvntHashAlgorithm* h, uint8_t* em, uint32_t modulusBits, const uint8_t* hash) {
  const uint32_t hLen = h->digestLength;
  const uint32_t emBits = modulusBits - 1;
  const uint32_t emLen = pssLength(modulusBits);
  if (modulusBits < 2 || emLen < hLen + kPssSaltLength + 2) {
    return QVNT_ERR_INVALID;
  }
  const uint32_t dbLen = emLen - hLen - 1;
  uint8_t salt[kPssSaltLength];
  const uint8_t zeros[8] = {};
  uint8_t* db = em;
  uint8_t* hh = em + dbLen;
  int32_t rc;
  if ((rc = QVNT_RandomBytes(salt, sizeof(salt))) != QVNT_OK ||
      (rc = hashOf(h, hh, {{zeros, 8}, {hash, hLen}, {salt, kPssSaltLength}})) != QVNT_OK) {
    return rc;
  }
  std::memset(db, 0, dbLen);
  db[dbLen - kPssSaltLength - 1] = 0x01;
  std::memcpy(db + dbLen - kPssSaltLength, salt, kPssSaltLength);
  QVNT_Wipe(salt, sizeof(salt));
  if ((rc = applyMask(h, db, dbLen, hh, hLen)) != QVNT_OK) {
    return rc;
  }
  db[0] &= static_cast<uint8_t>(0xff >> (8 * emLen - emBits));
  em[emLen - 1] = 0xbc;
  return QVNT_OK;
}

int32_t pssCheck(const QvntHashAlgorithm* h, const uint8_t* em, uint32_t modulusBits, const uint8_t* hash) {
  const uint32_t hLen = h->digestLength;
  const uint32_t emBits = modulusBits - 1;
  const uint32_t emLen = pssLength(modulusBits);
  if (modulusBits < 2 || emLen < hLen + 2 || em[emLen - 1] != 0xbc) {
    return QVNT_ERR_VERIFY;
  }
  const uint32_t dbLen = emLen - hLen - 1;
  const uint8_t topMask = static_cast<uint8_t>(0xff >> (8 * emLen - emBits));
  // Bits above emBits are zero in every block that the encoding makes.
  if ((em[0] & ~topMask) != 0) {
    return QVNT_ERR_VERIFY;
  }
  Buffer db(dbLen);
  if (!db.ok()) {
    return QVNT_ERR_NO_MEMORY;
  }
  std::memcpy(db.get(), em, dbLen);
  const uint8_t* hh = em + dbLen;
  int32_t rc = applyMask(h, db.get(), dbLen, hh, hLen);
  if (rc != QVNT_OK) {
    return rc;
  }
  db.get()[0] &= topMask;
  uint32_t i = 0;
  while (i < dbLen && db.get()[i] == 0) {
    ++i;
  }
  if (i == dbLen || db.get()[i] != 0x01) {
    return QVNT_ERR_VERIFY;
  }
  ++i;
  uint8_t expected[QVNT_MAX_DIGEST_LENGTH];
  const uint8_t zeros[8] = {};
  if ((rc = hashOf(h, expected, {{zeros, 8}, {hash, hLen}, {db.get() + i, dbLen - i}})) != QVNT_OK) {
    return rc;
  }
  return QVNT_MemEqualCT(expected, hh, hLen) ? QVNT_OK : QVNT_ERR_VERIFY;
}

}  // namespace qvnt::pkcs1

namespace {

uint32_t significantBytes(const QVNT_BN* a) { return (QVNT_BN_BitLen(a) + 7) / 8; }

// The message bytes of a big number, for the encoders of the encryption schemes.
int32_t messageOf(const QVNT_BN* in, Buffer& m) {
  if (!m.ok()) {
    return QVNT_ERR_NO_MEMORY;
  }
  return QVNT_BN2OS(in, static_cast<uint32_t>(m.size()), m.get());
}

using EncodeFn = int32_t (*)(const QvntHashAlgorithm*, uint8_t*, uint32_t, const uint8_t*, uint32_t);
using DecodeFn = int32_t (*)(const QvntHashAlgorithm*, uint8_t*, uint32_t*, const uint8_t*, uint32_t);

// The shared frame of the two encryption encodings on big numbers.
int32_t encryptionEncoding(QVNT_BN* out, const QVNT_BN* in, int32_t direction, const QvntHashAlgorithm* h,
                           uint32_t k, EncodeFn encode, DecodeFn decode) {
  if (direction != ID_ENCODE && direction != ID_DECODE) {
    return QVNT_OK;
  }
  if (missing(out) || missing(in)) {
    return QVNT_ERR_NULL;
  }
  Buffer em(k == 0 ? 1 : k);
  if (!em.ok()) {
    return QVNT_ERR_NO_MEMORY;
  }
  int32_t rc;
  if (direction == ID_ENCODE) {
    Buffer m(significantBytes(in));
    rc = messageOf(in, m);
    QVNT_BN_Clear(out);
    if (rc != QVNT_OK || (rc = encode(h, em.get(), k, m.get(), static_cast<uint32_t>(m.size()))) != QVNT_OK) {
      return rc;
    }
    return QVNT_OS2BN(em.get(), k, out);
  }
  Buffer m(k == 0 ? 1 : k);
  uint32_t mLen = 0;
  rc = !m.ok() ? QVNT_ERR_NO_MEMORY : QVNT_BN2OS(in, k, em.get()) != QVNT_OK ? QVNT_ERR_INVALID : QVNT_OK;
  if (rc == QVNT_OK) {
    rc = decode(h, m.get(), &mLen, em.get(), k);
  }
  if (rc == QVNT_OK) {
    rc = QVNT_OS2BN(m.get(), mLen, out);
  }
  if (rc != QVNT_OK) {
    QVNT_BN_Clear(out);
  }
  return rc;
}

using SignatureEncodeFn = int32_t (*)(const QvntHashAlgorithm*, uint8_t*, uint32_t, const uint8_t*);
using SignatureCheckFn = int32_t (*)(const QvntHashAlgorithm*, const uint8_t*, uint32_t, const uint8_t*);

// The shared frame of the two signature encodings on big numbers: size is what the block
// functions take (k, or the modulus's bits), emLen the block's bytes; a representative
// that does not fit the block answers unfit.
int32_t signatureEncoding(QVNT_BN* out, const QVNT_BN* in, const uint8_t* hash, int32_t direction,
                          int32_t hashId, uint32_t size, uint32_t emLen, SignatureEncodeFn encode,
                          SignatureCheckFn check, int32_t unfit) {
  const QvntHashAlgorithm* h = qvnt::pkcs1::acceptedHash(hashId);
  if (h == nullptr) {
    return QVNT_ERR_INVALID;
  }
  if (direction != ID_ENCODE && direction != ID_DECODE) {
    return QVNT_OK;
  }
  if (hash == nullptr || (direction == ID_ENCODE ? missing(out) : missing(in))) {
    return QVNT_ERR_NULL;
  }
  Buffer em(emLen == 0 ? 1 : emLen);
  if (!em.ok()) {
    return QVNT_ERR_NO_MEMORY;
  }
  if (direction == ID_ENCODE) {
    QVNT_BN_Clear(out);
    int32_t rc = encode(h, em.get(), size, hash);
    return rc != QVNT_OK ? rc : QVNT_OS2BN(em.get(), emLen, out);
  }
  if (QVNT_BN2OS(in, emLen, em.get()) != QVNT_OK) {
    return unfit;
  }
  return check(h, em.get(), size, hash);
}

int32_t v15Encode(const QvntHashAlgorithm*, uint8_t* em, uint32_t k, const uint8_t* m, uint32_t mLen) {
  return qvnt::pkcs1::v15EncryptEncode(em, k, m, mLen);
}

int32_t v15Decode(const QvntHashAlgorithm*, uint8_t* m, uint32_t* mLen, const uint8_t* em, uint32_t k) {
  return qvnt::pkcs1::v15EncryptDecode(m, mLen, em, k);
}

}  // namespace

int32_t QVNT_MGF1(int32_t hashId, uint8_t* mask, const uint8_t* seed, uint32_t seedLen, uint32_t maskLen) {
  const QvntHashAlgorithm* h = qvnt::pkcs1::acceptedHash(hashId);
  if (h == nullptr) {
    return QVNT_ERR_INVALID;
  }
  if (maskLen == 0) {
    return QVNT_OK;
  }
  if (mask == nullptr || (seed == nullptr && seedLen != 0)) {
    return QVNT_ERR_NULL;
  }
  return qvnt::pkcs1::mgf1(h, mask, seed, seedLen, maskLen);
}

int32_t QVNT_EME_OAEP(QVNT_BN* out, const QVNT_BN* in, int32_t direction, int32_t hashId, uint32_t k) {
  const QvntHashAlgorithm* h = qvnt::pkcs1::acceptedHash(hashId);
  if (h == nullptr) {
    return QVNT_ERR_INVALID;
  }
  return encryptionEncoding(out, in, direction, h, k, qvnt::pkcs1::oaepEncode, qvnt::pkcs1::oaepDecode);
}

int32_t QVNT_EME_PKCS1_V15(QVNT_BN* out, const QVNT_BN* in, int32_t direction, uint32_t k) {
  return encryptionEncoding(out, in, direction, qvnt::pkcs1::acceptedHash(0), k, v15Encode, v15Decode);
}

int32_t QVNT_EMSA_PKCS1_V15(QVNT_BN* out, const QVNT_BN* in, const uint8_t* hash, int32_t direction,
                            int32_t hashId, uint32_t k) {
  return signatureEncoding(out, in, hash, direction, hashId, k, k, qvnt::pkcs1::v15SignEncode,
                           qvnt::pkcs1::v15SignCheck, QVNT_ERR_INVALID);
}

int32_t QVNT_EMSA_PSS(QVNT_BN* out, const QVNT_BN* in, const uint8_t* hash, uint32_t modulusBits,
                      int32_t direction, int32_t hashId) {
  return signatureEncoding(out, in, hash, direction, hashId, modulusBits, qvnt::pkcs1::pssLength(modulusBits),
                           qvnt::pkcs1::pssEncode, qvnt::pkcs1::pssCheck, QVNT_ERR_VERIFY);
}
