#include "SecurityClientLibrary/TAVEX_Client.h"

#include "QvntMemory.h"
#include "SecurityClientLibrary/TavexCrypto.h"
#include "SecurityClientLibrary/TavexKeyTransform.h"
#include "SecurityClientLibrary/TavexShared.h"
#include "framework/FrameworkLog.h"

namespace MorvaneKeldaNamespace {

TavexClient::~TavexClient() {
  QVNT_Wipe(_privateValue, sizeof(_privateValue));
  QVNT_Wipe(_publicValue, sizeof(_publicValue));
}

namespace tavex_client {

int32_t GeneratorServerHello(BraxContext& brax, TavexClient& client, const uint8_t* password,
                             size_t passwordLength, std::vector<uint8_t>& out) {
  TavexContext& context = brax.tavex;
  int32_t result;
  if (tavexWriteErrorInstead(context, TavexRole::Client, out, result)) return result;
  if (context.state != TAVEX_STATE_READY)
    return tavexFail(context, TAVEX_ERROR_STATE, TAVEX_HELLO_WRONG_STATE);
  std::vector<uint8_t> payload;
  tavexAppendBe32(payload, uint32_t(brax.UserIDLen));
  payload.insert(payload.end(), brax.pUserID.begin(), brax.pUserID.begin() + brax.UserIDLen);
  if (tavexKeyPair(client.GetPrivateValue(), client.SetPublicValue()) != TAVEX_OK)
    return tavexFail(context, TAVEX_ERROR_ACK, TAVEX_HELLO_KEY_PAIR);
  client.SetMac(brax.pUserID.data(), size_t(brax.UserIDLen));
  uint8_t sealed[kTavexValueSize], hello[kTavexValueSize];
  if (!tavexEncryptWithPassword(password, passwordLength, client.GetPublicValue(), kTavexValueSize, sealed))
    return tavexFail(context, TAVEX_ERROR_ACK, TAVEX_HELLO_NOT_ENCRYPTED);
  WBEncodeValue(sealed, hello);
  payload.insert(payload.end(), hello, hello + kTavexValueSize);
  writeTavexMessage(out, TAVEX_SERVER_HELLO, TAVEX_ALGORITHM_NONE, payload, TAVEX_INTEGRITY_NONE, nullptr, 0);
  context.state = TAVEX_STATE_AFTER_SERVER_HELLO;
  LINK_LOG_INFO("GeneratorServerHello success, length %d", int(out.size()));
  return TAVEX_OK;
}

int32_t ParseClientHello(BraxContext& brax, TavexClient& client, const uint8_t* password,
                         size_t passwordLength, const uint8_t* message, size_t length) {
  TavexContext& context = brax.tavex;
  TavexMessageView view;
  TavexBytes peerIdentity{};
  int32_t rc = tavexOpenHello(context, TAVEX_STATE_AFTER_SERVER_HELLO, TAVEX_CLIENT_HELLO, message, length,
                              kTavexValueSize + kTavexDigestSize, view, peerIdentity);
  if (rc != TAVEX_OK) return rc;
  const uint8_t* hello = peerIdentity.data + peerIdentity.length;
  const uint8_t* proof = hello + kTavexValueSize;

  uint8_t sealed[kTavexValueSize], gx[kTavexValueSize], z[kTavexValueSize];
  WBDecodeValue(hello, sealed);
  if (!tavexDecryptWithPassword(password, passwordLength, sealed, kTavexValueSize, gx))
    return tavexFail(context, TAVEX_ERROR_CLIENT_HELLO, TAVEX_HELLO_NOT_DECRYPTED);
  // A wrong password decrypts to a value at random; one outside the group's range is refused
  // like a wrong proof.
  if (!tavexPeerValueAcceptable(gx)) return tavexFail(context, TAVEX_ERROR_INTEGRITY);
  if (tavexSharedSecret(client.GetPrivateValue(), gx, z) != TAVEX_OK)
    return tavexFail(context, TAVEX_ERROR_CLIENT_HELLO, TAVEX_NO_MEMORY);

  uint8_t expected[kTavexDigestSize];
  const bool hashed = tavexSha1({{client.GetMac(), client.GetMacLen()}, {z, kTavexValueSize}}, expected);
  if (!hashed || !QVNT_MemEqualCT(expected, proof, kTavexDigestSize)) {
    QVNT_Wipe(z, sizeof(z));
    return tavexFail(context, hashed ? TAVEX_ERROR_INTEGRITY : TAVEX_ERROR_CLIENT_HELLO);
  }
  LINK_LOG_INFO(" CleintHello's Hash Value same");
  rc = tavexCheckNoIntegrity(context, view, TAVEX_ERROR_INTEGRITY_LENGTH);
  if (rc != TAVEX_OK) {
    QVNT_Wipe(z, sizeof(z));
    return rc;
  }
  // SK' hashes the server's identity first; the server accepts only its own, so both ends hash
  // the same bytes.
  const bool derived = tavexDeriveKeys(context, peerIdentity, {client.GetMac(), client.GetMacLen()}, gx,
                                       client.GetPublicValue(), z);
  QVNT_Wipe(z, sizeof(z));
  if (!derived) return tavexFail(context, TAVEX_ERROR_CLIENT_HELLO, TAVEX_NO_MEMORY);
  context.state = TAVEX_STATE_AFTER_CLIENT_HELLO;
  return TAVEX_OK;
}

int32_t GeneratorServerAck(BraxContext& brax, std::vector<uint8_t>& out) {
  return tavexAckStep(brax.tavex, TavexRole::Client, TAVEX_STATE_AFTER_CLIENT_HELLO, TAVEX_SERVER_ACK, 0x01,
                      TAVEX_STATE_AFTER_SERVER_ACK, out);
}

int32_t ParserClientAck(BraxContext& brax, const uint8_t* message, size_t length) {
  TavexContext& context = brax.tavex;
  const int32_t rc = tavexCheckAck(context, TAVEX_STATE_AFTER_SERVER_ACK, TAVEX_CLIENT_ACK, 0x02,
                                   TAVEX_ERROR_ACK, TAVEX_ERROR_CLIENT_ACK_VALUE, message, length);
  if (rc == TAVEX_OK) {
    LINK_LOG_INFO(" ParserACK Hash value valid ");
    context.state = TAVEX_STATE_FINISHED;
  }
  return rc;
}

}  // namespace tavex_client
}  // namespace MorvaneKeldaNamespace
