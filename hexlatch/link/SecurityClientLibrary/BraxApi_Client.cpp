#include "SecurityClientLibrary/BraxApi_Client.h"

#include "SecurityClientLibrary/TAVEX_Client.h"
#include "SecurityClientLibrary/TavexShared.h"
#include "framework/FrameworkLog.h"

namespace MorvaneKeldaNamespace {
namespace brax_client {

int32_t GeneratorServerHello(BraxContext* context, TavexClient& client, const uint8_t* password,
                             int32_t passwordLength, std::vector<uint8_t>& out) {
  if (!context || !password || passwordLength <= 0 || context->UserIDLen <= 0) return TAVEX_MISSING_ARGUMENT;
  const int32_t rc =
      tavex_client::GeneratorServerHello(*context, client, password, size_t(passwordLength), out);
  if (rc != TAVEX_OK) LINK_LOG_ERROR("GeneratorServerHello login count  [ : %d ]", int(context->loginCount));
  return rc;
}

int32_t ParseClientHello(BraxContext* context, TavexClient& client, const uint8_t* password,
                         int32_t passwordLength, const uint8_t* message, size_t length) {
  if (!context || !message || length == 0) return TAVEX_MISSING_ARGUMENT;
  if (!password || passwordLength <= 0) return TAVEX_MISSING_ARGUMENT;
  const int32_t rc =
      tavex_client::ParseClientHello(*context, client, password, size_t(passwordLength), message, length);
  if (rc != TAVEX_OK) LINK_LOG_ERROR("ParseClientHello login count  [ : %d ]", int(context->loginCount));
  return rc;
}

int32_t GeneratorServerAck(BraxContext* context, std::vector<uint8_t>& out) {
  if (!context) return TAVEX_MISSING_ARGUMENT;
  const int32_t rc = tavex_client::GeneratorServerAck(*context, out);
  if (rc != TAVEX_OK) LINK_LOG_ERROR("GeneratorServerAck login count  [ : %d ]", int(context->loginCount));
  return rc;
}

int32_t ParserClientAck(BraxContext* context, const uint8_t* message, size_t length) {
  if (!context || !message || length == 0) return TAVEX_MISSING_ARGUMENT;
  return tavex_client::ParserClientAck(*context, message, length);
}

int32_t GeneratorRecordMsg(BraxContext* context, const uint8_t* packet, size_t length,
                           std::vector<uint8_t>& out) {
  if (!context || !packet || length == 0) return TAVEX_MISSING_ARGUMENT;
  return tavexGeneratorRecordMsg(context->tavex, TavexRole::Client, packet, length, out);
}

int32_t ParseRecordMsg(BraxContext* context, const uint8_t* record, size_t length,
                       std::vector<uint8_t>& out) {
  if (!context || !record || length == 0) return TAVEX_MISSING_ARGUMENT;
  const int32_t rc = tavexParseRecordMsg(context->tavex, TavexRole::Client, record, length, out);
  if (rc != TAVEX_OK) context->loginCount = 0;
  return rc;
}

}  // namespace brax_client
}  // namespace MorvaneKeldaNamespace
