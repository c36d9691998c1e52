// One-block steps of the five block-cipher modes of NIST SP 800-38A (ECB, CBC, CFB with
// whole-block feedback, OFB, CTR). The id (ID_AES128, ID_AES192, ID_AES256, ID_DES, ID_TDES)
// picks the cipher; roundKeys is its schedule (the decryption schedule for ECB and CBC
// decryption, the encryption schedule otherwise) and chain the b-byte chaining block. Input
// and output may be the same buffer. Each returns 0, or QVNT_ERR_INVALID for another id.
#pragma once

#include <cstddef>
#include <cstdint>

int32_t QVNT_ECB_Enc(int32_t id, uint8_t* out, const uint8_t* in, const uint32_t* roundKeys);
int32_t QVNT_ECB_Dec(int32_t id, uint8_t* out, const uint8_t* in, const uint32_t* roundKeys);
// chain ^= in; out = E(chain); chain = out.
int32_t QVNT_CBC_Enc(int32_t id, uint8_t* out, const uint8_t* in, const uint32_t* roundKeys, uint8_t* chain);
// out = D(in) ^ chain; chain = in.
int32_t QVNT_CBC_Dec(int32_t id, uint8_t* out, const uint8_t* in, const uint32_t* roundKeys, uint8_t* chain);
// out = E(chain) ^ in; chain = out.
int32_t QVNT_CFB_Enc(int32_t id, uint8_t* out, const uint8_t* in, const uint32_t* roundKeys, uint8_t* chain);
// out = E(chain) ^ in; chain = in.
int32_t QVNT_CFB_Dec(int32_t id, uint8_t* out, const uint8_t* in, const uint32_t* roundKeys, uint8_t* chain);
// chain = E(chain); out = chain ^ in (both directions).
int32_t QVNT_OFB(int32_t id, uint8_t* out, const uint8_t* in, const uint32_t* roundKeys, uint8_t* chain);
// The counter goes into the last four bytes of chain, most significant first; out = E(chain) ^ in
// (both directions).
int32_t QVNT_CTR(int32_t id, uint8_t* out, const uint8_t* in, const uint32_t* roundKeys, uint8_t* chain,
                 uint32_t counter);

namespace qvnt {

// count whole blocks of in through the step of mode (MODE_ECB_ENC ... MODE_CTR_DEC), out
// possibly in itself: what count calls of the one-block steps above do, with the CTR counter
// taken from *counter and advanced by count. AES in ECB, CBC and CTR runs them as one batch;
// the other modes and ciphers go one block after the other. 0, or QVNT_ERR_INVALID for another
// id or mode.
int32_t runBlocks(int32_t id, uint32_t mode, uint8_t* out, const uint8_t* in, size_t count,
                  const uint32_t* roundKeys, uint8_t* chain, uint32_t* counter);

}  // namespace qvnt
