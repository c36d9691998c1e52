// ECDSA and ECDH over a prime curve that the caller supplies: the curve and base point, key
// pairs, signatures r || s and shared secrets, each value B = bits / 8 bytes long.
#include <cstring>
#include <initializer_list>

#include "QvntMemory.h"
#include "bignum/BigNumInternal.h"
#include "core/AlgorithmFamily.h"
#include "pubkey/EcPoint.h"
#include "pubkey/KeyMaterial.h"
#include "pubkey/PublicKeySchemes.h"

using qvnt::bn::Temp;

namespace {

constexpr uint32_t kWords = 19;

struct PointRecord {
  int32_t infinity;
  QVNT_BN x, y, z, z2, z3;
};

struct EcRecord {
  uint32_t bits;  // low 16 bits of the size given with the curve
  QVNT_BN p, a, b, n;
  PointRecord g;
  QVNT_BN d;
  PointRecord q;
  uint32_t words[15][kWords];
};

EcRecord* recordOf(CryptoCoreContainer* c) { return containerState<EcRecord>(c); }

uint32_t valueBytes(const EcRecord* st) { return st->bits / 8; }

qvnt::ec::Curve curveOf(const EcRecord* st) { return {&st->p, &st->a, &st->b}; }

bool curveSet(const EcRecord* st) { return !qvnt::bn::isZero(&st->p); }

uint32_t byteLength(const QVNT_BN* a) { return (QVNT_BN_BitLen(a) + 7) / 8; }

void clearPoint(PointRecord& pt) {
  for (QVNT_BN* v : {&pt.x, &pt.y, &pt.z, &pt.z2, &pt.z3}) {
    QVNT_BN_Clear(v);
  }
  pt.infinity = 1;
}

// The record's public point, when there is one that lies on the curve.
bool usablePublicPoint(const EcRecord* st) {
  return st->q.infinity == 0 && qvnt::ec::onCurve(curveOf(st), &st->q.x, &st->q.y);
}

int32_t ecSetCurve(CryptoCoreContainer* c, uint32_t bits, const uint8_t* p, uint32_t pLen, const uint8_t* a,
                   uint32_t aLen, const uint8_t* b, uint32_t bLen, const uint8_t* gx, uint32_t gxLen,
                   const uint8_t* gy, uint32_t gyLen, const uint8_t* n, uint32_t nLen) {
  EcRecord* st = recordOf(c);
  if (st == nullptr || p == nullptr || a == nullptr || b == nullptr || gx == nullptr || gy == nullptr ||
      n == nullptr) {
    return QVNT_ERR_NULL;
  }
  Temp tp(kWords), ta(kWords), tb(kWords), tx(kWords), ty(kWords), tn(kWords);
  if (!tp.ok() || !ta.ok() || !tb.ok() || !tx.ok() || !ty.ok() || !tn.ok()) {
    return QVNT_ERR_NO_MEMORY;
  }
  int32_t rc;
  if ((rc = QVNT_OS2BN(p, pLen, tp)) != QVNT_OK || (rc = QVNT_OS2BN(a, aLen, ta)) != QVNT_OK ||
      (rc = QVNT_OS2BN(b, bLen, tb)) != QVNT_OK || (rc = QVNT_OS2BN(gx, gxLen, tx)) != QVNT_OK ||
      (rc = QVNT_OS2BN(gy, gyLen, ty)) != QVNT_OK || (rc = QVNT_OS2BN(n, nLen, tn)) != QVNT_OK) {
    return rc;
  }
  // An odd prime field of at most 288 bits, whose elements and group order the value size
  // can hold.
  const uint32_t bytes = (bits & 0xffff) / 8;
  const uint32_t pBits = QVNT_BN_BitLen(tp);
  if (!qvnt::bn::isOdd(tp) || pBits < 3 || pBits > 32 * qvnt::ec::kMaxFieldWords || byteLength(tp) > bytes ||
      byteLength(tn) > bytes || QVNT_BN_BitLen(tn) < 2) {
    return QVNT_ERR_INVALID;
  }
  for (const QVNT_BN* v : {ta.get(), tb.get(), tx.get(), ty.get()}) {
    if (QVNT_BN_Cmp(v, tp) >= 0) {
      return QVNT_ERR_INVALID;
    }
  }
  st->bits = bits & 0xffff;
  QVNT_BN_Copy(&st->p, tp);
  QVNT_BN_Copy(&st->a, ta);
  QVNT_BN_Copy(&st->b, tb);
  QVNT_BN_Copy(&st->n, tn);
  clearPoint(st->g);
  QVNT_BN_Copy(&st->g.x, tx);
  QVNT_BN_Copy(&st->g.y, ty);
  st->g.infinity = 0;
  // Keys of an earlier curve mean nothing on this one.
  QVNT_BN_Clear(&st->d);
  clearPoint(st->q);
  return QVNT_OK;
}

int32_t writeValue(const EcRecord* st, const QVNT_BN* v, uint8_t* out, uint32_t* len) {
  return qvnt::pk::writeFixed(v, valueBytes(st), out, len);
}

int32_t ecGenerateKeyPair(CryptoCoreContainer* c, uint8_t* d, uint32_t* dLen, uint8_t* qx, uint32_t* qxLen,
                          uint8_t* qy, uint32_t* qyLen) {
  EcRecord* st = recordOf(c);
  if (st == nullptr || d == nullptr || qx == nullptr || qy == nullptr) {
    return QVNT_ERR_NULL;
  }
  if (!curveSet(st)) {
    return QVNT_ERR_INVALID;
  }
  int32_t rc;
  if ((rc = qvnt::pk::randomBelow(&st->d, &st->n, 1)) != QVNT_OK ||
      (rc = qvnt::ec::multiply(curveOf(st), &st->q.x, &st->q.y, &st->d, &st->g.x, &st->g.y)) != QVNT_OK) {
    QVNT_BN_Clear(&st->d);
    clearPoint(st->q);
    return rc;
  }
  st->q.infinity = 0;
  if ((rc = writeValue(st, &st->d, d, dLen)) != QVNT_OK ||
      (rc = writeValue(st, &st->q.x, qx, qxLen)) != QVNT_OK) {
    return rc;
  }
  return writeValue(st, &st->q.y, qy, qyLen);
}

int32_t ecSetKeyPair(CryptoCoreContainer* c, const uint8_t* d, uint32_t dLen, const uint8_t* qx,
                     uint32_t qxLen, const uint8_t* qy, uint32_t qyLen) {
  EcRecord* st = recordOf(c);
  if (st == nullptr) {
    return QVNT_ERR_NULL;
  }
  if (!qvnt::pk::fitsWords(d, dLen, kWords)) {
    return QVNT_ERR_BUFFER_SMALL;
  }
  int32_t rc;
  if (qx != nullptr && qy != nullptr) {
    Temp x(kWords), y(kWords);
    if (!x.ok() || !y.ok()) {
      return QVNT_ERR_NO_MEMORY;
    }
    if ((rc = QVNT_OS2BN(qx, qxLen, x)) != QVNT_OK || (rc = QVNT_OS2BN(qy, qyLen, y)) != QVNT_OK) {
      return rc;
    }
    // A public point is used only once it is known to lie on the curve.
    if (!qvnt::ec::onCurve(curveOf(st), x, y)) {
      return QVNT_ERR_INVALID;
    }
    clearPoint(st->q);
    QVNT_BN_Copy(&st->q.x, x);
    QVNT_BN_Copy(&st->q.y, y);
    st->q.infinity = 0;
  }
  return d != nullptr ? QVNT_OS2BN(d, dLen, &st->d) : QVNT_OK;
}

// e: the leftmost bits of the digest, as many as n has.
int32_t digestNumber(const EcRecord* st, QVNT_BN* e, const uint8_t* digest, uint32_t len) {
  const uint32_t nBits = QVNT_BN_BitLen(&st->n);
  if (8 * len > nBits) {
    uint32_t keep = (nBits + 7) / 8;
    int32_t rc = QVNT_OS2BN(digest, keep, e);
    return rc != QVNT_OK ? rc : QVNT_BN_SHR(e, e, 8 * keep - nBits);
  }
  return QVNT_OS2BN(digest, len, e);
}

int32_t ecdsaSign(CryptoCoreContainer* c, const uint8_t* digest, uint32_t len, uint8_t* signature,
                  uint32_t* signatureLen) {
  EcRecord* st = recordOf(c);
  if (st == nullptr || digest == nullptr || signature == nullptr) {
    return QVNT_ERR_NULL;
  }
  if (!curveSet(st)) {
    return QVNT_ERR_INVALID;
  }
  Temp e(kWords), k(kWords), rx(kWords), ry(kWords), r(kWords), s(kWords), w(kWords);
  if (!e.ok() || !k.ok() || !rx.ok() || !ry.ok() || !r.ok() || !s.ok() || !w.ok()) {
    return QVNT_ERR_NO_MEMORY;
  }
  int32_t rc = digestNumber(st, e, digest, len);
  while (rc == QVNT_OK) {
    if ((rc = qvnt::pk::randomBelow(k, &st->n, 1)) != QVNT_OK ||
        (rc = qvnt::ec::multiply(curveOf(st), rx, ry, k, &st->g.x, &st->g.y)) != QVNT_OK ||
        (rc = QVNT_BN_ModRed(r, rx, &st->n)) != QVNT_OK) {
      break;
    }
    if (qvnt::bn::isZero(r)) {
      continue;
    }
    if ((rc = QVNT_BN_ModInv(w, k, &st->n)) != QVNT_OK ||
        (rc = QVNT_BN_ModMul(s, &st->d, r, &st->n)) != QVNT_OK ||
        (rc = QVNT_BN_ModAdd(s, s, e, &st->n)) != QVNT_OK ||
        (rc = QVNT_BN_ModMul(s, s, w, &st->n)) != QVNT_OK) {
      break;
    }
    if (!qvnt::bn::isZero(s)) {
      break;
    }
  }
  const uint32_t bytes = valueBytes(st);
  if (rc == QVNT_OK && (rc = QVNT_BN2OS(r, bytes, signature)) == QVNT_OK &&
      (rc = QVNT_BN2OS(s, bytes, signature + bytes)) == QVNT_OK && signatureLen != nullptr) {
    *signatureLen = 2 * bytes;
  }
  return rc;
}

// The check itself: 0 or QVNT_ERR_VERIFY, or the error that kept it from running.
int32_t ecdsaCheck(const EcRecord* st, const uint8_t* digest, uint32_t len, const uint8_t* signature,
                   uint32_t signatureLen) {
  const uint32_t bytes = valueBytes(st);
  if (!curveSet(st) || signatureLen != 2 * bytes) {
    return QVNT_ERR_INVALID;
  }
  Temp r(kWords), s(kWords), e(kWords), w(kWords), u1(kWords), u2(kWords), x(kWords), y(kWords);
  if (!r.ok() || !s.ok() || !e.ok() || !w.ok() || !u1.ok() || !u2.ok() || !x.ok() || !y.ok()) {
    return QVNT_ERR_NO_MEMORY;
  }
  int32_t rc;
  if ((rc = QVNT_OS2BN(signature, bytes, r)) != QVNT_OK ||
      (rc = QVNT_OS2BN(signature + bytes, bytes, s)) != QVNT_OK) {
    return rc == QVNT_ERR_BUFFER_SMALL ? QVNT_ERR_INVALID : rc;
  }
  for (const QVNT_BN* v : {r.get(), s.get()}) {
    if (qvnt::bn::isZero(v) || QVNT_BN_Cmp(v, &st->n) >= 0) {
      return QVNT_ERR_INVALID;
    }
  }
  if (!usablePublicPoint(st)) {
    return QVNT_ERR_INVALID;
  }
  if ((rc = digestNumber(st, e, digest, len)) != QVNT_OK || (rc = QVNT_BN_ModInv(w, s, &st->n)) != QVNT_OK ||
      (rc = QVNT_BN_ModMul(u1, e, w, &st->n)) != QVNT_OK ||
      (rc = QVNT_BN_ModMul(u2, r, w, &st->n)) != QVNT_OK ||
      (rc = qvnt::ec::multiplyTwo(curveOf(st), x, y, u1, &st->g.x, &st->g.y, u2, &st->q.x, &st->q.y)) !=
          QVNT_OK ||
      (rc = QVNT_BN_ModRed(x, x, &st->n)) != QVNT_OK) {
    return rc;
  }
  return QVNT_BN_Cmp(x, r) == 0 ? QVNT_OK : QVNT_ERR_VERIFY;
}

int32_t ecdsaVerify(CryptoCoreContainer* c, const uint8_t* digest, uint32_t len, const uint8_t* signature,
                    uint32_t signatureLen, int32_t* result) {
  EcRecord* st = recordOf(c);
  if (st == nullptr || digest == nullptr || signature == nullptr || result == nullptr) {
    return QVNT_ERR_NULL;
  }
  int32_t rc = ecdsaCheck(st, digest, len, signature, signatureLen);
  *result = rc == QVNT_OK ? QVNT_OK : QVNT_ERR_VERIFY;
  return rc;
}

int32_t ecdhGenerateKeyPair(CryptoCoreContainer* c, uint8_t* privateValue, uint8_t* publicPoint) {
  EcRecord* st = recordOf(c);
  if (st == nullptr || privateValue == nullptr || publicPoint == nullptr) {
    return QVNT_ERR_NULL;
  }
  if (!curveSet(st)) {
    return QVNT_ERR_INVALID;
  }
  Temp k(kWords), x(kWords), y(kWords);
  if (!k.ok() || !x.ok() || !y.ok()) {
    return QVNT_ERR_NO_MEMORY;
  }
  const uint32_t bytes = valueBytes(st);
  int32_t rc;
  if ((rc = qvnt::pk::randomBelow(k, &st->n, 1)) != QVNT_OK ||
      (rc = qvnt::ec::multiply(curveOf(st), x, y, k, &st->g.x, &st->g.y)) != QVNT_OK ||
      (rc = QVNT_BN2OS(k, bytes, privateValue)) != QVNT_OK ||
      (rc = QVNT_BN2OS(x, bytes, publicPoint)) != QVNT_OK) {
    return rc;
  }
  return QVNT_BN2OS(y, bytes, publicPoint + bytes);
}

int32_t ecdhComputeSecret(CryptoCoreContainer* c, const uint8_t* privateValue, const uint8_t* peerPoint,
                          uint8_t* secret) {
  EcRecord* st = recordOf(c);
  if (st == nullptr || privateValue == nullptr || peerPoint == nullptr || secret == nullptr) {
    return QVNT_ERR_NULL;
  }
  if (!curveSet(st)) {
    return QVNT_ERR_INVALID;
  }
  Temp k(kWords), px(kWords), py(kWords), x(kWords), y(kWords);
  if (!k.ok() || !px.ok() || !py.ok() || !x.ok() || !y.ok()) {
    return QVNT_ERR_NO_MEMORY;
  }
  const uint32_t bytes = valueBytes(st);
  int32_t rc;
  if ((rc = QVNT_OS2BN(privateValue, bytes, k)) != QVNT_OK ||
      (rc = QVNT_OS2BN(peerPoint, bytes, px)) != QVNT_OK ||
      (rc = QVNT_OS2BN(peerPoint + bytes, bytes, py)) != QVNT_OK) {
    return rc;
  }
  // A point off the curve would put the product on another curve, of the sender's choice,
  // where the private scalar can be read off piece by piece.
  if (!qvnt::ec::onCurve(curveOf(st), px, py)) {
    return QVNT_ERR_INVALID;
  }
  if ((rc = qvnt::ec::multiply(curveOf(st), x, y, k, px, py)) != QVNT_OK) {
    return rc;
  }
  return QVNT_BN2OS(x, bytes, secret);
}

}  // namespace

size_t ecStateSize() { return sizeof(EcRecord); }

void* newEcState() {
  auto* st = static_cast<EcRecord*>(QVNT_Malloc(sizeof(EcRecord)));
  if (st == nullptr) {
    return nullptr;
  }
  qvnt::pk::layOut({&st->p, &st->a, &st->b, &st->n, &st->g.x, &st->g.y, &st->g.z, &st->g.z2, &st->g.z3,
                    &st->d, &st->q.x, &st->q.y, &st->q.z, &st->q.z2, &st->q.z3},
                   st->words[0], kWords);
  st->g.infinity = 1;
  st->q.infinity = 1;
  return st;
}

void fillEcSlots(CryptoCoreContainer* c) {
  c->ecSetCurve = ecSetCurve;
  c->ecGenerateKeyPair = ecGenerateKeyPair;
  c->ecSetKeyPair = ecSetKeyPair;
  if (c->id == ID_ECDSA) {
    c->sign = ecdsaSign;
    c->verify = ecdsaVerify;
  } else {
    c->ecdhGenerateKeyPair = ecdhGenerateKeyPair;
    c->ecdhComputeSecret = ecdhComputeSecret;
  }
}
