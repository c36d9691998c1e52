#include "corvex/digest/MD5.h"

#include <cstring>

#include "hash/Md5.h"

namespace corvex {

// The initial values and the block function are the cryptographic library's: one definition
// of the hash.
void MD5Init(MD5_CTX* context) {
  QVNT_MD5_CTX initial;
  QVNT_MD5_Init(&initial);
  std::memcpy(context->state, initial.state, sizeof(context->state));
  context->count = 0;
  std::memset(context->buffer, 0, sizeof(context->buffer));
}

void MD5Transform(uint32_t state[4], const unsigned char block[64]) { QVNT_MD5_Transform(state, block); }

void MD5Update(MD5_CTX* context, const void* input, size_t length) {
  const auto* in = static_cast<const unsigned char*>(input);
  if (!in || length == 0) return;
  size_t have = size_t((context->count / 8) % 64);
  context->count += uint64_t(length) * 8;
  if (have) {
    const size_t take = length < 64 - have ? length : 64 - have;
    std::memcpy(context->buffer + have, in, take);
    in += take;
    length -= take;
    if (have + take < 64) return;
    MD5Transform(context->state, context->buffer);
  }
  for (; length >= 64; length -= 64, in += 64) MD5Transform(context->state, in);
  if (length) std::memcpy(context->buffer, in, length);
}

void MD5Final(unsigned char digest[16], MD5_CTX* context) {
  unsigned char bits[8];
  for (int i = 0; i < 8; ++i) bits[i] = static_cast<unsigned char>(context->count >> (8 * i));
  static const unsigned char kPadding[64] = {0x80};
  const size_t have = size_t((context->count / 8) % 64);
  MD5Update(context, kPadding, have < 56 ? 56 - have : 120 - have);
  MD5Update(context, bits, 8);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) digest[4 * i + j] = static_cast<unsigned char>(context->state[i] >> (8 * j));
  std::memset(context, 0, sizeof(*context));
}

void MD5Digest(const void* data, size_t length, unsigned char digest[16]) {
  MD5_CTX context;
  MD5Init(&context);
  MD5Update(&context, data, length);
  MD5Final(digest, &context);
}

}  // namespace corvex
