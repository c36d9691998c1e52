#include <cerrno>
#include <cstring>
#include <sys/random.h>

#include "QvntMemory.h"
#include "QvntRandom.h"
#include "cipher/Aes.h"
#include "core/AlgorithmFamily.h"
#include "core/Bits.h"

namespace {

struct ProcessKey {
  uint8_t key[16];
  bool valid;
};

// The generator key: drawn from the operating system on first use and kept in memory only.
const ProcessKey& processKey() {
  static const ProcessKey k = [] {
    ProcessKey p{};
    p.valid = QVNT_RandomBytes(p.key, sizeof(p.key)) == QVNT_OK;
    return p;
  }();
  return k;
}

int32_t seedRandom(CryptoCoreContainer* c, const uint8_t* seed) {
  auto* v = containerState<uint8_t>(c);
  if (v == nullptr || seed == nullptr) {
    return QVNT_ERR_NULL;
  }
  std::memcpy(v, seed, 16);
  return QVNT_OK;
}

int32_t generateRandom(CryptoCoreContainer* c, uint32_t bits, uint8_t* out) {
  auto* v = containerState<uint8_t>(c);
  if (v == nullptr || out == nullptr) {
    return QVNT_ERR_NULL;
  }
  return QVNT_RNG_X931(v, bits, out);
}

// The container's seed value starts from the operating system's generator, not from zeros.
void* newRandomState(int32_t) {
  auto* v = static_cast<uint8_t*>(QVNT_Malloc(16));
  if (v != nullptr) {
    QVNT_RandomBytes(v, 16);
  }
  return v;
}

void releaseRandomState(int32_t, void* state) {
  QVNT_Wipe(state, 16);
  QVNT_Free(state);
}

void fillRandomSlots(CryptoCoreContainer* c) {
  c->seedRandom = seedRandom;
  c->generateRandom = generateRandom;
}

const AlgorithmFamily kRandomFamily = {newRandomState, releaseRandomState, fillRandomSlots};

}  // namespace

int32_t QVNT_RandomBytes(uint8_t* out, size_t len) {
  while (len > 0) {
    ssize_t n = getrandom(out, len, 0);
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      return QVNT_ERR_GENERAL;
    }
    out += n;
    len -= static_cast<size_t>(n);
  }
  return QVNT_OK;
}

int32_t QVNT_RNG_X931_Keyed(const uint8_t* key, const uint8_t* dt, uint8_t* v, uint32_t bits, uint8_t* out) {
  if (key == nullptr || dt == nullptr || v == nullptr || (out == nullptr && bits != 0)) {
    return QVNT_ERR_NULL;
  }
  uint32_t n = bits / 8 + (bits % 8 != 0);
  if (n == 0) {
    return QVNT_OK;
  }
  std::memset(out, 0, n);
  uint32_t rk[4 * 11];
  QVNT_AES_SetDecKey(rk, key, 128);
  uint8_t a[16], c[16] = {}, r[16];
  QVNT_AES_Decrypt(rk, 10, dt, a);
  for (uint32_t done = 0; done < n; done += 16) {
    qvnt::xorBytes(c, a, v, 16);
    QVNT_AES_Decrypt(rk, 10, c, r);
    qvnt::xorBytes(c, c, r, 16);
    QVNT_AES_Decrypt(rk, 10, c, v);
    std::memcpy(out + done, r, n - done < 16 ? n - done : 16);
  }
  qvnt::xorBytes(v, v, c, 16);
  QVNT_Wipe(rk, sizeof(rk));
  QVNT_Wipe(a, sizeof(a));
  QVNT_Wipe(c, sizeof(c));
  QVNT_Wipe(r, sizeof(r));
  return QVNT_OK;
}

int32_t QVNT_RNG_X931(uint8_t* seedV, uint32_t bits, uint8_t* out) {
  if (seedV == nullptr || (out == nullptr && bits != 0)) {
    return QVNT_ERR_NULL;
  }
  const ProcessKey& k = processKey();
  uint8_t dt[16];
  if (!k.valid || QVNT_RandomBytes(dt, sizeof(dt)) != QVNT_OK) {
    return QVNT_ERR_GENERAL;
  }
  int32_t rc = QVNT_RNG_X931_Keyed(k.key, dt, seedV, bits, out);
  QVNT_Wipe(dt, sizeof(dt));
  return rc;
}

const AlgorithmFamily& randomFamily() { return kRandomFamily; }
