// The public-key ids (RSA, DSA, ECDSA, Diffie-Hellman, ECDH) and their slots. This is the one
// place where their algorithms join the container: each id gets its state record from
// newState and its slot functions from fillSlots. Until an algorithm is built here, its id
// makes a container without a state record whose listed slots answer QVNT_ERR_INVALID.
#include "QvntMemory.h"
#include "core/AlgorithmFamily.h"
#include "pubkey/PublicKeySchemes.h"

namespace {

void* newPublicKeyState(int32_t id)
{
    switch (id) {
    case ID_DSA:
        return newDsaState();
    case ID_DH:
        return newDhState();
    default:
        return nullptr;
    }
}

// Key records hold private values: they are wiped before they are released.
void releasePublicKeyState(int32_t id, void* state)
{
    switch (id) {
    case ID_DSA:
        QVNT_Wipe(state, dsaStateSize());
        QVNT_Free(state);
        break;
    case ID_DH:
        releaseDhState(state);
        break;
    default:
        QVNT_Free(state);
        break;
    }
}

void fillRsaSlots(CryptoCoreContainer* c)
{
    markUnoffered(c->publicEncrypt);
    markUnoffered(c->privateDecrypt);
    markUnoffered(c->privateDecryptCRT);
    markUnoffered(c->sign);
    markUnoffered(c->verify);
    markUnoffered(c->rsaGenerateKeyPair);
    markUnoffered(c->rsaGenerateKeyPairWithExponent);
    markUnoffered(c->rsaSetKeyFromPrimes);
    markUnoffered(c->rsaSetKey);
    markUnoffered(c->rsaSetKeyCRT);
}

void fillEcSlots(CryptoCoreContainer* c)
{
    markUnoffered(c->ecSetCurve);
    markUnoffered(c->ecGenerateKeyPair);
    markUnoffered(c->ecSetKeyPair);
}

void fillPublicKeySlots(CryptoCoreContainer* c)
{
    switch (c->id) {
    case ID_RSA:
    case ID_RSA1024:
    case ID_RSA2048:
    case ID_RSA3072:
    case ID_RSA512:
        fillRsaSlots(c);
        break;
    case ID_DSA:
        fillDsaSlots(c);
        break;
    case ID_ECDSA:
        markUnoffered(c->sign);
        markUnoffered(c->verify);
        fillEcSlots(c);
        break;
    case ID_DH:
        fillDhSlots(c);
        break;
    case ID_ECDH:
        markUnoffered(c->ecdhGenerateKeyPair);
        markUnoffered(c->ecdhComputeSecret);
        fillEcSlots(c);
        break;
    default:
        break;
    }
}

const AlgorithmFamily kPublicKeyFamily = {newPublicKeyState, releasePublicKeyState, fillPublicKeySlots};

} // namespace

const AlgorithmFamily& publicKeyFamily()
{
    return kPublicKeyFamily;
}
