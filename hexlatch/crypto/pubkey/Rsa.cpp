// RSA of a fixed modulus length L per id: key generation and setting, encryption and
// decryption (with and without the Chinese remainder theorem), signing and verification,
// with the PKCS#1 encodings applied on octet strings.
#include <cstring>
#include <initializer_list>
#include <utility>

#include "QvntMemory.h"
#include "bignum/BigNumInternal.h"
#include "core/AlgorithmFamily.h"
#include "pubkey/KeyMaterial.h"
#include "pubkey/Pkcs1Blocks.h"
#include "pubkey/PublicKeySchemes.h"

using qvnt::bn::Temp;
using qvnt::pk::Buffer;

namespace {

struct RsaRecord {
  QVNT_BN n, e, d, p, q, dP, dQ, qInv;
  int32_t crt;             // -1 empty, 0 a key without CRT values, 1 all five CRT values set
  uint32_t modulusLength;  // L, bytes
  uint32_t scheme;         // low half the scheme id, high half the hash id
};

uint32_t numberWords(uint32_t L) { return L / 2 + 1; }

RsaRecord* recordOf(CryptoCoreContainer* c) { return containerState<RsaRecord>(c); }

int32_t schemeOf(const RsaRecord* st) { return static_cast<int32_t>(st->scheme & 0xffff); }

const QvntHashAlgorithm* hashOf(const RsaRecord* st) {
  return qvnt::pkcs1::acceptedHash(static_cast<int32_t>(st->scheme >> 16));
}

uint32_t roundsFor(uint32_t L) { return L < 30 ? 30 : L < 128 ? 15 : L < 256 ? 5 : 3; }

// A modulus must take exactly L bytes: shorter or longer ones would not hold, or not fit,
// the blocks and outputs of L bytes.
bool modulusFits(const RsaRecord* st, const QVNT_BN* n) {
  return (QVNT_BN_BitLen(n) + 7) / 8 == st->modulusLength;
}

int32_t setNumber(QVNT_BN* dst, const uint8_t* bytes, uint32_t len) {
  return bytes != nullptr ? QVNT_OS2BN(bytes, len, dst) : QVNT_OK;
}

// The numbers that one key computation needs, each of the record's capacity.
struct KeyWork {
  explicit KeyWork(uint32_t words) : phi(words), pm1(words), qm1(words), one(1) {}
  bool ok() const { return phi.ok() && pm1.ok() && qm1.ok() && one.ok(); }
  Temp phi, pm1, qm1, one;
};

// phi = (p - 1)(q - 1) and n = p·q of the record's p and q.
int32_t modulusAndPhi(RsaRecord* st, KeyWork& w) {
  qvnt::bn::setWord(w.one, 1);
  int32_t rc;
  if ((rc = QVNT_BN_Mul(&st->n, &st->p, &st->q)) != QVNT_OK ||
      (rc = QVNT_BN_Sub(w.pm1, &st->p, w.one)) != QVNT_OK ||
      (rc = QVNT_BN_Sub(w.qm1, &st->q, w.one)) != QVNT_OK) {
    return rc;
  }
  return QVNT_BN_Mul(w.phi, w.pm1, w.qm1);
}

// Two distinct primes of 4L bits into the record's p and q, and n and phi from them.
int32_t generatePrimes(RsaRecord* st, KeyWork& w) {
  const uint32_t L = st->modulusLength;
  int32_t rc;
  do {
    if ((rc = qvnt::pk::randomPrime(&st->p, 4 * L, roundsFor(L))) != QVNT_OK ||
        (rc = qvnt::pk::randomPrime(&st->q, 4 * L, roundsFor(L))) != QVNT_OK) {
      return rc;
    }
  } while (QVNT_BN_Cmp(&st->p, &st->q) == 0);
  return modulusAndPhi(st, w);
}

// e fits phi: coprime to it and below it; d = e^-1 mod phi. QVNT_ERR_INVALID when it does not.
int32_t privateExponent(RsaRecord* st, KeyWork& w) {
  if (QVNT_BN_Cmp(&st->e, w.phi) >= 0 || QVNT_BN_CheckCoprime(&st->e, w.phi) != QVNT_OK) {
    return QVNT_ERR_INVALID;
  }
  int32_t rc = QVNT_BN_ModInv(&st->d, &st->e, w.phi);
  return rc == QVNT_ERR_NO_INVERSE ? QVNT_ERR_INVALID : rc;
}

// A generated or derived key keeps no CRT values, and no primes.
void finishKey(RsaRecord* st, int32_t scheme) {
  for (QVNT_BN* v : {&st->p, &st->q, &st->dP, &st->dQ, &st->qInv}) {
    QVNT_BN_Clear(v);
  }
  st->scheme = static_cast<uint32_t>(scheme);
  st->crt = 0;
}

int32_t writeKey(const RsaRecord* st, const QVNT_BN* v, uint8_t* out, uint32_t* len) {
  return qvnt::pk::writeFixed(v, st->modulusLength, out, len);
}

int32_t rsaGenerateKeyPair(CryptoCoreContainer* c, int32_t scheme, uint8_t* n, uint32_t* nLen, uint8_t* e,
                           uint32_t* eLen, uint8_t* d, uint32_t* dLen) {
  RsaRecord* st = recordOf(c);
  if (st == nullptr || n == nullptr || e == nullptr || d == nullptr) {
    return QVNT_ERR_NULL;
  }
  const uint32_t L = st->modulusLength;
  KeyWork w(numberWords(L));
  if (!w.ok()) {
    return QVNT_ERR_NO_MEMORY;
  }
  Buffer bytes(L - 1);
  if (!bytes.ok()) {
    return QVNT_ERR_NO_MEMORY;
  }
  int32_t rc = generatePrimes(st, w);
  // A random odd public exponent of 8L - 8 bits, drawn again until it is coprime to phi
  // (being shorter than phi, it is below it).
  while (rc == QVNT_OK) {
    if ((rc = qvnt::pk::randomBytes(bytes.get(), 8 * (L - 1))) != QVNT_OK ||
        (rc = QVNT_OS2BN(bytes.get(), L - 1, &st->e)) != QVNT_OK) {
      break;
    }
    st->e.words[0] |= 1;
    rc = privateExponent(st, w);
    if (rc != QVNT_ERR_INVALID) {
      break;
    }
    rc = QVNT_OK;
  }
  if (rc != QVNT_OK) {
    return rc;
  }
  finishKey(st, scheme);
  if ((rc = writeKey(st, &st->n, n, nLen)) != QVNT_OK || (rc = writeKey(st, &st->e, e, eLen)) != QVNT_OK) {
    return rc;
  }
  return writeKey(st, &st->d, d, dLen);
}

int32_t rsaGenerateKeyPairWithExponent(CryptoCoreContainer* c, int32_t scheme, const uint8_t* e,
                                       uint32_t eLen, uint8_t* n, uint32_t* nLen, uint8_t* d,
                                       uint32_t* dLen) {
  RsaRecord* st = recordOf(c);
  if (st == nullptr || e == nullptr || n == nullptr || d == nullptr) {
    return QVNT_ERR_NULL;
  }
  const uint32_t L = st->modulusLength;
  int32_t rc = QVNT_OS2BN(e, eLen, &st->e);
  if (rc != QVNT_OK) {
    return rc;
  }
  // An even exponent, or 1, fits no modulus, and one close to the modulus's size would
  // rarely fit one: the search for primes would never end.
  if (!qvnt::bn::isOdd(&st->e) || QVNT_BN_BitLen(&st->e) < 2 || QVNT_BN_BitLen(&st->e) > 8 * L - 8) {
    return QVNT_ERR_INVALID;
  }
  KeyWork w(numberWords(L));
  if (!w.ok()) {
    return QVNT_ERR_NO_MEMORY;
  }
  do {
    if ((rc = generatePrimes(st, w)) == QVNT_OK) {
      rc = privateExponent(st, w);
    }
  } while (rc == QVNT_ERR_INVALID);
  if (rc != QVNT_OK) {
    return rc;
  }
  finishKey(st, scheme);
  if ((rc = writeKey(st, &st->n, n, nLen)) != QVNT_OK) {
    return rc;
  }
  return writeKey(st, &st->d, d, dLen);
}

int32_t rsaSetKeyFromPrimes(CryptoCoreContainer* c, int32_t scheme, const uint8_t* e, uint32_t eLen,
                            const uint8_t* p, uint32_t pLen, const uint8_t* q, uint32_t qLen, uint8_t* n,
                            uint32_t* nLen, uint8_t* d, uint32_t* dLen) {
  RsaRecord* st = recordOf(c);
  if (st == nullptr || e == nullptr || p == nullptr || q == nullptr || n == nullptr || d == nullptr) {
    return QVNT_ERR_NULL;
  }
  const uint32_t L = st->modulusLength;
  KeyWork w(numberWords(L));
  if (!w.ok()) {
    return QVNT_ERR_NO_MEMORY;
  }
  int32_t rc;
  if ((rc = QVNT_OS2BN(p, pLen, &st->p)) != QVNT_OK || (rc = QVNT_OS2BN(q, qLen, &st->q)) != QVNT_OK ||
      (rc = QVNT_OS2BN(e, eLen, &st->e)) != QVNT_OK) {
    return rc;
  }
  if (QVNT_BN_MillerRabin(&st->p, roundsFor(L)) != QVNT_OK ||
      QVNT_BN_MillerRabin(&st->q, roundsFor(L)) != QVNT_OK || QVNT_BN_Cmp(&st->p, &st->q) == 0) {
    return QVNT_ERR_INVALID;
  }
  if ((rc = modulusAndPhi(st, w)) != QVNT_OK) {
    return rc == QVNT_ERR_BUFFER_SMALL ? QVNT_ERR_INVALID : rc;
  }
  if (!modulusFits(st, &st->n)) {
    return QVNT_ERR_INVALID;
  }
  if ((rc = privateExponent(st, w)) != QVNT_OK) {
    return rc;
  }
  finishKey(st, scheme);
  if ((rc = writeKey(st, &st->n, n, nLen)) != QVNT_OK) {
    return rc;
  }
  return writeKey(st, &st->d, d, dLen);
}

int32_t rsaSetKey(CryptoCoreContainer* c, int32_t scheme, const uint8_t* n, uint32_t nLen, const uint8_t* e,
                  uint32_t eLen, const uint8_t* d, uint32_t dLen) {
  RsaRecord* st = recordOf(c);
  if (st == nullptr || n == nullptr) {
    return QVNT_ERR_NULL;
  }
  const uint32_t words = numberWords(st->modulusLength);
  // Every value is checked before any is taken, so that a refused key leaves the record
  // as it was.
  if (!qvnt::pk::fitsWords(n, nLen, words) || !qvnt::pk::fitsWords(e, eLen, words) ||
      !qvnt::pk::fitsWords(d, dLen, words)) {
    return QVNT_ERR_BUFFER_SMALL;
  }
  Temp modulus(words);
  if (!modulus.ok()) {
    return QVNT_ERR_NO_MEMORY;
  }
  QVNT_OS2BN(n, nLen, modulus);
  if (!modulusFits(st, modulus)) {
    return QVNT_ERR_INVALID;
  }
  setNumber(&st->e, e, eLen);
  setNumber(&st->d, d, dLen);
  QVNT_BN_Copy(&st->n, modulus);
  st->scheme = static_cast<uint32_t>(scheme);
  st->crt = 0;
  return QVNT_OK;
}

int32_t rsaSetKeyCRT(CryptoCoreContainer* c, int32_t scheme, const uint8_t* n, uint32_t nLen,
                     const uint8_t* e, uint32_t eLen, const uint8_t* d, uint32_t dLen, const uint8_t* p,
                     uint32_t pLen, const uint8_t* q, uint32_t qLen, const uint8_t* dP, uint32_t dPLen,
                     const uint8_t* dQ, uint32_t dQLen, const uint8_t* qInv, uint32_t qInvLen) {
  RsaRecord* st = recordOf(c);
  if (st == nullptr) {
    return QVNT_ERR_NULL;
  }
  const bool allCrt = p != nullptr && q != nullptr && dP != nullptr && dQ != nullptr && qInv != nullptr;
  if (n == nullptr && !allCrt) {
    return QVNT_ERR_NULL;
  }
  const uint32_t words = numberWords(st->modulusLength);
  const std::pair<const uint8_t*, uint32_t> given[] = {{n, nLen}, {e, eLen},   {d, dLen},   {p, pLen},
                                                       {q, qLen}, {dP, dPLen}, {dQ, dQLen}, {qInv, qInvLen}};
  for (const auto& [bytes, len] : given) {
    if (!qvnt::pk::fitsWords(bytes, len, words)) {
      return QVNT_ERR_BUFFER_SMALL;
    }
  }
  Temp modulus(words), tp(words), tq(words);
  if (!modulus.ok() || !tp.ok() || !tq.ok()) {
    return QVNT_ERR_NO_MEMORY;
  }
  // Without n the primes give it, so that the public operations work on the same key.
  setNumber(tp, p, pLen);
  setNumber(tq, q, qLen);
  int32_t rc = n != nullptr ? QVNT_OS2BN(n, nLen, modulus) : QVNT_BN_Mul(modulus, tp, tq);
  if (rc != QVNT_OK) {
    return rc == QVNT_ERR_BUFFER_SMALL ? QVNT_ERR_INVALID : rc;
  }
  if (!modulusFits(st, modulus)) {
    return QVNT_ERR_INVALID;
  }
  setNumber(&st->p, p, pLen);
  setNumber(&st->q, q, qLen);
  setNumber(&st->dP, dP, dPLen);
  setNumber(&st->dQ, dQ, dQLen);
  setNumber(&st->qInv, qInv, qInvLen);
  setNumber(&st->e, e, eLen);
  setNumber(&st->d, d, dLen);
  QVNT_BN_Copy(&st->n, modulus);
  st->scheme = static_cast<uint32_t>(scheme);
  st->crt = allCrt ? 1 : 0;
  return QVNT_OK;
}

// The representative of an input that the scheme uses unchanged: QVNT_ERR_TOO_LONG unless
// it lies below n, where the value would not survive the exponentiation.
int32_t rawRepresentative(const RsaRecord* st, QVNT_BN* m, const uint8_t* in, uint32_t inLen) {
  int32_t rc = QVNT_OS2BN(in, inLen, m);
  if (rc == QVNT_OK && QVNT_BN_Cmp(m, &st->n) >= 0) {
    rc = QVNT_ERR_TOO_LONG;
  }
  return rc;
}

// c = m^d mod n (secret d, the constant-time form) or m^e mod n (public e), written as L
// bytes.
int32_t exponentiate(const RsaRecord* st, QVNT_BN* work, const QVNT_BN* m, bool withPrivate, uint8_t* out,
                     uint32_t* outLen) {
  int32_t rc = withPrivate ? QVNT_BN_ModExp2(work, m, &st->d, &st->n)
                           : QVNT_BN_ModExp2Vartime(work, m, &st->e, &st->n);
  return rc != QVNT_OK ? rc : writeKey(st, work, out, outLen);
}

// The message of a decrypted block m (below n) by the record's scheme, written out.
int32_t decodeMessage(const RsaRecord* st, const QVNT_BN* m, uint8_t* out, uint32_t* outLen) {
  const uint32_t L = st->modulusLength;
  if (schemeOf(st) == PAD_NONE) {
    return writeKey(st, m, out, outLen);
  }
  Buffer em(L), msg(L);
  if (!em.ok() || !msg.ok()) {
    return QVNT_ERR_NO_MEMORY;
  }
  QVNT_BN2OS(m, L, em.get());
  uint32_t len = 0;
  int32_t rc = schemeOf(st) == ID_RSAES_PKCS15
                   ? qvnt::pkcs1::v15EncryptDecode(msg.get(), &len, em.get(), L)
                   : qvnt::pkcs1::oaepDecode(hashOf(st), msg.get(), &len, em.get(), L);
  if (rc != QVNT_OK) {
    return rc;
  }
  std::memcpy(out, msg.get(), len);
  if (outLen != nullptr) {
    *outLen = len;
  }
  return QVNT_OK;
}

// Checks common to both decryptions: arguments, scheme and the ciphertext c, read into c.
int32_t ciphertextOf(const RsaRecord* st, const uint8_t* in, uint32_t inLen, QVNT_BN* c) {
  if (inLen > st->modulusLength) {
    return QVNT_ERR_TOO_LONG;
  }
  int32_t scheme = schemeOf(st);
  if (scheme != ID_RSAES_PKCS15 && scheme != PAD_NONE &&
      !(scheme == ID_RSAES_OAEP && hashOf(st) != nullptr)) {
    return QVNT_ERR_INVALID;
  }
  int32_t rc = QVNT_OS2BN(in, inLen, c);
  // A ciphertext at or above n is no ciphertext of this key.
  if (rc == QVNT_OK && (qvnt::bn::isZero(&st->n) || QVNT_BN_Cmp(c, &st->n) >= 0)) {
    rc = QVNT_ERR_INVALID;
  }
  return rc;
}

int32_t rsaPrivateDecrypt(CryptoCoreContainer* c, const uint8_t* in, uint32_t inLen, uint8_t* out,
                          uint32_t* outLen) {
  RsaRecord* st = recordOf(c);
  if (st == nullptr || in == nullptr || out == nullptr) {
    return QVNT_ERR_NULL;
  }
  Temp ct(numberWords(st->modulusLength)), m(numberWords(st->modulusLength));
  if (!ct.ok() || !m.ok()) {
    return QVNT_ERR_NO_MEMORY;
  }
  int32_t rc;
  if ((rc = ciphertextOf(st, in, inLen, ct)) != QVNT_OK ||
      (rc = QVNT_BN_ModExp2(m, ct, &st->d, &st->n)) != QVNT_OK) {
    return rc;
  }
  return decodeMessage(st, m, out, outLen);
}

int32_t rsaPrivateDecryptCRT(CryptoCoreContainer* c, const uint8_t* in, uint32_t inLen, uint8_t* out,
                             uint32_t* outLen) {
  RsaRecord* st = recordOf(c);
  if (st == nullptr || in == nullptr || out == nullptr) {
    return QVNT_ERR_NULL;
  }
  if (st->crt != 1) {
    return QVNT_ERR_INVALID;
  }
  const uint32_t words = numberWords(st->modulusLength);
  Temp ct(words), m1(words), m2(words), h(words);
  if (!ct.ok() || !m1.ok() || !m2.ok() || !h.ok()) {
    return QVNT_ERR_NO_MEMORY;
  }
  int32_t rc = ciphertextOf(st, in, inLen, ct);
  if (rc != QVNT_OK) {
    return rc;
  }
  // m1 = c^dP mod p, m2 = c^dQ mod q, m = m2 + q·(qInv·(m1 - m2) mod p).
  if (QVNT_BN_ModExp2(m1, ct, &st->dP, &st->p) != QVNT_OK ||
      QVNT_BN_ModExp2(m2, ct, &st->dQ, &st->q) != QVNT_OK || QVNT_BN_ModSub(h, m1, m2, &st->p) != QVNT_OK ||
      QVNT_BN_ModMul(h, h, &st->qInv, &st->p) != QVNT_OK || QVNT_BN_Mul(m1, h, &st->q) != QVNT_OK ||
      QVNT_BN_Add(m1, m1, m2) != QVNT_OK || QVNT_BN_Cmp(m1, &st->n) >= 0) {
    return QVNT_ERR_INVALID;
  }
  return decodeMessage(st, m1, out, outLen);
}

// The digest given to a signature scheme must be its hash's length.
const QvntHashAlgorithm* signatureHash(const RsaRecord* st, uint32_t len) {
  const QvntHashAlgorithm* h = hashOf(st);
  return h != nullptr && h->digestLength == len ? h : nullptr;
}

// The representative m of an input for encryption by the record's scheme; em holds L bytes.
int32_t encryptionRepresentative(const RsaRecord* st, const uint8_t* in, uint32_t inLen, uint8_t* em,
                                 QVNT_BN* m) {
  const uint32_t L = st->modulusLength;
  int32_t rc;
  switch (schemeOf(st)) {
    case ID_RSAES_PKCS15:
      rc = qvnt::pkcs1::v15EncryptEncode(em, L, in, inLen);
      break;
    case ID_RSAES_OAEP:
      rc = hashOf(st) == nullptr ? QVNT_ERR_INVALID : qvnt::pkcs1::oaepEncode(hashOf(st), em, L, in, inLen);
      break;
    case PAD_NONE:
      return rawRepresentative(st, m, in, inLen);
    default:
      return QVNT_ERR_INVALID;
  }
  return rc != QVNT_OK ? rc : QVNT_OS2BN(em, L, m);
}

// The representative m of a digest for signing by the record's scheme.
int32_t signatureRepresentative(const RsaRecord* st, const uint8_t* in, uint32_t inLen, uint8_t* em,
                                QVNT_BN* m) {
  const uint32_t L = st->modulusLength;
  const QvntHashAlgorithm* h = signatureHash(st, inLen);
  const uint32_t bits = QVNT_BN_BitLen(&st->n);
  int32_t rc;
  switch (schemeOf(st)) {
    case ID_RSASSA_PKCS15:
      rc = h == nullptr ? QVNT_ERR_INVALID : qvnt::pkcs1::v15SignEncode(h, em, L, in);
      return rc != QVNT_OK ? rc : QVNT_OS2BN(em, L, m);
    case ID_RSASSA_PSS:
      rc = h == nullptr ? QVNT_ERR_INVALID : qvnt::pkcs1::pssEncode(h, em, bits, in);
      return rc != QVNT_OK ? rc : QVNT_OS2BN(em, qvnt::pkcs1::pssLength(bits), m);
    case PAD_NONE:
      return rawRepresentative(st, m, in, inLen);
    default:
      return QVNT_ERR_INVALID;
  }
}

using Representative = int32_t (*)(const RsaRecord*, const uint8_t*, uint32_t, uint8_t*, QVNT_BN*);

// Encryption and signing: the input's representative by the scheme, then m^exponent mod n
// written as L bytes.
int32_t encodeAndExponentiate(CryptoCoreContainer* c, const uint8_t* in, uint32_t inLen, uint8_t* out,
                              uint32_t* outLen, Representative represent, bool withPrivate) {
  RsaRecord* st = recordOf(c);
  if (st == nullptr || in == nullptr || out == nullptr) {
    return QVNT_ERR_NULL;
  }
  const uint32_t L = st->modulusLength;
  if (inLen > L) {
    return QVNT_ERR_TOO_LONG;
  }
  if (qvnt::bn::isZero(&st->n)) {
    return QVNT_ERR_INVALID;
  }
  Buffer em(L);
  Temp m(numberWords(L)), r(numberWords(L));
  if (!em.ok() || !m.ok() || !r.ok()) {
    return QVNT_ERR_NO_MEMORY;
  }
  int32_t rc = represent(st, in, inLen, em.get(), m);
  return rc != QVNT_OK ? rc : exponentiate(st, r, m, withPrivate, out, outLen);
}

int32_t rsaPublicEncrypt(CryptoCoreContainer* c, const uint8_t* in, uint32_t inLen, uint8_t* out,
                         uint32_t* outLen) {
  return encodeAndExponentiate(c, in, inLen, out, outLen, encryptionRepresentative, false);
}

int32_t rsaSign(CryptoCoreContainer* c, const uint8_t* in, uint32_t inLen, uint8_t* sig, uint32_t* sigLen) {
  return encodeAndExponentiate(c, in, inLen, sig, sigLen, signatureRepresentative, true);
}

int32_t rsaVerify(CryptoCoreContainer* c, const uint8_t* in, uint32_t inLen, const uint8_t* sig,
                  uint32_t sigLen, int32_t* result) {
  RsaRecord* st = recordOf(c);
  if (st == nullptr || in == nullptr || sig == nullptr || result == nullptr) {
    return QVNT_ERR_NULL;
  }
  *result = QVNT_ERR_VERIFY;
  const int32_t scheme = schemeOf(st);
  if (scheme != ID_RSASSA_PKCS15 && scheme != ID_RSASSA_PSS && scheme != PAD_NONE) {
    return QVNT_ERR_INVALID;
  }
  const QvntHashAlgorithm* h = signatureHash(st, inLen);
  if (scheme != PAD_NONE && h == nullptr) {
    return QVNT_ERR_INVALID;
  }
  const uint32_t L = st->modulusLength;
  if (sigLen > L) {
    return QVNT_ERR_TOO_LONG;
  }
  if (qvnt::bn::isZero(&st->n)) {
    return QVNT_ERR_INVALID;
  }
  Buffer em(L);
  Temp s(numberWords(L)), m(numberWords(L)), given(numberWords(L));
  if (!em.ok() || !s.ok() || !m.ok() || !given.ok()) {
    return QVNT_ERR_NO_MEMORY;
  }
  int32_t rc = QVNT_OS2BN(sig, sigLen, s);
  // A representative at or above n is no signature (s + n would verify as s otherwise).
  if (rc != QVNT_OK || QVNT_BN_Cmp(s, &st->n) >= 0) {
    return rc;
  }
  if ((rc = QVNT_BN_ModExp2Vartime(m, s, &st->e, &st->n)) != QVNT_OK) {
    return rc;
  }
  const uint32_t bits = QVNT_BN_BitLen(&st->n);
  switch (scheme) {
    case ID_RSASSA_PKCS15:
      QVNT_BN2OS(m, L, em.get());
      *result = qvnt::pkcs1::v15SignCheck(h, em.get(), L, in);
      break;
    case ID_RSASSA_PSS:
      *result = QVNT_BN2OS(m, qvnt::pkcs1::pssLength(bits), em.get()) != QVNT_OK
                    ? QVNT_ERR_VERIFY
                    : qvnt::pkcs1::pssCheck(h, em.get(), bits, in);
      break;
    default:
      if ((rc = QVNT_OS2BN(in, inLen, given)) != QVNT_OK) {
        return rc == QVNT_ERR_BUFFER_SMALL ? QVNT_OK : rc;
      }
      *result = QVNT_BN_Cmp(given, m) == 0 ? QVNT_OK : QVNT_ERR_VERIFY;
      break;
  }
  return QVNT_OK;
}

}  // namespace

