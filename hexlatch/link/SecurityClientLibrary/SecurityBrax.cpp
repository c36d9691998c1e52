#include "SecurityClientLibrary/SecurityBrax.h"

#include <cstring>

#include "QvntMemory.h"
#include "SecurityClientLibrary/BraxApi_Client.h"
#include "SecurityClientLibrary/BraxApi_Server.h"
#include "SecurityClientLibrary/TavexCrypto.h"
#include "framework/FrameworkLog.h"

#ifndef KELDA_LINK_USER_IDENTITY
#error "KELDA_LINK_USER_IDENTITY: the six-digit user identity of the link is a build setting"
#endif

namespace MorvaneKeldaNamespace {

const char kLinkUserIdentity[] = KELDA_LINK_USER_IDENTITY;
static_assert(sizeof(kLinkUserIdentity) == 7, "the user identity has six digits");

namespace {

std::optional<std::vector<uint8_t>> built(int32_t rc, std::vector<uint8_t>& out) {
  if (rc != TAVEX_OK) return std::nullopt;
  return std::move(out);
}

void initializeContext(BraxContext& context, int role) {
  InitBraxContext(&context, role, reinterpret_cast<const uint8_t*>(kLinkUserIdentity),
                  int32_t(std::strlen(kLinkUserIdentity)));
  context.tavex.state = TAVEX_STATE_READY;
  context.loginCount = 5;
}

}  // namespace

SecurityBraxClient::~SecurityBraxClient() { tavexWipe(_password); }

void SecurityBraxClient::initialize() {
  initializeContext(_context, 1);
  LINK_LOG_INFO("SecurityBraxClient::initialize() is called");
}

std::optional<std::vector<uint8_t>> SecurityBraxClient::createHelloPacket(const uint8_t* password,
                                                                          size_t length) {
  LINK_LOG_INFO("SecurityBraxClient::createHelloPacket() is called");
  tavexWipe(_password);
  _password.assign(password, password + (password ? length : 0));
  std::vector<uint8_t> out;
  return built(
      brax_client::GeneratorServerHello(&_context, _tavex, _password.data(), int32_t(_password.size()), out),
      out);
}

std::optional<std::vector<uint8_t>> SecurityBraxClient::generatorClientAck() {
  std::vector<uint8_t> out;
  return built(brax_client::GeneratorServerAck(&_context, out), out);
}

int SecurityBraxClient::parseServerHello(const uint8_t* message, size_t length) {
  return brax_client::ParseClientHello(&_context, _tavex, _password.data(), int32_t(_password.size()),
                                       message, length) == TAVEX_OK
             ? 0
             : 1;
}

int SecurityBraxClient::parseServerAck(const uint8_t* message, size_t length) {
  return brax_client::ParserClientAck(&_context, message, length) == TAVEX_OK ? 0 : 1;
}

std::optional<std::vector<uint8_t>> SecurityBraxClient::encryptData(const uint8_t* packet, size_t length) {
  std::vector<uint8_t> out;
  return built(brax_client::GeneratorRecordMsg(&_context, packet, length, out), out);
}

std::optional<std::vector<uint8_t>> SecurityBraxClient::decryptData(const uint8_t* record, size_t length) {
  std::vector<uint8_t> out;
  return built(brax_client::ParseRecordMsg(&_context, record, length, out), out);
}

void SecurityBraxServer::initialize() {
  initializeContext(_context, 0);
  LINK_LOG_INFO("SecurityBraxServer::initialize() is called");
}

std::optional<std::vector<uint8_t>> SecurityBraxServer::createHelloPacket(const uint8_t* password,
                                                                          size_t length) {
  LINK_LOG_INFO("SecurityBraxServer::createHelloPacket() is called");
  std::vector<uint8_t> out;
  const int32_t rc = brax_server::GeneratorClientHello(&_context, _tavex, password, int32_t(length), out);
  LINK_LOG_INFO(rc == TAVEX_OK ? "generatorClientHello success" : "generatorClientHello fail");
  return built(rc, out);
}

std::optional<std::vector<uint8_t>> SecurityBraxServer::generatorClientAck() {
  LINK_LOG_INFO("generatorClientAck");
  std::vector<uint8_t> out;
  const int32_t rc = brax_server::GeneratorClientAck(&_context, out);
  LINK_LOG_INFO(rc == TAVEX_OK ? "generatorClientAck success" : "generatorClientAck fail");
  return built(rc, out);
}

int SecurityBraxServer::parseServerHello(const uint8_t* message, size_t length) {
  LINK_LOG_INFO("parseServerHello");
  if (brax_server::ParseServerHello(&_context, _tavex, message, length) != TAVEX_OK) {
    LINK_LOG_ERROR("parseServerHello failed. error type :%d", int(_context.tavex.eErrorType));
    return 1;
  }
  LINK_LOG_INFO("parseServerHello success");
  return 0;
}

int SecurityBraxServer::parseServerAck(const uint8_t* message, size_t length) {
  LINK_LOG_INFO("parseServerAck");
  const bool ok = brax_server::ParseServerAck(&_context, message, length) == TAVEX_OK;
  LINK_LOG_INFO(ok ? "parseServerAck success" : "parseServerAck fail");
  return ok ? 0 : 1;
}

std::optional<std::vector<uint8_t>> SecurityBraxServer::encryptData(const uint8_t* packet, size_t length) {
  std::vector<uint8_t> out;
  const int32_t rc = brax_server::GeneratorRecordMsg(&_context, packet, length, out);
  if (rc != TAVEX_OK) LINK_LOG_ERROR("encryptData fail");
  return built(rc, out);
}

std::optional<std::vector<uint8_t>> SecurityBraxServer::decryptData(const uint8_t* record, size_t length) {
  std::vector<uint8_t> out;
  const int32_t rc = brax_server::ParseRecordMsg(&_context, record, length, out);
  return built(rc, out);
}

}  // namespace MorvaneKeldaNamespace
