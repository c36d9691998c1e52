// The key exchange and the records of both roles against the simulated phone's own exchange
// (tests/phonesim/tavex_peer.py), and against openssl for the values on the wire.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "LinkPhoneFixture.h"
#include "SecurityClientLibrary/BraxApi_Server.h"
#include "SecurityClientLibrary/SecurityBrax.h"
#include "SecurityClientLibrary/SecurityHandler.h"
#include "SecurityClientLibrary/TavexCrypto.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/RunProgram.h"

namespace link_test {
namespace {

const std::string kPassword = "5e55104b3e7a";  // a session key's bytes, hex

std::string bytesText(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }
std::vector<uint8_t> vectorOf(const std::string& bytes) { return {bytes.begin(), bytes.end()}; }
std::string hexOf(const std::vector<uint8_t>& bytes) { return link_test::hexOf(bytesText(bytes)); }
std::string hexOf(const uint8_t* bytes, size_t length) {
  return link_test::hexOf(std::string(bytes, bytes + length));
}
std::vector<uint8_t> fromHex(const std::string& hex) { return vectorOf(bytesOf(hex)); }

// The phone's exchange in one role, driven line by line.
class PhonePeer {
 public:
  PhonePeer(const std::string& role, const std::string& passwordHex, const std::string& identity,
            std::vector<std::string> extra = {}) {
    std::vector<std::string> argv = {"/usr/bin/python3", KELDA_SOURCE_DIR "/tests/phonesim/tavex_peer.py",
                                     "--role",           role,
                                     "--password",       passwordHex,
                                     "--identity",       identity};
    argv.insert(argv.end(), extra.begin(), extra.end());
    _process = std::make_unique<kelda_test::ChildProcess>(argv);
    std::string line;
    _ready = _process->WaitForPrefix("READY", line, std::chrono::seconds(30));
  }
  bool ready() const { return _ready; }
  // The answer line to one command.
  std::string ask(const std::string& command) {
    std::string line;
    if (!_process->WriteLine(command) || !_process->ReadLine(line, std::chrono::seconds(30)))
      return "TIMEOUT";
    return line;
  }
  // A message the phone built; empty when it answered otherwise.
  std::vector<uint8_t> message(const std::string& command) {
    const std::string line = ask(command);
    return line.rfind("MSG ", 0) == 0 ? fromHex(line.substr(4)) : std::vector<uint8_t>{};
  }

