// AES-128 CMAC (NIST SP 800-38B, RFC 4493), 16-byte tag. The last block of a message stays
// pending until finish, because only then is it known which subkey it takes. A finish uses
// up the message: update and finish answer QVNT_ERR_NULL until the next initialise, as they
// do before the first one, instead of tagging a chaining value that belongs to no message.
#include <cstring>

#include "QvntMemory.h"
#include "cipher/Aes.h"
#include "cipher/CipherModes.h"
#include "core/AlgorithmFamily.h"
#include "core/Bits.h"
#include "mac/MacSlots.h"

namespace {

constexpr int kRounds = 10;

struct CmacState {
  uint8_t x[16];        // chaining value
  uint8_t pending[16];  // last block seen, 0..16 bytes of it filled
  uint32_t count;
  uint8_t k1[16];
  uint8_t k2[16];
  uint32_t roundKeys[4 * (kRounds + 1)];
  uint32_t keyed;  // initialised for a message that has not been finished
};

// The 128-bit string shifted left by one, with Rb folded in when a one bit falls out.
void doubleSubkey(uint8_t* out, const uint8_t* in) {
  uint8_t carry = in[0] >> 7;
  for (int i = 0; i < 15; ++i) {
    out[i] = static_cast<uint8_t>((in[i] << 1) | (in[i + 1] >> 7));
  }
  out[15] = static_cast<uint8_t>((in[15] << 1) ^ (carry ? 0x87 : 0));
}

// One CBC step with x as the chaining block: x = E(x XOR block).
void chain(CmacState* st, const uint8_t* block) {
  uint8_t out[16];
  QVNT_CBC_Enc(ID_AES128, out, block, st->roundKeys, st->x);
}

int32_t cmacInit(CryptoCoreContainer* c, const uint8_t* key, uint32_t keyLen) {
  CmacState* st = containerState<CmacState>(c);
  if (st == nullptr) {
    return QVNT_ERR_NULL;
  }
  st->keyed = 0;
  if (key == nullptr) {
    return QVNT_ERR_NULL;
  }
  if (keyLen != 16) {
    return QVNT_ERR_INVALID;
  }
  std::memset(st->x, 0, sizeof(st->x));
  st->count = 0;
  QVNT_AES_SetEncKey(st->roundKeys, key, 128);
  uint8_t l[16] = {};
  QVNT_AES_Encrypt(st->roundKeys, kRounds, l, l);
  doubleSubkey(st->k1, l);
  doubleSubkey(st->k2, st->k1);
  QVNT_Wipe(l, sizeof(l));
  st->keyed = 1;
  return QVNT_OK;
}

int32_t cmacUpdate(CryptoCoreContainer* c, const uint8_t* data, uint32_t len) {
  if (len == 0) {
    return QVNT_OK;
  }
  CmacState* st = containerState<CmacState>(c);
  if (st == nullptr || data == nullptr || !st->keyed) {
    return QVNT_ERR_NULL;
  }
  if (st->count + len <= 16) {
    std::memcpy(st->pending + st->count, data, len);
    st->count += len;
    return QVNT_OK;
  }
  uint32_t fill = 16 - st->count;
  std::memcpy(st->pending + st->count, data, fill);
  chain(st, st->pending);
  data += fill;
  len -= fill;
  for (; len > 16; data += 16, len -= 16) {
    chain(st, data);
  }
  std::memcpy(st->pending, data, len);
  st->count = len;
  return QVNT_OK;
}

int32_t cmacFinal(CryptoCoreContainer* c, uint8_t* mac, uint32_t* macLen) {
  CmacState* st = containerState<CmacState>(c);
  if (st == nullptr || mac == nullptr || !st->keyed) {
    return QVNT_ERR_NULL;
  }
  st->keyed = 0;
  if (st->count == 16) {
    qvnt::xorBytes(st->pending, st->pending, st->k1, 16);
  } else {
    st->x[st->count] ^= 0x80;
    qvnt::xorBytes(st->x, st->x, st->k2, 16);
    std::memset(st->pending + st->count, 0, 16 - st->count);
  }
  chain(st, st->pending);
  std::memcpy(mac, st->x, 16);
  if (macLen != nullptr) {
    *macLen = 16;
  }
  return QVNT_OK;
}

}  // namespace

size_t cmacStateSize() { return sizeof(CmacState); }

void fillCmacSlots(CryptoCoreContainer* c) {
  c->macInit = cmacInit;
  c->macUpdate = cmacUpdate;
  c->macFinal = cmacFinal;
  c->macDigest = macOneShot<cmacInit, cmacUpdate, cmacFinal>;
}