uint32_t rsaModulusLength(int32_t id) {
  switch (id) {
    case ID_RSA512:
      return 64;
    case ID_RSA:
    case ID_RSA1024:
      return 128;
    case ID_RSA2048:
      return 256;
    case ID_RSA3072:
      return 384;
    default:
      return 0;
  }
}

size_t rsaStateSize(int32_t id) {
  return sizeof(RsaRecord) + 8 * size_t{numberWords(rsaModulusLength(id))} * sizeof(uint32_t);
}

void* newRsaState(int32_t id) {
  const uint32_t L = rsaModulusLength(id);
  auto* block = static_cast<uint8_t*>(QVNT_Malloc(rsaStateSize(id)));
  if (block == nullptr) {
    return nullptr;
  }
  auto* st = reinterpret_cast<RsaRecord*>(block);
  auto* words = reinterpret_cast<uint32_t*>(block + sizeof(RsaRecord));
  qvnt::pk::layOut({&st->n, &st->e, &st->d, &st->p, &st->q, &st->dP, &st->dQ, &st->qInv}, words,
                   numberWords(L));
  st->crt = -1;
  st->modulusLength = L;
  return st;
}

void fillRsaSlots(CryptoCoreContainer* c) {
  c->publicEncrypt = rsaPublicEncrypt;
  c->privateDecrypt = rsaPrivateDecrypt;
  c->privateDecryptCRT = rsaPrivateDecryptCRT;
  c->sign = rsaSign;
  c->verify = rsaVerify;
  c->rsaGenerateKeyPair = rsaGenerateKeyPair;
  c->rsaGenerateKeyPairWithExponent = rsaGenerateKeyPairWithExponent;
  c->rsaSetKeyFromPrimes = rsaSetKeyFromPrimes;
  c->rsaSetKey = rsaSetKey;
  c->rsaSetKeyCRT = rsaSetKeyCRT;
}
