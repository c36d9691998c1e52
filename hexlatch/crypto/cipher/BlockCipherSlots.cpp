// cipherSetup, cipherUpdate and cipherFinal of AES, DES and triple DES.
//
// Update processes whole blocks straight from the caller's input into the caller's output
// and keeps fewer than b bytes pending. Finish pads and processes the last block when
// encrypting; when decrypting it takes the last block (input plus pending must make exactly
// one), checks its padding in full and removes it. A partial last block is refused where no
// padding fills it, and every padding failure answers QVNT_ERR_INVALID with nothing output.
// AES in CTR mode is a stream mode: it never pads and finishes on a partial block in either
// direction.
#include <cstring>

#include "QvntMemory.h"
#include "cipher/BlockCipher.h"
#include "cipher/CipherModes.h"
#include "cipher/CipherSlots.h"
#include "core/AlgorithmFamily.h"
#include "core/Bits.h"

namespace {

struct BlockCipherState {
  uint32_t mode;  // 0 until a set-up succeeds
  int32_t padding;
  uint8_t chain[16];
  uint8_t pending[16];
  int32_t pendingCount;
  uint32_t roundKeys[QVNT_MAX_SCHEDULE_WORDS];
  uint32_t counter;
  uint32_t finished;  // a finish ran: the next message needs a new set-up
};

bool isEncryptMode(uint32_t mode) { return mode >= MODE_ECB_ENC && mode <= MODE_CTR_ENC; }

bool isDecryptMode(uint32_t mode) { return mode >= MODE_ECB_DEC && mode <= MODE_CTR_DEC; }

bool keyLengthFits(int32_t id, uint32_t keyLen) {
  switch (id) {
    case ID_AES128:
      return keyLen == 16;
    case ID_AES192:
      return keyLen == 24;
    case ID_AES256:
      return keyLen == 32;
    case ID_DES:
      return keyLen == 8;
    case ID_TDES:
      return keyLen == 16 || keyLen == 24;
    default:
      return false;
  }
}

bool isAes(int32_t id) { return id == ID_AES128 || id == ID_AES192 || id == ID_AES256; }

// AES in CTR mode: no padding, partial last blocks.
bool isAesCtr(int32_t id, const BlockCipherState* st) {
  return isAes(id) && (st->mode == MODE_CTR_ENC || st->mode == MODE_CTR_DEC);
}

// The start of an update or finish: the output length (a local one when the caller passes
// none) is set to 0, and st is the state when the container is set up for a message, else
// null with the status in rc.
struct SlotCall {
  explicit SlotCall(CryptoCoreContainer* c, uint32_t* outLen)
      : written(outLen != nullptr ? outLen : &ignored) {
    *written = 0;
    st = containerState<BlockCipherState>(c);
    if (st == nullptr) {
      rc = QVNT_ERR_NULL;
    } else if (st->mode == 0 || st->finished) {
      rc = QVNT_ERR_INVALID;
      st = nullptr;
    }
  }
  SlotCall(const SlotCall&) = delete;
  SlotCall& operator=(const SlotCall&) = delete;

