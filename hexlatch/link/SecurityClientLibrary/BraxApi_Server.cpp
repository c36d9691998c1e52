#include "SecurityClientLibrary/BraxApi_Server.h"

#include "SecurityClientLibrary/TAVEX_Server.h"
#include "SecurityClientLibrary/TavexShared.h"
#include "framework/FrameworkLog.h"

namespace MorvaneKeldaNamespace {
namespace brax_server {
namespace {

// The count of a connection whose failures are used up refuses the step.
bool loginUsedUp(BraxContext& context) {
  const int32_t count = context.loginCount;
  if (count >= 0 && count <= 5) return false;
  // It stays used up: a count set back to 0 would allow one more try after every refusal.
  context.loginCount = -1;
  context.tavex.eErrorType = TAVEX_ERROR_LOGIN_USED_UP;
  LINK_LOG_ERROR("login count used up [ErrorCode : %d ]", int(TAVEX_LOGIN_USED_UP));
  return true;
}

int32_t counted(BraxContext& context, int32_t rc) {
  if (rc != TAVEX_OK) --context.loginCount;
  return rc;
}

}  // namespace

int32_t ParseServerHello(BraxContext* context, TavexServer& server, const uint8_t* message, size_t length) {
  if (!context || !message || length == 0) return TAVEX_MISSING_ARGUMENT;
  if (loginUsedUp(*context)) return TAVEX_LOGIN_USED_UP;
  return counted(*context, tavex_server::ParseServerHello(*context, server, message, length));
}

int32_t GeneratorClientHello(BraxContext* context, TavexServer& server, const uint8_t* password,
                             int32_t passwordLength, std::vector<uint8_t>& out) {
  if (!context || !password || passwordLength <= 0) return TAVEX_MISSING_ARGUMENT;
  if (loginUsedUp(*context)) return TAVEX_LOGIN_USED_UP;
  return counted(*context,
                 tavex_server::GeneratorClientHello(*context, server, password, size_t(passwordLength), out));
}

int32_t ParseServerAck(BraxContext* context, const uint8_t* message, size_t length) {
  if (!context || !message || length == 0) return TAVEX_MISSING_ARGUMENT;
  if (loginUsedUp(*context)) return TAVEX_LOGIN_USED_UP;
  return counted(*context, tavex_server::ParseServerAck(*context, message, length));
}

int32_t GeneratorClientAck(BraxContext* context, std::vector<uint8_t>& out) {
  if (!context) return TAVEX_MISSING_ARGUMENT;
  if (loginUsedUp(*context)) return TAVEX_LOGIN_USED_UP;
  const int32_t rc = counted(*context, tavex_server::GeneratorClientAck(*context, out));
  if (rc == TAVEX_OK && context->tavex.eErrorType == TAVEX_ERROR_NONE) context->loginCount = 5;
  return rc;
}

int32_t GeneratorRecordMsg(BraxContext* context, const uint8_t* packet, size_t length,
                           std::vector<uint8_t>& out) {
  if (!context || !packet || length == 0) return TAVEX_MISSING_ARGUMENT;
  return counted(*context, tavexGeneratorRecordMsg(context->tavex, TavexRole::Server, packet, length, out));
}

int32_t ParseRecordMsg(BraxContext* context, const uint8_t* record, size_t length,
                       std::vector<uint8_t>& out) {
  if (!context || !record || length == 0) return TAVEX_MISSING_ARGUMENT;
  const int32_t rc = tavexParseRecordMsg(context->tavex, TavexRole::Server, record, length, out);
  if (rc != TAVEX_OK) context->loginCount = 0;
  return rc;
}

}  // namespace brax_server
}  // namespace MorvaneKeldaNamespace
