// Container slots of the cipher ids.
#include "cipher/BlockCipher.h"
#include "core/AlgorithmFamily.h"

namespace {

void* noState(int32_t)
{
    return nullptr;
}

void fillBlockCipherSlots(CryptoCoreContainer* c)
{
    switch (c->id) {
    case ID_AES128:
        c->encryptBlock = QVNT_AES128_EncBlock;
        c->decryptBlock = QVNT_AES128_DecBlock;
        break;
    case ID_AES192:
        c->encryptBlock = QVNT_AES192_EncBlock;
        c->decryptBlock = QVNT_AES192_DecBlock;
        break;
    case ID_AES256:
        c->encryptBlock = QVNT_AES256_EncBlock;
        c->decryptBlock = QVNT_AES256_DecBlock;
        break;
    case ID_DES:
        c->encryptBlock = QVNT_DES_EncBlock;
        c->decryptBlock = QVNT_DES_DecBlock;
        break;
    case ID_TDES:
        c->encryptBlock = QVNT_TDES_EncBlock;
        c->decryptBlock = QVNT_TDES_DecBlock;
        break;
    default:
        return;
    }
    markUnoffered(c->cipherSetup);
    markUnoffered(c->cipherUpdate);
    markUnoffered(c->cipherFinal);
}

void fillStreamCipherSlots(CryptoCoreContainer* c)
{
    markUnoffered(c->cipherSetup);
    markUnoffered(c->cipherUpdate);
}

void fillRandomSlots(CryptoCoreContainer* c)
{
    markUnoffered(c->seedRandom);
    markUnoffered(c->generateRandom);
}

const AlgorithmFamily kBlockCipherFamily = {noState, nullptr, fillBlockCipherSlots};
const AlgorithmFamily kStreamCipherFamily = {noState, nullptr, fillStreamCipherSlots};
const AlgorithmFamily kRandomFamily = {noState, nullptr, fillRandomSlots};

} // namespace

const AlgorithmFamily& blockCipherFamily()
{
    return kBlockCipherFamily;
}

const AlgorithmFamily& streamCipherFamily()
{
    return kStreamCipherFamily;
}

const AlgorithmFamily& randomFamily()
{
    return kRandomFamily;
}
