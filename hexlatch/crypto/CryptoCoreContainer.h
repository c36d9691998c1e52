// The object through which callers use the library: a container made for one algorithm id,
// whose operation slots are filled for that id and left empty otherwise.
//
//   CryptoCoreContainer* c = create_CryptoCoreContainer(ID_SHA1);
//   c->hashInit(c); c->hashUpdate(c, data, len); c->hashFinal(c, digest);
//   destroy_CryptoCoreContainer(c);
//
// Every slot returns 0 or a status of CryptoIds.h. Lengths are byte counts unless a slot says
// bits; octet strings are big-endian; a length output (uint32_t*) is filled when not null.
// A container is used by one thread at a time; different containers are independent.
#pragma once

#include <cstdint>

#include "CryptoIds.h"

struct CryptoCoreContainer;
using QvntCtr = CryptoCoreContainer;

struct CryptoCoreContainer {
  int32_t id;
  // One-word holder that points to the algorithm's state record (null when that record
  // could not be allocated; every slot then answers QVNT_ERR_NULL).
  void** context;

  int32_t (*seedRandom)(QvntCtr* c, const uint8_t* seed16);
  int32_t (*generateRandom)(QvntCtr* c, uint32_t bits, uint8_t* out);

  int32_t (*hashInit)(QvntCtr* c);
  int32_t (*hashUpdate)(QvntCtr* c, const uint8_t* data, uint32_t len);
  int32_t (*hashFinal)(QvntCtr* c, uint8_t* digest);
  int32_t (*hashDigest)(QvntCtr* c, const uint8_t* data, uint32_t len, uint8_t* digest);

  int32_t (*macInit)(QvntCtr* c, const uint8_t* key, uint32_t keyLen);
  int32_t (*macUpdate)(QvntCtr* c, const uint8_t* data, uint32_t len);
  int32_t (*macFinal)(QvntCtr* c, uint8_t* mac, uint32_t* macLen);
  int32_t (*macDigest)(QvntCtr* c, const uint8_t* key, uint32_t keyLen, const uint8_t* data, uint32_t len,
                       uint8_t* mac, uint32_t* macLen);

  int32_t (*dhGenerateParams)(QvntCtr* c, uint8_t* prime, uint32_t primeLen, uint8_t* generator);
  int32_t (*dhSetParams)(QvntCtr* c, const uint8_t* prime, uint32_t primeLen, const uint8_t* generator,
                         uint32_t generatorLen);
  int32_t (*dhGenerateKeyPair)(QvntCtr* c, uint8_t* privateValue, uint8_t* publicValue);
  int32_t (*dhComputeSecret)(QvntCtr* c, const uint8_t* privateValue, const uint8_t* peerPublic,
                             uint8_t* secret);
  int32_t (*ecdhGenerateKeyPair)(QvntCtr* c, uint8_t* privateValue, uint8_t* publicPoint);
  int32_t (*ecdhComputeSecret)(QvntCtr* c, const uint8_t* privateValue, const uint8_t* peerPoint,
                               uint8_t* secret);

  int32_t (*cipherSetup)(QvntCtr* c, int32_t mode, int32_t padding, const uint8_t* key, uint32_t keyLen,
                         const uint8_t* iv);
  int32_t (*cipherUpdate)(QvntCtr* c, const uint8_t* in, uint32_t inLen, uint8_t* out, uint32_t* outLen);
  int32_t (*cipherFinal)(QvntCtr* c, const uint8_t* in, uint32_t inLen, uint8_t* out, uint32_t* outLen);
  // One block with a raw key; no container state is used.
  int32_t (*encryptBlock)(uint8_t* out, const uint8_t* in, const uint8_t* key);
  int32_t (*decryptBlock)(uint8_t* out, const uint8_t* in, const uint8_t* key);

