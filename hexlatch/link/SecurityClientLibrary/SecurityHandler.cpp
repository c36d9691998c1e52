#include "SecurityClientLibrary/SecurityHandler.h"

#include "framework/FrameworkLog.h"

namespace MorvaneKeldaNamespace {

SecurityHandler::SecurityHandler(bool isServer) : _isServer(isServer) { init(isServer); }

SecurityHandler::~SecurityHandler() = default;

void SecurityHandler::init(bool isServer) {
  _isServer = isServer;
  _established.store(false, std::memory_order_release);
  _hasObject = true;
}

int SecurityHandler::parseSecurityPacket(const uint8_t* payload, size_t length) {
  LINK_LOG_INFO("parseSecurityPacket(). type: %u", length > 0 && payload ? unsigned(payload[0]) : 0u);
  LINK_LOG_INFO("parseSecurityPacket(). Unknown.");
  return -1;
}

std::vector<uint8_t> SecurityHandler::createHelloPacket(const uint8_t*, size_t) {
  LINK_LOG_ERROR("createHelloPacket() fail");
  return {};
}

std::vector<uint8_t> SecurityHandler::createAckPacket() { return {}; }

std::optional<std::vector<uint8_t>> SecurityHandler::encryptData(const uint8_t*, size_t) {
  return std::nullopt;
}

std::optional<std::vector<uint8_t>> SecurityHandler::decryptData(const uint8_t*, size_t) {
  return std::nullopt;
}

int SecurityHandler::getEncryptOverhead() const { return _hasObject ? 52 : 0; }

}  // namespace MorvaneKeldaNamespace
