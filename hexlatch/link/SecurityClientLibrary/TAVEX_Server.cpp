#include "SecurityClientLibrary/TAVEX_Server.h"

#include <cstring>

#include "QvntMemory.h"
#include "SecurityClientLibrary/TavexCrypto.h"
#include "SecurityClientLibrary/TavexKeyTransform.h"
#include "SecurityClientLibrary/TavexShared.h"
#include "framework/FrameworkLog.h"

namespace MorvaneKeldaNamespace {

TavexServer::~TavexServer() { QVNT_Wipe(_wcValue, sizeof(_wcValue)); }

void TavexServer::SetWcValue(const uint8_t value[kTavexValueSize]) {
  std::memcpy(_wcValue, value, kTavexValueSize);
}

namespace tavex_server {

int32_t ParseServerHello(BraxContext& brax, TavexServer& server, const uint8_t* message, size_t length) {
  TavexContext& context = brax.tavex;
  TavexMessageView view;
  TavexBytes peerIdentity{};
  int32_t rc = tavexOpenHello(context, TAVEX_STATE_READY, TAVEX_SERVER_HELLO, message, length,
                              kTavexValueSize, view, peerIdentity);
  if (rc != TAVEX_OK) return rc;
  server.SetPeerMac(peerIdentity.data, peerIdentity.length);
  uint8_t sealed[kTavexValueSize];
  WBDecodeValue(peerIdentity.data + peerIdentity.length, sealed);
  server.SetWcValue(sealed);
  // Here a non-zero integrity length counts as a wrong integrity type.
  rc = tavexCheckNoIntegrity(context, view, TAVEX_ERROR_INTEGRITY);
  if (rc != TAVEX_OK) return rc;
  context.state = TAVEX_STATE_AFTER_SERVER_HELLO;
  return TAVEX_OK;
}

int32_t GeneratorClientHello(BraxContext& brax, TavexServer& server, const uint8_t* password,
                             size_t passwordLength, std::vector<uint8_t>& out) {
  TavexContext& context = brax.tavex;
  int32_t result;
  if (tavexWriteErrorInstead(context, TavexRole::Server, out, result)) return result;
  if (context.state != TAVEX_STATE_AFTER_SERVER_HELLO)
    return tavexFail(context, TAVEX_ERROR_STATE, TAVEX_WRONG_STATE);
  const uint8_t* identity = brax.pUserID.data();
  const size_t identityLength = size_t(brax.UserIDLen);

  uint8_t x[kTavexValueSize], gx[kTavexValueSize], z[kTavexValueSize];
  struct Wipe {
    uint8_t* x;
    uint8_t* z;
    ~Wipe() {
      QVNT_Wipe(x, kTavexValueSize);
      QVNT_Wipe(z, kTavexValueSize);
    }
  } wipe{x, z};
  if (tavexKeyPair(x, gx) != TAVEX_OK)
    return tavexFail(context, TAVEX_ERROR_CLIENT_HELLO, TAVEX_SERVER_KEY_PAIR);
  uint8_t sealed[kTavexValueSize], hello[kTavexValueSize];
  if (!tavexEncryptWithPassword(password, passwordLength, gx, kTavexValueSize, sealed))
    return tavexFail(context, TAVEX_ERROR_CLIENT_HELLO, TAVEX_NO_MEMORY);
  WBEncodeValue(sealed, hello);
  uint8_t* gy = server.SetPeerPublicValue();
  if (!tavexDecryptWithPassword(password, passwordLength, server.GetWcValue(), kTavexValueSize, gy)) {
    LINK_LOG_ERROR("TAVEX_GetAuthServer DecryptGy  Error [ErrorCode : %d ]", int(TAVEX_NO_MEMORY));
    return tavexFail(context, TAVEX_ERROR_CLIENT_HELLO, TAVEX_NO_MEMORY);
  }
  if (!tavexPeerValueAcceptable(gy)) return tavexFail(context, TAVEX_ERROR_INTEGRITY);
  if (tavexSharedSecret(x, gy, z) != TAVEX_OK)
    return tavexFail(context, TAVEX_ERROR_CLIENT_HELLO, TAVEX_NO_MEMORY);

  if (server.GetPeerMacLen() != identityLength ||
      !QVNT_MemEqualCT(server.GetPeerMac(), identity, identityLength)) {
    out = tavexErrorMessage(TAVEX_ERROR_IDENTITY);
    context.eErrorType = TAVEX_ERROR_IDENTITY;
    context.state = TAVEX_STATE_ERROR_WRITTEN;
    LINK_LOG_ERROR("GeneratorClientHello: the client's identity differs [ErrorCode : %d ]",
                   int(TAVEX_ERROR_IDENTITY));
    return TAVEX_OK;
  }
  uint8_t proof[kTavexDigestSize];
  if (!tavexDeriveKeys(context, {identity, identityLength}, {server.GetPeerMac(), server.GetPeerMacLen()}, gx,
                       gy, z) ||
      !tavexSha1({{server.GetPeerMac(), server.GetPeerMacLen()}, {z, kTavexValueSize}}, proof))
    return tavexFail(context, TAVEX_ERROR_CLIENT_HELLO, TAVEX_NO_MEMORY);

  std::vector<uint8_t> payload;
  tavexAppendBe32(payload, uint32_t(identityLength));
  payload.insert(payload.end(), identity, identity + identityLength);
  payload.insert(payload.end(), hello, hello + kTavexValueSize);
  payload.insert(payload.end(), proof, proof + kTavexDigestSize);
  writeTavexMessage(out, TAVEX_CLIENT_HELLO, TAVEX_ALGORITHM_NONE, payload, TAVEX_INTEGRITY_NONE, nullptr, 0);
  context.state = TAVEX_STATE_AFTER_CLIENT_HELLO;
  return TAVEX_OK;
}

int32_t ParseServerAck(BraxContext& brax, const uint8_t* message, size_t length) {
  TavexContext& context = brax.tavex;
  const int32_t rc = tavexCheckAck(context, TAVEX_STATE_AFTER_CLIENT_HELLO, TAVEX_SERVER_ACK, 0x01,
                                   TAVEX_ERROR_SERVER_ACK_LENGTH, TAVEX_ERROR_INTEGRITY, message, length);
  if (rc == TAVEX_OK) context.state = TAVEX_STATE_AFTER_SERVER_ACK;
  return rc;
}

int32_t GeneratorClientAck(BraxContext& brax, std::vector<uint8_t>& out) {
  return tavexAckStep(brax.tavex, TavexRole::Server, TAVEX_STATE_AFTER_SERVER_ACK, TAVEX_CLIENT_ACK, 0x02,
                      TAVEX_STATE_FINISHED, out);
}

}  // namespace tavex_server
}  // namespace MorvaneKeldaNamespace
