// The key-exchange state of the link: whether this side is the server role, whether the
// exchange has finished on the current connection, and the role object that runs it. Once
// established, it turns outgoing packets into protected records and records back into packets.
//
// Threads: parseSecurityPacket and the hello and acknowledgement builders run on the event
// channel's receive thread; encryptData on send threads, decryptData on receive threads; init
// on host threads and the message handler's. Each call works on the role object it found when
// it began, so an init meanwhile does not pull the object from under it.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace MorvaneKeldaNamespace {

class SecurityBrax;

class SecurityHandler {
 public:
  explicit SecurityHandler(bool isServer);
  ~SecurityHandler();
  SecurityHandler(const SecurityHandler&) = delete;
  SecurityHandler& operator=(const SecurityHandler&) = delete;

  // Starts a new exchange for the role: the previous one, its keys and established go.
  void init(bool isServer);
  bool isServer() const { return _isServer; }
  bool isEstablished() const { return _established.load(std::memory_order_acquire); }
  bool hasObject() const;

  // One received SECURITY_KEY_EXCHANGE payload (its sub-type byte first): 3 this side's hello
  // is due, 4 its acknowledgement, 2 the exchange finished, 1 a step failed, -1 not for this
  // role.
  int parseSecurityPacket(const uint8_t* payload, size_t length);
  // The payload of this side's hello or acknowledgement (sub-type byte first); empty when it
  // cannot be built.
  std::vector<uint8_t> createHelloPacket(const uint8_t* password, size_t length);
  std::vector<uint8_t> createAckPacket();

  // A whole packet into a record, and back; nothing before the exchange finished or when the
  // record does not check.
  std::optional<std::vector<uint8_t>> encryptData(const uint8_t* packet, size_t length);
  std::optional<std::vector<uint8_t>> decryptData(const uint8_t* record, size_t length);
  // The most bytes a record adds to the packet it carries; 0 without a role object.
  int getEncryptOverhead() const;

  // The current role object, for the tests that look into the exchange.
  std::shared_ptr<SecurityBrax> object() const;

 private:
  // The role object with the role it was made for, taken together under the lock: an init on
  // another thread replaces both at once.
  struct Role {
    std::shared_ptr<SecurityBrax> brax;
    bool server = false;
  };
  Role current() const;
  // Sets the established flag only while brax is still the role object (an init meanwhile has
  // started a new exchange, which this one must not mark finished).
  void markEstablished(const std::shared_ptr<SecurityBrax>& brax);

  std::atomic<bool> _isServer;
  std::atomic<bool> _established{false};
  mutable std::mutex _objectLock;
  std::shared_ptr<SecurityBrax> _object;
};

}  // namespace MorvaneKeldaNamespace