  uint32_t ignored = 0;
  uint32_t* written;
  BlockCipherState* st = nullptr;
  int32_t rc = QVNT_OK;
};

// count whole blocks through the state's mode.
int32_t run(int32_t id, BlockCipherState* st, uint8_t* out, const uint8_t* in, size_t count) {
  return qvnt::runBlocks(id, st->mode, out, in, count, st->roundKeys, st->chain, &st->counter);
}

int32_t step(int32_t id, BlockCipherState* st, uint8_t* out, const uint8_t* in) {
  return run(id, st, out, in, 1);
}

int32_t blockSetup(CryptoCoreContainer* c, int32_t mode, int32_t padding, const uint8_t* key, uint32_t keyLen,
                   const uint8_t* iv) {
  BlockCipherState* st = containerState<BlockCipherState>(c);
  if (st == nullptr) {
    return QVNT_ERR_NULL;
  }
  // A refused set-up leaves no message running: the earlier key and chaining block are not
  // carried on under a new message.
  st->mode = 0;
  if (key == nullptr) {
    return QVNT_ERR_NULL;
  }
  auto m = static_cast<uint32_t>(mode);
  if (!isEncryptMode(m) && !isDecryptMode(m)) {
    return QVNT_ERR_INVALID;
  }
  if (!keyLengthFits(c->id, keyLen)) {
    return QVNT_ERR_INVALID;
  }
  if (padding == 0) {
    padding = PAD_PKCS7;
  }
  if (padding < PAD_PKCS7 || padding > PAD_NONE) {
    return QVNT_ERR_INVALID;
  }
  int32_t scheduleId = c->id == ID_TDES && keyLen == 24 ? ID_TDES3 : c->id;
  int32_t rc = m == MODE_ECB_DEC || m == MODE_CBC_DEC ? QVNT_SetDecKeyById(scheduleId, key, st->roundKeys)
                                                      : QVNT_SetEncKeyById(scheduleId, key, st->roundKeys);
  if (rc != QVNT_OK) {
    return rc;
  }
  uint32_t b = QVNT_BlockLengthById(c->id);
  st->mode = m;
  st->padding = padding;
  std::memset(st->chain, 0, sizeof(st->chain));
  if (iv != nullptr) {
    std::memcpy(st->chain, iv, b);
  }
  std::memset(st->pending, 0, sizeof(st->pending));
  st->pendingCount = 0;
  st->counter = iv != nullptr && isAes(c->id) ? qvnt::load32be(iv + 12) : 0;
  st->finished = 0;
  return QVNT_OK;
}

int32_t updateBlocks(CryptoCoreContainer* c, BlockCipherState* st, const uint8_t* in, uint32_t inLen,
                     uint8_t* out, uint32_t* outLen) {
  uint32_t b = QVNT_BlockLengthById(c->id);
  uint32_t written = 0;
  auto pending = static_cast<uint32_t>(st->pendingCount);
  if (pending + inLen < b) {
    std::memcpy(st->pending + pending, in, inLen);
    st->pendingCount = static_cast<int32_t>(pending + inLen);
    *outLen = 0;
    return QVNT_OK;
  }
  if (pending > 0) {
    uint32_t fill = b - pending;
    std::memcpy(st->pending + pending, in, fill);
    int32_t rc = step(c->id, st, out, st->pending);
    if (rc != QVNT_OK) {
      return rc;
    }
    in += fill;
    inLen -= fill;
    written = b;
  }
  if (inLen >= b) {
    const uint32_t whole = inLen / b;
    int32_t rc = run(c->id, st, out + written, in, whole);
    if (rc != QVNT_OK) {
      return rc;
    }
    in += whole * b;
    inLen -= whole * b;
    written += whole * b;
  }
  std::memcpy(st->pending, in, inLen);
  st->pendingCount = static_cast<int32_t>(inLen);
  *outLen = written;
  return QVNT_OK;
}

int32_t blockUpdate(CryptoCoreContainer* c, const uint8_t* in, uint32_t inLen, uint8_t* out,
                    uint32_t* outLen) {
  SlotCall call(c, outLen);
  if (call.st == nullptr) {
    return call.rc;
  }
  if (inLen == 0) {
    return QVNT_OK;
  }
  if (in == nullptr || out == nullptr) {
    return QVNT_ERR_NULL;
  }
  return updateBlocks(c, call.st, in, inLen, out, call.written);
}

// Fills the pending block after its n data bytes by the padding rule; false for PAD_NONE.
bool pad(int32_t padding, uint8_t* block, uint32_t n, uint32_t b) {
  switch (padding) {
    case PAD_PKCS7:
      std::memset(block + n, static_cast<int>(b - n), b - n);
      return true;
    case PAD_COUNT_LESS_ONE:
      std::memset(block + n, static_cast<int>(b - n - 1), b - n);
      return true;
    case PAD_ZERO:
      std::memset(block + n, 0, b - n);
      return true;
    default:
      return false;
  }
}

// The number of data bytes in a decrypted last block, or -1 when its padding is violated.
// Every padding byte is examined whatever the others hold.
int dataBytes(int32_t padding, const uint8_t* block, uint32_t b) {
  uint8_t last = block[b - 1];
  if (padding == PAD_ZERO) {
    uint32_t n = b;
    while (n > 0 && block[n - 1] == 0) {
      --n;
    }
    return static_cast<int>(n);
  }
  if (padding == PAD_NONE) {
    return static_cast<int>(b);
  }
  // PAD_PKCS7 pads with v bytes of value v, PAD_COUNT_LESS_ONE with v bytes of value v - 1.
  uint8_t fill = last;
  uint32_t v = padding == PAD_PKCS7 ? last : static_cast<uint8_t>(last + 1);
  uint32_t bad = (v == 0) | (v > b);
  for (uint32_t i = 0; i < b; ++i) {
    uint32_t inPadding = i >= b - v;
    bad |= inPadding & (block[i] != fill);
  }
  return bad ? -1 : static_cast<int>(b - v);
}

int32_t finishEncrypt(CryptoCoreContainer* c, BlockCipherState* st, uint8_t* out, uint32_t* written) {
  uint32_t b = QVNT_BlockLengthById(c->id);
  auto n = static_cast<uint32_t>(st->pendingCount);
  if (isAesCtr(c->id, st)) {
    uint8_t block[16];
    int32_t rc = step(c->id, st, block, st->pending);
    if (rc == QVNT_OK) {
      std::memcpy(out, block, n);
      *written += n;
    }
    return rc;
  }
  if (st->padding == PAD_NONE) {
    // Nothing pending: nothing to add. A partial block cannot be sent without padding.
    return n == 0 ? QVNT_OK : QVNT_ERR_INVALID;
  }
  pad(st->padding, st->pending, n, b);
  int32_t rc = step(c->id, st, out, st->pending);
  if (rc == QVNT_OK) {
    *written += b;
  }
  return rc;
}

int32_t finishDecrypt(CryptoCoreContainer* c, BlockCipherState* st, const uint8_t* in, uint32_t inLen,
                      uint8_t* out, uint32_t* written) {
  uint32_t b = QVNT_BlockLengthById(c->id);
  auto pending = static_cast<uint32_t>(st->pendingCount);
  if (pending + inLen == 0 && st->padding == PAD_NONE) {
    return QVNT_OK;
  }
  if (pending + inLen != b) {
    return QVNT_ERR_INVALID;
  }
  if (inLen > 0) {
    std::memcpy(st->pending + pending, in, inLen);
  }
  uint8_t block[16];
  int32_t rc = step(c->id, st, block, st->pending);
  if (rc != QVNT_OK) {
    return rc;
  }
  int n = dataBytes(st->padding, block, b);
  if (n >= 0) {
    std::memcpy(out, block, static_cast<size_t>(n));
    *written = static_cast<uint32_t>(n);
  }
  QVNT_Wipe(block, sizeof(block));
  return n >= 0 ? QVNT_OK : QVNT_ERR_INVALID;
}

int32_t blockFinal(CryptoCoreContainer* c, const uint8_t* in, uint32_t inLen, uint8_t* out,
                   uint32_t* outLen) {
  SlotCall call(c, outLen);
  BlockCipherState* st = call.st;
  uint32_t* written = call.written;
  if (st == nullptr) {
    return call.rc;
  }
  if (in == nullptr) {
    inLen = 0;
  }
  if (out == nullptr) {
    return QVNT_ERR_NULL;
  }
  st->finished = 1;
  int32_t rc = QVNT_OK;
  if (isEncryptMode(st->mode) || isAesCtr(c->id, st)) {
    // Input first goes through update; the finish writes after its output.
    if (inLen > 0) {
      rc = updateBlocks(c, st, in, inLen, out, written);
      if (rc != QVNT_OK) {
        *written = 0;
        return rc;
      }
    }
    uint32_t updated = *written;
    rc = finishEncrypt(c, st, out + updated, written);
    if (rc != QVNT_OK) {
      *written = 0;
    }
    return rc;
  }
  return finishDecrypt(c, st, in, inLen, out, written);
}

// The slot functions of each cipher: one implementation serves all three, the container's id
// telling the cipher.
constexpr auto QVNT_AES_CipherInit = &blockSetup;
constexpr auto QVNT_AES_CipherUpdate = &blockUpdate;
constexpr auto QVNT_AES_CipherFinal = &blockFinal;
constexpr auto QVNT_DES_CipherInit = &blockSetup;
constexpr auto QVNT_DES_CipherUpdate = &blockUpdate;
constexpr auto QVNT_DES_CipherFinal = &blockFinal;
constexpr auto QVNT_TDES_CipherInit = &blockSetup;
constexpr auto QVNT_TDES_CipherUpdate = &blockUpdate;
constexpr auto QVNT_TDES_CipherFinal = &blockFinal;

}  // namespace

size_t blockCipherStateSize() { return sizeof(BlockCipherState); }

void fillBlockCipherSlots(CryptoCoreContainer* c) {
  switch (c->id) {
    case ID_DES:
      c->cipherSetup = QVNT_DES_CipherInit;
      c->cipherUpdate = QVNT_DES_CipherUpdate;
      c->cipherFinal = QVNT_DES_CipherFinal;
      break;
    case ID_TDES:
      c->cipherSetup = QVNT_TDES_CipherInit;
      c->cipherUpdate = QVNT_TDES_CipherUpdate;
      c->cipherFinal = QVNT_TDES_CipherFinal;
      break;
    default:
      c->cipherSetup = QVNT_AES_CipherInit;
      c->cipherUpdate = QVNT_AES_CipherUpdate;
      c->cipherFinal = QVNT_AES_CipherFinal;
      break;
  }
}