 private:
  std::unique_ptr<kelda_test::ChildProcess> _process;
  bool _ready = false;
};

std::vector<uint8_t> withStep(uint8_t step, const std::vector<uint8_t>& message) {
  std::vector<uint8_t> payload{step};
  payload.insert(payload.end(), message.begin(), message.end());
  return payload;
}
std::vector<uint8_t> withoutStep(const std::vector<uint8_t>& payload) {
  return payload.empty() ? payload : std::vector<uint8_t>(payload.begin() + 1, payload.end());
}

int errorTypeOf(SecurityHandler& handler) { return handler.object()->context().tavex.eErrorType; }

const std::vector<uint8_t> kKey = fromHex(kPassword);

// What each side sent during one exchange.
struct Exchange {
  std::vector<uint8_t> serverHello, clientHello, serverAck, clientAck;
};

// Runs the exchange between the handler and the phone as far as it goes; the sizes of what
// passed are in the result.
Exchange runExchange(SecurityHandler& pc, PhonePeer& phone, const std::vector<uint8_t>& password = kKey) {
  Exchange seen;
  if (!pc.isServer()) {
    seen.serverHello = withoutStep(pc.createHelloPacket(password.data(), password.size()));
    if (phone.ask("parse " + hexOf(seen.serverHello)) != "OK") return seen;
    seen.clientHello = phone.message("hello");
    if (pc.parseSecurityPacket(withStep(1, seen.clientHello).data(), seen.clientHello.size() + 1) != 4)
      return seen;
    seen.serverAck = withoutStep(pc.createAckPacket());
    if (phone.ask("parse " + hexOf(seen.serverAck)) != "OK") return seen;
    seen.clientAck = phone.message("ack");
    pc.parseSecurityPacket(withStep(3, seen.clientAck).data(), seen.clientAck.size() + 1);
  } else {
    seen.serverHello = phone.message("hello");
    if (pc.parseSecurityPacket(withStep(0, seen.serverHello).data(), seen.serverHello.size() + 1) != 3)
      return seen;
    seen.clientHello = withoutStep(pc.createHelloPacket(password.data(), password.size()));
    if (phone.ask("parse " + hexOf(seen.clientHello)) != "OK") return seen;
    seen.serverAck = phone.message("ack");
    if (pc.parseSecurityPacket(withStep(2, seen.serverAck).data(), seen.serverAck.size() + 1) != 4)
      return seen;
    seen.clientAck = withoutStep(pc.createAckPacket());
    phone.ask("parse " + hexOf(seen.clientAck));
  }
  return seen;
}

class KeyExchangeRoles : public ::testing::TestWithParam<bool> {};

// Both roles finish with the phone, and the records of each direction open at the other end.
TEST_P(KeyExchangeRoles, FinishesAndCarriesRecordsBothWays) {
  const bool pcIsServer = GetParam();
  SecurityHandler pc(pcIsServer);
  PhonePeer phone(pcIsServer ? "client" : "server", kPassword, kLinkUserIdentity);
  ASSERT_TRUE(phone.ready());
  const Exchange seen = runExchange(pc, phone);
  EXPECT_EQ(seen.serverHello.size(), 154u);
  EXPECT_EQ(seen.clientHello.size(), 174u);
  EXPECT_EQ(seen.serverAck.size(), 36u);
  EXPECT_EQ(seen.clientAck.size(), 36u);
  ASSERT_TRUE(pc.isEstablished());
  EXPECT_EQ(phone.ask("secret"), "SKPRIME " + hexOf(pc.object()->context().tavex.pSKPrime, 20));

  struct Size {
    size_t packet, record, ciphertext;
  };
  for (const Size& size : {Size{1450, 1492, 1456}, Size{4, 52, 16}, Size{16, 68, 32}}) {
    std::vector<uint8_t> packet(size.packet);
    for (size_t i = 0; i < packet.size(); ++i) packet[i] = uint8_t(i * 7 + 3);
    const std::optional<std::vector<uint8_t>> record = pc.encryptData(packet.data(), packet.size());
    ASSERT_TRUE(record) << size.packet;
    EXPECT_EQ(record->size(), size.record);
    EXPECT_EQ(hexOf(std::vector<uint8_t>(record->begin() + 7, record->begin() + 11)),
              hexOf(std::vector<uint8_t>{0, 0, uint8_t(size.ciphertext >> 8), uint8_t(size.ciphertext)}));
    EXPECT_EQ(phone.ask("open " + hexOf(*record)), "PLAIN " + hexOf(packet));

    const std::vector<uint8_t> fromPhone = phone.message("seal " + hexOf(packet));
    const std::optional<std::vector<uint8_t>> opened = pc.decryptData(fromPhone.data(), fromPhone.size());
    ASSERT_TRUE(opened) << size.packet;
    EXPECT_EQ(hexOf(*opened), hexOf(packet));
  }
}

INSTANTIATE_TEST_SUITE_P(PcRole, KeyExchangeRoles, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Server" : "Client"; });

TEST(KeyExchange, WrongKeyFailsTheClientHelloAtTheClient) {
  // The PC as client: its check of the phone's proof fails.
  {
    SecurityHandler pc(false);
    PhonePeer phone("server", "00" + kPassword, kLinkUserIdentity);
    ASSERT_TRUE(phone.ready());
    const Exchange seen = runExchange(pc, phone);
    EXPECT_EQ(seen.clientHello.size(), 174u);
    EXPECT_TRUE(seen.serverAck.empty()) << "no acknowledgement after a failed hello";
    EXPECT_FALSE(pc.isEstablished());
    EXPECT_EQ(errorTypeOf(pc), 131);
  }
  // The PC as server: the phone's check of the PC's proof fails.
  {
    SecurityHandler pc(true);
    PhonePeer phone("client", "00" + kPassword, kLinkUserIdentity);
    ASSERT_TRUE(phone.ready());
    const std::vector<uint8_t> hello = phone.message("hello");
    ASSERT_EQ(pc.parseSecurityPacket(withStep(0, hello).data(), hello.size() + 1), 3);
    const std::vector<uint8_t> answer = withoutStep(pc.createHelloPacket(kKey.data(), kKey.size()));
    EXPECT_EQ(phone.ask("parse " + hexOf(answer)), "ERR 131");
  }
}

TEST(KeyExchange, AnotherIdentityBringsTheErrorMessageOf154) {
  // The PC as server refuses the phone's identity with the 11-byte message of type 154.
  {
    SecurityHandler pc(true);
    PhonePeer phone("client", kPassword, "000001");
    ASSERT_TRUE(phone.ready());
    const std::vector<uint8_t> hello = phone.message("hello");
    ASSERT_EQ(pc.parseSecurityPacket(withStep(0, hello).data(), hello.size() + 1), 3);
    const std::vector<uint8_t> answer = pc.createHelloPacket(kKey.data(), kKey.size());
    EXPECT_EQ(hexOf(answer), "01019a000000000000000000");
    EXPECT_EQ(phone.ask("parse " + hexOf(withoutStep(answer))), "ERR 154");
  }
  // The PC as client fails on the phone's message of type 154.
  {
    SecurityHandler pc(false);
    PhonePeer phone("server", kPassword, "000001");
    ASSERT_TRUE(phone.ready());
    const Exchange seen = runExchange(pc, phone);
    EXPECT_EQ(seen.clientHello.size(), 11u);
    EXPECT_FALSE(pc.isEstablished());
    EXPECT_EQ(errorTypeOf(pc), 154);
    EXPECT_TRUE(pc.createAckPacket().empty()) << "the client's generators fail after an error message";
  }
}

// The peer's public value 0, 1 and p - 1 would fix the shared secret whatever the password.
TEST(KeyExchange, PeerValueOutsideTheGroupFails) {
  for (const char* value : {"0", "1", "-1"}) {
    SecurityHandler pc(false);
    PhonePeer phone("server", kPassword, kLinkUserIdentity, {"--public", value});
    ASSERT_TRUE(phone.ready());
    const Exchange seen = runExchange(pc, phone);
    EXPECT_FALSE(pc.isEstablished()) << value;
    EXPECT_EQ(errorTypeOf(pc), 131) << value;
  }
  SecurityHandler server(true);
  PhonePeer phone("client", kPassword, kLinkUserIdentity, {"--public", "1"});
  ASSERT_TRUE(phone.ready());
  const std::vector<uint8_t> hello = phone.message("hello");
  ASSERT_EQ(server.parseSecurityPacket(withStep(0, hello).data(), hello.size() + 1), 3);
  EXPECT_TRUE(server.createHelloPacket(kKey.data(), kKey.size()).empty());
  EXPECT_EQ(errorTypeOf(server), 131);
}

TEST(KeyExchange, ServerRefusesEveryStepAfterSixFailures) {
  SecurityHandler pc(true);
  PhonePeer phone("client", kPassword, kLinkUserIdentity);
  ASSERT_TRUE(phone.ready());
  std::vector<uint8_t> hello = phone.message("hello");
  std::vector<uint8_t> broken = hello;
  broken[0] = 2;  // version 2
  auto& context = const_cast<BraxContext&>(pc.object()->context());
  auto& server = const_cast<TavexServer&>(static_cast<const SecurityBraxServer&>(*pc.object()).tavex());
  for (int failure = 1; failure <= 6; ++failure) {
    EXPECT_EQ(brax_server::ParseServerHello(&context, server, broken.data(), broken.size()), TAVEX_REJECTED)
        << failure;
    EXPECT_EQ(context.tavex.eErrorType, 129);
  }
  EXPECT_EQ(brax_server::ParseServerHello(&context, server, hello.data(), hello.size()), TAVEX_LOGIN_USED_UP);
  EXPECT_EQ(context.tavex.eErrorType, 150);
  EXPECT_EQ(pc.parseSecurityPacket(withStep(0, hello).data(), hello.size() + 1), 1);
  // A new connection starts with the count anew.
  pc.init(true);
  EXPECT_EQ(pc.parseSecurityPacket(withStep(0, hello).data(), hello.size() + 1), 3);
}

// Steps that are not this role's, and a step without a message.
TEST(KeyExchange, StepsOfTheOtherRoleAreRefused) {
  struct Case {
    bool server;
    std::vector<uint8_t> payload;
    int result;
  };
  const Case cases[] = {
      {true, {1, 1, 2}, -1}, {true, {3, 1, 4}, -1}, {false, {0, 1, 2}, -1}, {false, {2, 1, 3}, -1},
      {true, {0}, 1},        {false, {1}, 1},       {true, {9, 1}, -1},     {false, {}, -1},
  };
  for (const Case& c : cases) {
    SecurityHandler pc(c.server);
    if (!c.server) pc.createHelloPacket(kKey.data(), kKey.size());
    EXPECT_EQ(pc.parseSecurityPacket(c.payload.data(), c.payload.size()), c.result)
        << c.server << " " << hexOf(c.payload);
    EXPECT_FALSE(pc.isEstablished());
  }
  SecurityHandler early(false);
  const uint8_t packet[] = {3, 21, 0, 8, 1, 0, 0, 0};
  EXPECT_FALSE(early.encryptData(packet, sizeof(packet))) << "no records before the exchange";
  EXPECT_EQ(early.getEncryptOverhead(), 52);
}

// Records that must not open: changed bits, another integrity type, a record of the role's own
// type reflected back, or of a type this role does not take.
TEST(KeyExchange, RecordsThatDoNotCheckAreRefused) {
  for (const bool pcIsServer : {false, true}) {
    SecurityHandler pc(pcIsServer);
    PhonePeer phone(pcIsServer ? "client" : "server", kPassword, kLinkUserIdentity);
    ASSERT_TRUE(phone.ready());
    runExchange(pc, phone);
    ASSERT_TRUE(pc.isEstablished());
    const std::vector<uint8_t> packet = fromHex("0315000801000000");
    const std::vector<uint8_t> good = phone.message("seal 0315000801000000");
    ASSERT_EQ(good.size(), 52u);
    struct Case {
      const char* what;
      std::function<void(std::vector<uint8_t>&)> change;
      int errorType;
    };
    const Case cases[] = {
        {"MAC bit", [](auto& r) { r[r.size() - 1] ^= 0x01; }, 144},
        {"integrity type 0", [](auto& r) { r[11 + 16] = 0; }, 131},
        {"integrity type 2", [](auto& r) { r[11 + 16] = 2; }, 131},
        {"own record type", [&](auto& r) { r[1] = pcIsServer ? 17 : 18; }, 133},
        {"error type", [](auto& r) { r[1] = 150; }, 150},
        {"version 2", [](auto& r) { r[0] = 2; }, 129},
        {"cut short", [](auto& r) { r.resize(40); }, 151},
        {"ciphertext bit", [](auto& r) { r[11 + 5] ^= 0x10; }, 144},
    };
    for (const Case& c : cases) {
      std::vector<uint8_t> record = good;
      c.change(record);
      EXPECT_FALSE(pc.decryptData(record.data(), record.size())) << c.what;
      EXPECT_EQ(errorTypeOf(pc), c.errorType) << c.what;
    }
    // After a refused record the server answers with error messages of that type, the client
    // refuses to build records, until a record opens again.
    const std::optional<std::vector<uint8_t>> after = pc.encryptData(packet.data(), packet.size());
    if (pcIsServer) {
      ASSERT_TRUE(after);
      EXPECT_EQ(hexOf(*after), "0190000000000000000000") << "the server's error message";
    } else {
      EXPECT_FALSE(after);
    }
    EXPECT_TRUE(pc.decryptData(good.data(), good.size()));
    EXPECT_TRUE(pc.encryptData(packet.data(), packet.size()));
  }
}

// openssl recomputes the password key and E from the PC's Gy, and one record's ciphertext and
// MAC from SK'.
TEST(KeyExchange, OpensslRecomputesTheWireValues) {
  const std::string openssl = kelda_test::FindProgram("openssl");
  ASSERT_FALSE(openssl.empty());
  SecurityHandler pc(false);
  PhonePeer phone("server", kPassword, kLinkUserIdentity);
  ASSERT_TRUE(phone.ready());
  const Exchange seen = runExchange(pc, phone);
  ASSERT_TRUE(pc.isEstablished());
  const auto& client = static_cast<const SecurityBraxClient&>(*pc.object());

  auto run = [&](std::vector<std::string> argv, const std::string& input) {
    argv.insert(argv.begin(), openssl);
    kelda_test::RunOptions options;
    options.input = input;
    const kelda_test::RunResult result = kelda_test::Run(argv, options);
    EXPECT_EQ(result.exitCode, 0) << argv[1];
    return result.out;
  };
  const std::string passwordKey =
      link_test::hexOf(run({"dgst", "-sha1", "-binary"}, bytesText(kKey))).substr(0, 32);
  const std::string gy(client.tavex().GetPublicValue(), client.tavex().GetPublicValue() + 128);
  const std::string e =
      run({"enc", "-aes-128-cbc", "-nopad", "-K", passwordKey, "-iv", std::string(32, '0')}, gy);
  // The hello value is E itself, after the header, the identity length and the identity.
  EXPECT_EQ(link_test::hexOf(e),
            hexOf(std::vector<uint8_t>(seen.serverHello.begin() + 21, seen.serverHello.begin() + 21 + 128)));

  const std::string skPrime(pc.object()->context().tavex.pSKPrime,
                            pc.object()->context().tavex.pSKPrime + 20);
  const std::string recordKey =
      link_test::hexOf(run({"dgst", "-sha1", "-binary"}, skPrime + '\0')).substr(0, 32);
  const std::string macKey = link_test::hexOf(run({"dgst", "-sha1", "-binary"}, skPrime + '\xff'));
  const std::string packet = bytesOf("0321000801000000000000000000000000000041");
  const std::optional<std::vector<uint8_t>> record = pc.encryptData(vectorOf(packet).data(), packet.size());
  ASSERT_TRUE(record);
  const std::string ciphertext = run({"enc", "-aes-128-ecb", "-K", recordKey}, packet);
  ASSERT_EQ(ciphertext.size(), 32u);
  EXPECT_EQ(link_test::hexOf(ciphertext),
            hexOf(std::vector<uint8_t>(record->begin() + 11, record->begin() + 43)));
  const std::string mac =
      run({"mac", "-digest", "SHA1", "-macopt", "hexkey:" + macKey, "-binary", "HMAC"}, ciphertext);
  EXPECT_EQ(link_test::hexOf(mac), hexOf(std::vector<uint8_t>(record->end() - 20, record->end())));
}

}  // namespace
}  // namespace link_test
