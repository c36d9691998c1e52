#include "cipher/Rc4.h"

#include "CryptoIds.h"

int QVNT_RC4_SetKey(QVNT_RC4_CTX* ctx, const uint8_t* key, uint32_t keyLen) {
  if (ctx == nullptr || key == nullptr) {
    return QVNT_ERR_NULL;
  }
  if (keyLen == 0) {
    return QVNT_ERR_INVALID;
  }
  for (int k = 0; k < 256; ++k) {
    ctx->S[k] = static_cast<uint8_t>(k);
  }
  uint8_t j = 0;
  for (uint32_t k = 0; k < 256; ++k) {
    uint8_t s = ctx->S[k];
    j = static_cast<uint8_t>(j + s + key[k % keyLen]);
    ctx->S[k] = ctx->S[j];
    ctx->S[j] = s;
  }
  ctx->i = 0;
  ctx->j = 0;
  return 0;
}

int QVNT_RC4_Crypt(QVNT_RC4_CTX* ctx, const uint8_t* in, uint32_t len, uint8_t* out) {
  uint8_t i = static_cast<uint8_t>(ctx->i);
  uint8_t j = static_cast<uint8_t>(ctx->j);
  uint8_t* S = ctx->S;
  for (uint32_t n = 0; n < len; ++n) {
    i = static_cast<uint8_t>(i + 1);
    uint8_t si = S[i];
    j = static_cast<uint8_t>(j + si);
    uint8_t sj = S[j];
    S[i] = sj;
    S[j] = si;
    out[n] = in[n] ^ S[static_cast<uint8_t>(si + sj)];
  }
  ctx->i = i;
  ctx->j = j;
  return 0;
}
