#include "SecurityClientLibrary/TavexShared.h"

#include "QvntMemory.h"
#include "SecurityClientLibrary/TavexCrypto.h"
#include "SecurityClientLibrary/TavexKeyTransform.h"
#include "framework/FrameworkLog.h"

namespace MorvaneKeldaNamespace {

BraxContext::~BraxContext() {
  QVNT_Wipe(tavex.SK, sizeof(tavex.SK));
  QVNT_Wipe(tavex.pSKPrime, sizeof(tavex.pSKPrime));
}

int32_t tavexFail(TavexContext& context, int32_t errorType, int32_t result) {
  context.eErrorType = errorType;
  return result;
}

bool tavexWriteErrorInstead(TavexContext& context, TavexRole role, std::vector<uint8_t>& out,
                            int32_t& result) {
  const int32_t error = context.eErrorType;
  if (error < TAVEX_FIRST_ERROR_TYPE) return false;
  out = tavexErrorMessage(error);
  context.state = TAVEX_STATE_ERROR_WRITTEN;
  result = role == TavexRole::Client ? TAVEX_REJECTED : TAVEX_OK;
  LINK_LOG_ERROR("Tavex error message written [ErrorCode : %d ]", int(error));
  return true;
}

int32_t tavexOpenHandshake(TavexContext& context, int32_t wantedState, uint8_t wantedType,
                           const uint8_t* message, size_t length, TavexMessageView& view) {
  if (context.state != wantedState) return tavexFail(context, TAVEX_ERROR_STATE, TAVEX_WRONG_STATE);
  const std::optional<TavexMessageView> header = readTavexHeader(message, length);
  if (!header) return tavexFail(context, TAVEX_ERROR_MALFORMED);
  view = *header;
  if (view.version != kTavexVersion) return tavexFail(context, TAVEX_ERROR_VERSION);
  if (view.dataType != wantedType) return tavexFail(context, view.dataType);
  if (view.algorithm != TAVEX_ALGORITHM_NONE) return tavexFail(context, TAVEX_ERROR_ALGORITHM);
  if (!readTavexBody(message, length, view)) return tavexFail(context, TAVEX_ERROR_MALFORMED);
  return TAVEX_OK;
}

int32_t tavexOpenHello(TavexContext& context, int32_t wantedState, uint8_t wantedType, const uint8_t* message,
                       size_t length, size_t afterIdentity, TavexMessageView& view, TavexBytes& identity) {
  const int32_t rc = tavexOpenHandshake(context, wantedState, wantedType, message, length, view);
  if (rc != TAVEX_OK) return rc;
  if (view.payloadLength < 4) return tavexFail(context, TAVEX_ERROR_MALFORMED);
  uint32_t identityLength = 0;
  QVNT_GetUint32BE(view.payload, &identityLength);
  if (view.payloadLength != 4 + size_t(identityLength) + afterIdentity)
    return tavexFail(context, TAVEX_ERROR_MALFORMED);
  identity = {view.payload + 4, identityLength};
  return TAVEX_OK;
}

int32_t tavexCheckNoIntegrity(TavexContext& context, const TavexMessageView& view, int32_t lengthError) {
  if (view.integrityType != TAVEX_INTEGRITY_NONE) return tavexFail(context, TAVEX_ERROR_INTEGRITY);
  if (view.integrityLength != 0) return tavexFail(context, lengthError);
  return TAVEX_OK;
}

bool tavexDerive(const TavexContext& context, uint8_t label, uint8_t out[kTavexDigestSize]) {
  return tavexSha1({{context.pSKPrime, kTavexDigestSize}, {&label, 1}}, out);
}

bool tavexStoreRecordKey(TavexContext& context) {
  uint8_t digest[kTavexDigestSize];
  if (!tavexDerive(context, 0x00, digest)) return false;
  ApplyKeyTransform(digest);
  std::copy(digest, digest + kTavexKeySize, context.SK);
  QVNT_Wipe(digest, sizeof(digest));
  return true;
}

bool tavexDeriveKeys(TavexContext& context, TavexBytes serverIdentity, TavexBytes clientIdentity,
                     const uint8_t gx[kTavexValueSize], const uint8_t gy[kTavexValueSize],
                     const uint8_t z[kTavexValueSize]) {
  return tavexSha1({serverIdentity,
                    clientIdentity,
                    {gx, kTavexValueSize},
                    {gy, kTavexValueSize},
                    {z, kTavexValueSize}},
                   context.pSKPrime) &&
         tavexStoreRecordKey(context);
}

int32_t tavexAckStep(TavexContext& context, TavexRole role, int32_t wantedState, uint8_t dataType,
                     uint8_t label, int32_t nextState, std::vector<uint8_t>& out) {
  int32_t result;
  if (tavexWriteErrorInstead(context, role, out, result)) return result;
  if (context.state != wantedState) return tavexFail(context, TAVEX_ERROR_STATE, TAVEX_WRONG_STATE);
  uint8_t value[kTavexDigestSize];
  if (!tavexDerive(context, label, value)) return tavexFail(context, TAVEX_ERROR_ACK, TAVEX_NO_MEMORY);
  writeTavexMessage(out, dataType, TAVEX_ALGORITHM_NONE, std::vector<uint8_t>(value, value + sizeof(value)),
                    TAVEX_INTEGRITY_NONE, nullptr, 0);
  context.state = nextState;
  return TAVEX_OK;
}

int32_t tavexCheckAck(TavexContext& context, int32_t wantedState, uint8_t dataType, uint8_t label,
                      int32_t lengthError, int32_t valueError, const uint8_t* message, size_t length) {
  TavexMessageView view;
  int32_t rc = tavexOpenHandshake(context, wantedState, dataType, message, length, view);
  if (rc != TAVEX_OK) return rc;
  if (view.payloadLength != kTavexDigestSize) return tavexFail(context, lengthError);
  uint8_t expected[kTavexDigestSize];
  if (!tavexDerive(context, label, expected)) return tavexFail(context, TAVEX_ERROR_ACK, TAVEX_NO_MEMORY);
  if (!QVNT_MemEqualCT(expected, view.payload, kTavexDigestSize)) return tavexFail(context, valueError);
  return tavexCheckNoIntegrity(context, view, TAVEX_ERROR_INTEGRITY_LENGTH);
}

int32_t tavexGeneratorRecordMsg(TavexContext& context, TavexRole role, const uint8_t* packet, size_t length,
                                std::vector<uint8_t>& out) {
  int32_t result;
  if (tavexWriteErrorInstead(context, role, out, result)) return result;
  if (length > kTavexMaxPlain) return tavexFail(context, TAVEX_ERROR_RECORD_BUILD);
  uint8_t key[kTavexKeySize];
  ReverseKeyTransform(context.SK, key);
  std::vector<uint8_t> ciphertext;
  const bool encrypted = tavexRecordEncrypt(key, packet, length, ciphertext);
  QVNT_Wipe(key, sizeof(key));
  uint8_t macKey[kTavexDigestSize], mac[kTavexDigestSize];
  const bool authenticated = encrypted && tavexDerive(context, 0xFF, macKey) &&
                             tavexHmacSha1(macKey, sizeof(macKey), ciphertext.data(), ciphertext.size(), mac);
  QVNT_Wipe(macKey, sizeof(macKey));
  if (!authenticated) return tavexFail(context, TAVEX_ERROR_RECORD_BUILD, TAVEX_NO_MEMORY);
  writeTavexMessage(out, role == TavexRole::Client ? TAVEX_RECORD_FROM_CLIENT : TAVEX_RECORD_FROM_SERVER,
                    TAVEX_ALGORITHM_AES128_ECB, ciphertext, TAVEX_INTEGRITY_HMAC_SHA1, mac, sizeof(mac));
  return TAVEX_OK;
}

int32_t tavexParseRecordMsg(TavexContext& context, TavexRole role, const uint8_t* record, size_t length,
                            std::vector<uint8_t>& out) {
  out.clear();
  const std::optional<TavexMessageView> header = readTavexHeader(record, length);
  if (!header) return tavexFail(context, TAVEX_ERROR_MALFORMED);
  TavexMessageView view = *header;
  if (view.version != kTavexVersion) return tavexFail(context, TAVEX_ERROR_VERSION);
  // Each role takes only the other role's records: one of its own, reflected back, is refused.
  const uint8_t expected = role == TavexRole::Client ? TAVEX_RECORD_FROM_SERVER : TAVEX_RECORD_FROM_CLIENT;
  if (view.dataType != expected)
    return tavexFail(context, view.dataType >= 130 ? int32_t(view.dataType) : int32_t(TAVEX_ERROR_STATE));
  if (view.algorithm != TAVEX_ALGORITHM_AES128_ECB) return tavexFail(context, TAVEX_ERROR_ALGORITHM);
  if (!readTavexBody(record, length, view)) return tavexFail(context, TAVEX_ERROR_MALFORMED);
  if (view.integrityType != TAVEX_INTEGRITY_HMAC_SHA1 || view.integrityLength != kTavexDigestSize)
    return tavexFail(context, TAVEX_ERROR_INTEGRITY);
  uint8_t macKey[kTavexDigestSize], mac[kTavexDigestSize];
  const bool computed = tavexDerive(context, 0xFF, macKey) &&
                        tavexHmacSha1(macKey, sizeof(macKey), view.payload, view.payloadLength, mac);
  QVNT_Wipe(macKey, sizeof(macKey));
  if (!computed) return tavexFail(context, TAVEX_ERROR_RECORD_READ, TAVEX_NO_MEMORY);
  if (!QVNT_MemEqualCT(mac, view.integrity, kTavexDigestSize)) {
    LINK_LOG_ERROR(" Integrity Fiail");
    return tavexFail(context, TAVEX_ERROR_MAC);
  }
  if (view.payloadLength > kTavexMaxPlain + 16) return tavexFail(context, TAVEX_ERROR_MALFORMED);
  uint8_t key[kTavexKeySize];
  ReverseKeyTransform(context.SK, key);
  const bool decrypted = tavexRecordDecrypt(key, view.payload, view.payloadLength, out);
  QVNT_Wipe(key, sizeof(key));
  if (!decrypted || out.size() > kTavexMaxPlain) {
    out.clear();
    return tavexFail(context, TAVEX_ERROR_MALFORMED);
  }
  context.eErrorType = TAVEX_ERROR_NONE;
  return TAVEX_OK;
}

}  // namespace MorvaneKeldaNamespace

namespace MorvaneKeldaNamespace {

int32_t InitBraxContext(BraxContext* context, int role, const uint8_t* identity, int32_t identityLength) {
  if (!context) return TAVEX_MISSING_ARGUMENT;
  if (!identity || identityLength < 0) return TAVEX_MISSING_ARGUMENT;
  context->pUserID.assign(identity, identity + identityLength);
  context->pUserID.push_back(0);
  context->UserIDLen = identityLength;
  context->loginCount = 5;
  QVNT_Wipe(context->tavex.SK, sizeof(context->tavex.SK));
  QVNT_Wipe(context->tavex.pSKPrime, sizeof(context->tavex.pSKPrime));
  context->tavex.eErrorType = TAVEX_ERROR_NONE;
  context->tavex.state = role == 0 ? TAVEX_STATE_NEW_SERVER : TAVEX_STATE_NEW_CLIENT;
  // The identity is a public build setting; it may show.
  LINK_LOG_INFO("InitBraxContext UserID: %s UserIDLen:%d",
                reinterpret_cast<const char*>(context->pUserID.data()), int(identityLength));
  return TAVEX_OK;
}

}  // namespace MorvaneKeldaNamespace
