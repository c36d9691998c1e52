#include "hash/HashAlgorithm.h"

#include "CryptoIds.h"
#include "hash/Md5.h"
#include "hash/Sha1.h"
#include "hash/Sha256.h"
#include "hash/Sha512.h"

namespace {

// Adapts a typed core operation to the untyped shape of QvntHashAlgorithm.
template <typename Ctx, void (*Init)(Ctx*)>
void initOf(void* ctx) {
  Init(static_cast<Ctx*>(ctx));
}

template <typename Ctx, void (*Update)(Ctx*, const uint8_t*, uint32_t)>
void updateOf(void* ctx, const uint8_t* data, uint32_t len) {
  Update(static_cast<Ctx*>(ctx), data, len);
}

template <typename Ctx, void (*Final)(Ctx*, uint8_t*)>
void finalOf(void* ctx, uint8_t* digest) {
  Final(static_cast<Ctx*>(ctx), digest);
}

template <typename Ctx, void (*Init)(Ctx*), void (*Update)(Ctx*, const uint8_t*, uint32_t),
          void (*Final)(Ctx*, uint8_t*)>
constexpr QvntHashAlgorithm describe(int32_t id, uint32_t digestLength, uint32_t blockLength) {
  return {id,
          digestLength,
          blockLength,
          sizeof(Ctx),
          initOf<Ctx, Init>,
          updateOf<Ctx, Update>,
          finalOf<Ctx, Final>};
}

constexpr QvntHashAlgorithm kHashes[] = {
    describe<QVNT_MD5_CTX, QVNT_MD5_Init, QVNT_MD5_Update, QVNT_MD5_Final>(ID_MD5, 16, 64),
    describe<QVNT_SHA1_CTX, QVNT_SHA1_Init, QVNT_SHA1_Update, QVNT_SHA1_Final>(ID_SHA1, 20, 64),
    describe<QVNT_SHA256_CTX, QVNT_SHA256_Init, QVNT_SHA256_Update, QVNT_SHA256_Final>(ID_SHA256, 32, 64),
    describe<QVNT_SHA512_CTX, QVNT_SHA384_Init, QVNT_SHA512_Update, QVNT_SHA384_Final>(ID_SHA384, 48, 128),
    describe<QVNT_SHA512_CTX, QVNT_SHA512_Init, QVNT_SHA512_Update, QVNT_SHA512_Final>(ID_SHA512, 64, 128),
    describe<QVNT_SHA256_CTX, QVNT_SHA224_Init, QVNT_SHA256_Update, QVNT_SHA224_Final>(ID_SHA224, 28, 64),
};

}  // namespace

const QvntHashAlgorithm* QVNT_HashById(int32_t id) {
  for (const QvntHashAlgorithm& hash : kHashes) {
    if (hash.id == id) {
      return &hash;
    }
  }
  return nullptr;
}