  int32_t (*publicEncrypt)(QvntCtr* c, const uint8_t* in, uint32_t inLen, uint8_t* out, uint32_t* outLen);
  int32_t (*privateDecrypt)(QvntCtr* c, const uint8_t* in, uint32_t inLen, uint8_t* out, uint32_t* outLen);
  int32_t (*privateDecryptCRT)(QvntCtr* c, const uint8_t* in, uint32_t inLen, uint8_t* out, uint32_t* outLen);
  int32_t (*sign)(QvntCtr* c, const uint8_t* message, uint32_t len, uint8_t* signature,
                  uint32_t* signatureLen);
  // The outcome of the check (0 or QVNT_ERR_VERIFY) goes to result.
  int32_t (*verify)(QvntCtr* c, const uint8_t* message, uint32_t len, const uint8_t* signature,
                    uint32_t signatureLen, int32_t* result);

  int32_t (*dsaGenerateParams)(QvntCtr* c, int32_t sizeIndex, uint8_t* p, uint32_t* pLen, uint8_t* q,
                               uint32_t* qLen, uint8_t* g, uint32_t* gLen);
  int32_t (*dsaSetParams)(QvntCtr* c, const uint8_t* p, uint32_t pLen, const uint8_t* q, uint32_t qLen,
                          const uint8_t* g, uint32_t gLen);
  int32_t (*dsaGenerateKeyPair)(QvntCtr* c, uint8_t* y, uint32_t* yLen, uint8_t* x, uint32_t* xLen);
  int32_t (*dsaSetKeyPair)(QvntCtr* c, const uint8_t* y, uint32_t yLen, const uint8_t* x, uint32_t xLen);

  int32_t (*rsaGenerateKeyPair)(QvntCtr* c, int32_t scheme, uint8_t* n, uint32_t* nLen, uint8_t* e,
                                uint32_t* eLen, uint8_t* d, uint32_t* dLen);
  int32_t (*rsaGenerateKeyPairWithExponent)(QvntCtr* c, int32_t scheme, const uint8_t* e, uint32_t eLen,
                                            uint8_t* n, uint32_t* nLen, uint8_t* d, uint32_t* dLen);
  int32_t (*rsaSetKeyFromPrimes)(QvntCtr* c, int32_t scheme, const uint8_t* e, uint32_t eLen,
                                 const uint8_t* p, uint32_t pLen, const uint8_t* q, uint32_t qLen, uint8_t* n,
                                 uint32_t* nLen, uint8_t* d, uint32_t* dLen);
  int32_t (*rsaSetKey)(QvntCtr* c, int32_t scheme, const uint8_t* n, uint32_t nLen, const uint8_t* e,
                       uint32_t eLen, const uint8_t* d, uint32_t dLen);
  int32_t (*rsaSetKeyCRT)(QvntCtr* c, int32_t scheme, const uint8_t* n, uint32_t nLen, const uint8_t* e,
                          uint32_t eLen, const uint8_t* d, uint32_t dLen, const uint8_t* p, uint32_t pLen,
                          const uint8_t* q, uint32_t qLen, const uint8_t* dP, uint32_t dPLen,
                          const uint8_t* dQ, uint32_t dQLen, const uint8_t* qInv, uint32_t qInvLen);

  int32_t (*ecSetCurve)(QvntCtr* c, uint32_t bits, const uint8_t* p, uint32_t pLen, const uint8_t* a,
                        uint32_t aLen, const uint8_t* b, uint32_t bLen, const uint8_t* gx, uint32_t gxLen,
                        const uint8_t* gy, uint32_t gyLen, const uint8_t* n, uint32_t nLen);
  int32_t (*ecGenerateKeyPair)(QvntCtr* c, uint8_t* d, uint32_t* dLen, uint8_t* qx, uint32_t* qxLen,
                               uint8_t* qy, uint32_t* qyLen);
  int32_t (*ecSetKeyPair)(QvntCtr* c, const uint8_t* d, uint32_t dLen, const uint8_t* qx, uint32_t qxLen,
                          const uint8_t* qy, uint32_t qyLen);
};

// A new container for the algorithm id, or null for an id outside the table or when memory
// runs out. Any thread.
CryptoCoreContainer* create_CryptoCoreContainer(int32_t id);

// Releases the container and everything its state record owns; a null container is ignored.
// Returns 0.
int32_t destroy_CryptoCoreContainer(CryptoCoreContainer* c);
