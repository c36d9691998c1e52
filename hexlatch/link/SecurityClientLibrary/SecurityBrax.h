// The role objects of the key exchange: one per connection, holding its context and its side's
// values. Despite their names, each role uses the hello, acknowledgement and parse slots for its
// own side of the exchange: the client builds the Server Hello and reads the Client Hello, the
// server the other way round.
//
// Threads: the handshake slots run on the event channel's receive thread; encryptData on send
// threads and decryptData on receive threads, at once, once the exchange has finished (the
// keys they read do not change after that).
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "SecurityClientLibrary/BraxContext.h"
#include "SecurityClientLibrary/TAVEX_Client.h"
#include "SecurityClientLibrary/TAVEX_Server.h"

namespace MorvaneKeldaNamespace {

// The user identity both ends must share: six decimal digits, a public build setting.
extern const char kLinkUserIdentity[];

class SecurityBrax {
 public:
  virtual ~SecurityBrax() = default;
  virtual void initialize() = 0;
  // This side's hello; nullopt when it cannot be built.
  virtual std::optional<std::vector<uint8_t>> createHelloPacket(const uint8_t* password, size_t length) = 0;
  // This side's acknowledgement.
  virtual std::optional<std::vector<uint8_t>> generatorClientAck() = 0;
  // The peer's hello and the peer's acknowledgement: 0, or 1 for any failure.
  virtual int parseServerHello(const uint8_t* message, size_t length) = 0;
  virtual int parseServerAck(const uint8_t* message, size_t length) = 0;
  virtual std::optional<std::vector<uint8_t>> encryptData(const uint8_t* packet, size_t length) = 0;
  virtual std::optional<std::vector<uint8_t>> decryptData(const uint8_t* record, size_t length) = 0;
  int getEncryptOverhead() const { return kTavexRecordOverhead; }

  // The exchange's state, for the tests that recompute it.
  const BraxContext& context() const { return _context; }

 protected:
  BraxContext _context;
};

class SecurityBraxClient : public SecurityBrax {
 public:
  ~SecurityBraxClient() override;
  void initialize() override;
  std::optional<std::vector<uint8_t>> createHelloPacket(const uint8_t* password, size_t length) override;
  std::optional<std::vector<uint8_t>> generatorClientAck() override;
  int parseServerHello(const uint8_t* message, size_t length) override;
  int parseServerAck(const uint8_t* message, size_t length) override;
  std::optional<std::vector<uint8_t>> encryptData(const uint8_t* packet, size_t length) override;
  std::optional<std::vector<uint8_t>> decryptData(const uint8_t* record, size_t length) override;
  const TavexClient& tavex() const { return _tavex; }

 private:
  TavexClient _tavex;
  // The client reads the server's hello with the password its own hello was built with.
  std::vector<uint8_t> _password;
};

class SecurityBraxServer : public SecurityBrax {
 public:
  void initialize() override;
  std::optional<std::vector<uint8_t>> createHelloPacket(const uint8_t* password, size_t length) override;
  std::optional<std::vector<uint8_t>> generatorClientAck() override;
  int parseServerHello(const uint8_t* message, size_t length) override;
  int parseServerAck(const uint8_t* message, size_t length) override;
  std::optional<std::vector<uint8_t>> encryptData(const uint8_t* packet, size_t length) override;
  std::optional<std::vector<uint8_t>> decryptData(const uint8_t* record, size_t length) override;
  const TavexServer& tavex() const { return _tavex; }

 private:
  TavexServer _tavex;
};

}  // namespace MorvaneKeldaNamespace
