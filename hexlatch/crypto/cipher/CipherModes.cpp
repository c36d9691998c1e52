#include "cipher/CipherModes.h"

#include <cstring>

#include "CryptoIds.h"
#include "cipher/BlockCipher.h"
#include "core/Bits.h"

namespace {

inline bool crypt(int32_t id, const uint32_t* rk, const uint8_t* in, uint8_t* out, bool inverse) {
  return QVNT_CryptBlockById(id, rk, in, out, inverse) == QVNT_OK;
}

inline uint32_t blockLength(int32_t id) { return QVNT_BlockLengthById(id); }

}  // namespace

int32_t QVNT_ECB_Enc(int32_t id, uint8_t* out, const uint8_t* in, const uint32_t* rk) {
  return crypt(id, rk, in, out, false) ? QVNT_OK : QVNT_ERR_INVALID;
}

int32_t QVNT_ECB_Dec(int32_t id, uint8_t* out, const uint8_t* in, const uint32_t* rk) {
  return crypt(id, rk, in, out, true) ? QVNT_OK : QVNT_ERR_INVALID;
}

int32_t QVNT_CBC_Enc(int32_t id, uint8_t* out, const uint8_t* in, const uint32_t* rk, uint8_t* chain) {
  uint8_t x[16];
  uint32_t b = blockLength(id);
  qvnt::xorBytes(x, chain, in, b);
  if (!crypt(id, rk, x, chain, false)) {
    return QVNT_ERR_INVALID;
  }
  std::memcpy(out, chain, b);
  return QVNT_OK;
}

int32_t QVNT_CBC_Dec(int32_t id, uint8_t* out, const uint8_t* in, const uint32_t* rk, uint8_t* chain) {
  uint8_t saved[16], x[16];
  uint32_t b = blockLength(id);
  std::memcpy(saved, in, b);
  if (!crypt(id, rk, in, x, true)) {
    return QVNT_ERR_INVALID;
  }
  qvnt::xorBytes(out, x, chain, b);
  std::memcpy(chain, saved, b);
  return QVNT_OK;
}

int32_t QVNT_CFB_Enc(int32_t id, uint8_t* out, const uint8_t* in, const uint32_t* rk, uint8_t* chain) {
  uint8_t x[16];
  uint32_t b = blockLength(id);
  if (!crypt(id, rk, chain, x, false)) {
    return QVNT_ERR_INVALID;
  }
  qvnt::xorBytes(out, x, in, b);
  std::memcpy(chain, out, b);
  return QVNT_OK;
}

int32_t QVNT_CFB_Dec(int32_t id, uint8_t* out, const uint8_t* in, const uint32_t* rk, uint8_t* chain) {
  uint8_t x[16];
  uint32_t b = blockLength(id);
  if (!crypt(id, rk, chain, x, false)) {
    return QVNT_ERR_INVALID;
  }
  std::memcpy(chain, in, b);
  qvnt::xorBytes(out, x, chain, b);
  return QVNT_OK;
}

int32_t QVNT_OFB(int32_t id, uint8_t* out, const uint8_t* in, const uint32_t* rk, uint8_t* chain) {
  if (!crypt(id, rk, chain, chain, false)) {
    return QVNT_ERR_INVALID;
  }
  qvnt::xorBytes(out, chain, in, blockLength(id));
  return QVNT_OK;
}

int32_t QVNT_CTR(int32_t id, uint8_t* out, const uint8_t* in, const uint32_t* rk, uint8_t* chain,
                 uint32_t counter) {
  uint8_t x[16];
  uint32_t b = blockLength(id);
  // The counter goes in before the cipher runs, so the id is checked first.
  if (b == 0) {
    return QVNT_ERR_INVALID;
  }
  qvnt::store32be(chain + b - 4, counter);
  if (!crypt(id, rk, chain, x, false)) {
    return QVNT_ERR_INVALID;
  }
  qvnt::xorBytes(out, x, in, b);
  return QVNT_OK;
}

namespace {

int32_t oneBlock(int32_t id, uint32_t mode, uint8_t* out, const uint8_t* in, const uint32_t* rk,
                 uint8_t* chain, uint32_t* counter) {
  switch (mode) {
    case MODE_ECB_ENC:
      return QVNT_ECB_Enc(id, out, in, rk);
    case MODE_ECB_DEC:
      return QVNT_ECB_Dec(id, out, in, rk);
    case MODE_CBC_ENC:
      return QVNT_CBC_Enc(id, out, in, rk, chain);
    case MODE_CBC_DEC:
      return QVNT_CBC_Dec(id, out, in, rk, chain);
    case MODE_CFB_ENC:
      return QVNT_CFB_Enc(id, out, in, rk, chain);
    case MODE_CFB_DEC:
      return QVNT_CFB_Dec(id, out, in, rk, chain);
    case MODE_OFB_ENC:
    case MODE_OFB_DEC:
      return QVNT_OFB(id, out, in, rk, chain);
    case MODE_CTR_ENC:
    case MODE_CTR_DEC:
      return QVNT_CTR(id, out, in, rk, chain, (*counter)++);
    default:
      return QVNT_ERR_INVALID;
  }
}

}  // namespace

int32_t qvnt::runBlocks(int32_t id, uint32_t mode, uint8_t* out, const uint8_t* in, size_t count,
                        const uint32_t* rk, uint8_t* chain, uint32_t* counter) {
  if (int rounds = QVNT_AesRoundsById(id); rounds != 0 && count > 0) {
    switch (mode) {
      case MODE_ECB_ENC:
      case MODE_ECB_DEC:
        aesEcb(rk, rounds, mode == MODE_ECB_DEC, in, out, count);
        return QVNT_OK;
      case MODE_CBC_ENC:
        aesCbcEncrypt(rk, rounds, chain, in, out, count);
        return QVNT_OK;
      case MODE_CBC_DEC:
        aesCbcDecrypt(rk, rounds, chain, in, out, count);
        return QVNT_OK;
      case MODE_CTR_ENC:
      case MODE_CTR_DEC:
        aesCtr(rk, rounds, chain, *counter, in, out, count);
        *counter += static_cast<uint32_t>(count);
        return QVNT_OK;
      default:
        break;
    }
  }
  const uint32_t b = blockLength(id);
  for (size_t i = 0; i < count; ++i) {
    int32_t rc = oneBlock(id, mode, out + i * b, in + i * b, rk, chain, counter);
    if (rc != QVNT_OK) {
      return rc;
    }
  }
  return QVNT_OK;
}
