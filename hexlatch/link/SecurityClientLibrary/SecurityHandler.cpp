#include "SecurityClientLibrary/SecurityHandler.h"

#include "SecurityClientLibrary/SecurityBrax.h"
#include "framework/FrameworkLog.h"

namespace MorvaneKeldaNamespace {
namespace {

enum KeyExchangeStep : uint8_t {
  STEP_SERVER_HELLO = 0,  // from the client role
  STEP_CLIENT_HELLO = 1,  // from the server role
  STEP_SERVER_ACK = 2,
  STEP_CLIENT_ACK = 3,
};

enum ParseResult : int {
  PARSE_NOT_FOR_ROLE = -1,
  PARSE_FAILED = 1,
  PARSE_FINISHED = 2,
  PARSE_SEND_HELLO = 3,
  PARSE_SEND_ACK = 4,
};

std::vector<uint8_t> withStep(uint8_t step, const std::vector<uint8_t>& message) {
  std::vector<uint8_t> payload;
  payload.reserve(message.size() + 1);
  payload.push_back(step);
  payload.insert(payload.end(), message.begin(), message.end());
  return payload;
}

}  // namespace

SecurityHandler::SecurityHandler(bool isServer) : _isServer(isServer) { init(isServer); }

SecurityHandler::~SecurityHandler() = default;

void SecurityHandler::init(bool isServer) {
  std::shared_ptr<SecurityBrax> object;
  if (isServer)
    object = std::make_shared<SecurityBraxServer>();
  else
    object = std::make_shared<SecurityBraxClient>();
  object->initialize();
  std::lock_guard<std::mutex> lock(_objectLock);
  _isServer = isServer;
  _established.store(false, std::memory_order_release);
  _object = std::move(object);
}

bool SecurityHandler::hasObject() const { return object() != nullptr; }

std::shared_ptr<SecurityBrax> SecurityHandler::object() const {
  std::lock_guard<std::mutex> lock(_objectLock);
  return _object;
}

SecurityHandler::Role SecurityHandler::current() const {
  std::lock_guard<std::mutex> lock(_objectLock);
  return Role{_object, _isServer.load()};
}

void SecurityHandler::markEstablished(const std::shared_ptr<SecurityBrax>& brax) {
  std::lock_guard<std::mutex> lock(_objectLock);
  // Written after the keys: the record threads read the flag before they read them.
  if (_object == brax) _established.store(true, std::memory_order_release);
}

int SecurityHandler::parseSecurityPacket(const uint8_t* payload, size_t length) {
  LINK_LOG_INFO("parseSecurityPacket(). type: %u", length > 0 && payload ? unsigned(payload[0]) : 0u);
  const auto [brax, server] = current();
  if (!brax || !payload || length == 0) {
    LINK_LOG_INFO("parseSecurityPacket(). Unknown.");
    return PARSE_NOT_FOR_ROLE;
  }
  const uint8_t* message = payload + 1;
  const size_t messageLength = length - 1;
  int result = PARSE_NOT_FOR_ROLE;
  switch (payload[0]) {
    case STEP_SERVER_HELLO:
      LINK_LOG_INFO("parseSecurityPacket(). Server Hello");
      if (!server) {
        LINK_LOG_INFO("parseSecurityPacket(). not server.");
        break;
      }
      LINK_LOG_INFO("parseSecurityPacket(). server. length: %u", unsigned(messageLength));
      result = brax->parseServerHello(message, messageLength) == 0 ? PARSE_SEND_HELLO : PARSE_FAILED;
      LINK_LOG_INFO("parseSecurityPacket(). result: %d", result);
      return result;
    case STEP_CLIENT_HELLO:
      LINK_LOG_INFO("parseSecurityPacket(). Client Hello");
      if (server) break;
      result = brax->parseServerHello(message, messageLength) == 0 ? PARSE_SEND_ACK : PARSE_FAILED;
      LINK_LOG_INFO("parseSecurityPacket(). result: %d", result);
      return result;
    case STEP_SERVER_ACK:
      LINK_LOG_INFO("parseSecurityPacket(). Server Ack");
      if (!server) break;
      result = brax->parseServerAck(message, messageLength) == 0 ? PARSE_SEND_ACK : PARSE_FAILED;
      LINK_LOG_INFO("parseSecurityPacket(). result: %d", result);
      return result;
    case STEP_CLIENT_ACK:
      LINK_LOG_INFO("parseSecurityPacket(). Client Ack");
      if (server) break;
      if (brax->parseServerAck(message, messageLength) != 0) return PARSE_FAILED;
      markEstablished(brax);
      return PARSE_FINISHED;
    default:
      break;
  }
  LINK_LOG_INFO("parseSecurityPacket(). Unknown.");
  return PARSE_NOT_FOR_ROLE;
}

std::vector<uint8_t> SecurityHandler::createHelloPacket(const uint8_t* password, size_t length) {
  const auto [brax, server] = current();
  std::optional<std::vector<uint8_t>> message;
  if (brax && password && length > 0) message = brax->createHelloPacket(password, length);
  if (!message) {
    LINK_LOG_ERROR("createHelloPacket() fail");
    return {};
  }
  return withStep(server ? STEP_CLIENT_HELLO : STEP_SERVER_HELLO, *message);
}

std::vector<uint8_t> SecurityHandler::createAckPacket() {
  const auto [brax, server] = current();
  if (!brax) return {};
  const std::optional<std::vector<uint8_t>> message = brax->generatorClientAck();
  if (!message) return {};
  // The server's exchange ends with the acknowledgement it sends; an error message in its
  // place ends nothing.
  if (server && brax->context().tavex.state == TAVEX_STATE_FINISHED) markEstablished(brax);
  return withStep(server ? STEP_CLIENT_ACK : STEP_SERVER_ACK, *message);
}

std::optional<std::vector<uint8_t>> SecurityHandler::encryptData(const uint8_t* packet, size_t length) {
  const std::shared_ptr<SecurityBrax> brax = object();
  if (!brax || !isEstablished()) return std::nullopt;
  return brax->encryptData(packet, length);
}

std::optional<std::vector<uint8_t>> SecurityHandler::decryptData(const uint8_t* record, size_t length) {
  const std::shared_ptr<SecurityBrax> brax = object();
  if (!brax || !isEstablished()) return std::nullopt;
  return brax->decryptData(record, length);
}

int SecurityHandler::getEncryptOverhead() const {
  const std::shared_ptr<SecurityBrax> brax = object();
  return brax ? brax->getEncryptOverhead() : 0;
}

}  // namespace MorvaneKeldaNamespace
