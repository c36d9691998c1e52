#include "peerweave/core/LattixSecurity.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "peerweave/core/CoreUtil.h"
#include "peerweave/peerweave.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/RunProgram.h"

namespace lattix {
namespace {

const std::string kSecretHex = "000102030405060708090a0b0c0d0e0f1011121314151617";

SecretBytes SecretOf(const std::string& hex) {
  const std::vector<uint8_t> bytes = hex_decode(hex);
  return SecretBytes(bytes.data(), bytes.size());
}

bool UseSecret(const std::string& hex) {
  const SecretBytes s = SecretOf(hex);
  return security_set_group_secret(s.data(), s.size());
}

std::vector<std::string> TextsOf(zmsg_t* m) {
  std::vector<std::string> out;
  for (zframe_t* f = zmsg_first(m); f; f = zmsg_next(m)) out.push_back(zframe_text(f));
  return out;
}

ZmsgPtr Frames(const std::vector<std::string>& frames) {
  ZmsgPtr m = zmsg_make();
  for (const std::string& f : frames) zmsg_add_text(m.get(), f);
  return m;
}

int BoundPort(void* socket) {
  char endpoint[256] = {};
  size_t size = sizeof(endpoint);
  zmq_getsockopt(socket, ZMQ_LAST_ENDPOINT, endpoint, &size);
  return std::atoi(std::strrchr(endpoint, ':') + 1);
}

ZmqSocket PushTo(void* context, int port) {
  ZmqSocket push = zsocket_new(context, ZMQ_PUSH);
  zmq_connect(push.get(), ("tcp://127.0.0.1:" + std::to_string(port)).c_str());
  return push;
}

ZmqSocket PullOnLoopback(void* context, int& port) {
  ZmqSocket pull = zsocket_new(context, ZMQ_PULL);
  zmq_bind(pull.get(), "tcp://127.0.0.1:*");
  port = BoundPort(pull.get());
  return pull;
}

bool WaitReadable(void* socket, int ms) {
  zmq_pollitem_t item{socket, 0, ZMQ_POLLIN, 0};
  return zmq_poll(&item, 1, ms) == 1;
}

// One security context on a PULL socket of its own, with the channels "games" (secure) and
// "open" and the public channel in the clear.
struct Host {
  Host(void* context, std::string name) {
    core.context = context;
    core.node_name = std::move(name);
    core.channel_security = {{kPublicChannel, kNoneSecure}, {"games", kSecureChannel}, {"open", kNoneSecure}};
    pull = PullOnLoopback(context, port);
  }
  bool Secure() {
    if (security_init_keys(core) != 0) return false;
    core.use_security = true;
    return true;
  }
  peer_t& AddPeer(const std::string& name, int peerPort) {
    auto p = std::make_unique<peer_t>();
    p->name = name;
    p->ip = "127.0.0.1";
    p->secure = true;
    p->full_list = true;
    p->outgoing = PushTo(core.context, peerPort);
    peer_t& ref = *p;
    core.peers[name] = std::move(p);
    return ref;
  }
  peer_t& Peer(const std::string& name) { return *core.peers.at(name); }

  ZmsgPtr Next(recv_info_t* info = nullptr, int ms = 10000) {
    if (!WaitReadable(pull.get(), ms)) return nullptr;
    return zmsg_recv_sec(pull.get(), core, info);
  }
  // Takes the next message as a command of the exchange; its word, and the handler's result.
  std::string Exchange(int& result) {
    LattixMsgPtr m = lattix_msg_parse(Next());
    std::string word;
    if (!m || m->kind != LATTIX_MSG_INTERNAL || !zmsg_pop_text(m->rest.get(), word)) return "";
    peer_t& from = Peer(m->origin);
    if (word == cmd::kSecurePublicKey) result = receive_public_key(core, from, *m);
    if (word == cmd::kSecureKey) result = receive_secure_key(core, from, *m);
    return word;
  }
  int Send(peer_t& to, const std::vector<std::string>& frames) {
    return zmsg_send_sec(Frames(frames), to.outgoing.get(), core, &to);
  }

  lattix_core_t core;
  ZmqSocket pull;
  int port = 0;
};

class SecurityTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(UseSecret(kSecretHex)); }
  void TearDown() override {
    _hosts.clear();
    zmq_ctx_term(_context);
  }
  Host& NewHost(const std::string& name) {
    _hosts.push_back(std::make_unique<Host>(_context, name));
    return *_hosts.back();
  }
  // A and B, each knowing the other, both in secure mode.
  void Pair() {
    _a = &NewHost("AAAAAAAAAAAAC350");
    _b = &NewHost("BBBBBBBBBBBBC352");
    ASSERT_TRUE(_a->Secure());
    ASSERT_TRUE(_b->Secure());
    _a->AddPeer(_b->core.node_name, _b->port);
    _b->AddPeer(_a->core.node_name, _a->port);
  }
  void Exchange() {
    int result = -2;
    ASSERT_EQ(0, send_public_key(_a->core, _a->Peer(_b->core.node_name)));
    ASSERT_EQ(cmd::kSecurePublicKey, _b->Exchange(result));
    EXPECT_EQ(0, result);
    ASSERT_EQ(cmd::kSecureKey, _a->Exchange(result));
    EXPECT_EQ(SECURE_KEY_TAKEN, result);
    ASSERT_EQ(cmd::kSecureKey, _b->Exchange(result));
    EXPECT_EQ(SECURE_KEY_TAKEN, result);
    ASSERT_TRUE(_a->Peer(_b->core.node_name).keys.keys_received);
    ASSERT_TRUE(_b->Peer(_a->core.node_name).keys.keys_received);
  }
  std::vector<std::string> Data(Host& from, const std::string& channel, const std::string& payload,
                                const std::string& target = "") {
    std::vector<std::string> f;
    if (!target.empty()) f.push_back("@" + target);
    f.insert(f.end(), {channel, from.core.node_name, "DATA", "text/plain", payload});
    return f;
  }

  void* _context = zmq_ctx_new();
  std::vector<std::unique_ptr<Host>> _hosts;
  Host* _a = nullptr;
  Host* _b = nullptr;
};

TEST_F(SecurityTest, TwoContextsExchangeKeysAndReadEachOthersProtectedData) {
  Pair();
  Exchange();
  EXPECT_EQ(kPublicKeyHexSize, _a->core.security.public_hex.size());

  struct Case {
    Host* from;
    Host* to;
    std::string channel;
    bool direct;
    bool sealed;
  };
  const Case cases[] = {
      {_a, _b, "games", false, true}, {_b, _a, "games", false, true}, {_a, _b, "games", true, true},
      {_b, _a, "games", true, true},  {_a, _b, "open", false, false}, {_b, _a, "open", true, false},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string payload = "payload " + std::to_string(++n) + std::string(300, '.');
    const std::string target = c.direct ? c.to->core.node_name : "";
    ASSERT_EQ(0, c.from->Send(c.from->Peer(c.to->core.node_name), Data(*c.from, c.channel, payload, target)));
    recv_info_t info;
    ZmsgPtr got = c.to->Next(&info);
    ASSERT_TRUE(got) << n;
    EXPECT_EQ(Data(*c.from, c.channel, payload, target), TextsOf(got.get())) << n;
    EXPECT_EQ(c.sealed, info.sealed) << n;
    EXPECT_EQ("127.0.0.1", info.peer_address);
  }
}

TEST_F(SecurityTest, ProtectedFramesThatWereTamperedWithAreDropped) {
  Pair();
  Exchange();
  // A sends to a tap instead of B; the test hands B what it likes.
  int tapPort = 0;
  ZmqSocket tap = PullOnLoopback(_context, tapPort);
  ZmqSocket toB = PushTo(_context, _b->port);
  peer_t& b = _a->Peer(_b->core.node_name);
  b.outgoing = PushTo(_context, tapPort);

  auto capture = [&](bool direct) {
    const std::string target = direct ? _b->core.node_name : "";
    EXPECT_EQ(0, _a->Send(b, Data(*_a, "games", "secret words", target)));
    EXPECT_TRUE(WaitReadable(tap.get(), 10000));
    return TextsOf(zmsg_recv_nowait(tap.get()).get());
  };
  // On the wire: the marker after the channel, the origin in clear, nothing else readable.
  std::vector<std::string> wire = capture(false);
  ASSERT_EQ(6u, wire.size());
  EXPECT_EQ("games", wire[0]);
  EXPECT_EQ("SECURE_ALL", wire[1]);
  EXPECT_EQ(_a->core.node_name, wire[2]);
  for (size_t i = 3; i < wire.size(); ++i) {
    EXPECT_EQ(std::string::npos, wire[i].find("secret")) << i;
    EXPECT_EQ(std::string::npos, wire[i].find("DATA")) << i;
  }
  wire = capture(true);
  ASSERT_EQ(7u, wire.size());
  EXPECT_EQ("@" + _b->core.node_name, wire[0]);
  EXPECT_EQ("SECURE", wire[2]);

  using Frames_ = std::vector<std::string>;
  struct Case {
    const char* name;
    bool direct;
    std::function<void(Frames_&)> change;
    bool delivered;
  };
  const Case cases[] = {
      {"intact", false, [](Frames_&) {}, true},
      {"intact direct", true, [](Frames_&) {}, true},
      {"a flipped bit", false, [](Frames_& f) { f[5][20] ^= 0x04; }, false},
      {"a flipped bit in the nonce", true, [](Frames_& f) { f[6][3] ^= 0x80; }, false},
      {"swapped frames", false, [](Frames_& f) { std::swap(f[3], f[4]); }, false},
      {"a frame left out", false, [](Frames_& f) { f.pop_back(); }, false},
      {"a frame twice", false, [](Frames_& f) { f.push_back(f[5]); }, false},
      {"no marker", false, [](Frames_& f) { f.erase(f.begin() + 1); }, false},
      {"another origin", false, [&](Frames_& f) { f[2] = "CCCCCCCCCCCCC354"; }, false},
      {"channel marker on a direct message", true, [](Frames_& f) { f[2] = "SECURE_ALL"; }, false},
      {"another channel", false, [](Frames_& f) { f[0] = "open"; }, false},
  };
  for (const Case& c : cases) {
    Frames_ frames = capture(c.direct);
    c.change(frames);
    ASSERT_EQ(0, send_plain(Frames(frames), toB.get()));
    ASSERT_TRUE(WaitReadable(_b->pull.get(), 10000)) << c.name;
    ZmsgPtr got = zmsg_recv_sec(_b->pull.get(), _b->core);
    EXPECT_EQ(c.delivered, bool(got)) << c.name;
  }

  // The same message twice: the second is a replay.
  Frames_ frames = capture(false);
  for (bool expected : {true, false}) {
    ASSERT_EQ(0, send_plain(Frames(frames), toB.get()));
    ASSERT_TRUE(WaitReadable(_b->pull.get(), 10000));
    EXPECT_EQ(expected, bool(zmsg_recv_sec(_b->pull.get(), _b->core)));
  }
  // Out of order within the window is fine; older than 64 counters (three per message here)
  // is not.
  std::vector<Frames_> held;
  for (int i = 0; i < 30; ++i) held.push_back(capture(false));
  for (int i : {29, 20, 2}) {
    ASSERT_EQ(0, send_plain(Frames(held[size_t(i)]), toB.get()));
    ASSERT_TRUE(WaitReadable(_b->pull.get(), 10000));
    EXPECT_EQ(i != 2, bool(zmsg_recv_sec(_b->pull.get(), _b->core))) << i;
  }
}

TEST_F(SecurityTest, NoClearFallbackWithoutKeys) {
  Pair();
  // No exchange yet: A has no key of B's and made none for it.
  peer_t& b = _a->Peer(_b->core.node_name);
  EXPECT_EQ(-1, _a->Send(b, Data(*_a, "games", "x", _b->core.node_name)));
  // A channel message goes sealed (A has its channel key), but B cannot open it.
  ASSERT_EQ(0, _a->Send(b, Data(*_a, "games", "x")));
  EXPECT_FALSE(_b->Next());
  // A peer without secure mode gets no direct message on a secure channel.
  b.secure = false;
  EXPECT_EQ(-1, _a->Send(b, Data(*_a, "games", "x", _b->core.node_name)));
  // In the clear, on a channel that is not secure, everything goes.
  ASSERT_EQ(0, _a->Send(b, Data(*_a, "open", "plain", _b->core.node_name)));
  ZmsgPtr got = _b->Next();
  ASSERT_TRUE(got);
  EXPECT_EQ(Data(*_a, "open", "plain", _b->core.node_name), TextsOf(got.get()));
}

TEST_F(SecurityTest, TheExchangeRefusesAnotherSecretAndMalformedKeys) {
  Pair();
  // B learned another secret: A's public key is neither stored nor answered.
  _b->core.security.group_secret = SecretOf("ff" + kSecretHex);
  ASSERT_EQ(0, send_public_key(_a->core, _a->Peer(_b->core.node_name)));
  int result = 0;
  ASSERT_EQ(cmd::kSecurePublicKey, _b->Exchange(result));
  EXPECT_EQ(-1, result);
  EXPECT_TRUE(_b->Peer(_a->core.node_name).keys.public_key.empty());
  // What A gets next is B's marker, not a SECURE_KEY.
  ASSERT_EQ(0, _b->Send(_b->Peer(_a->core.node_name), Data(*_b, "open", "marker")));
  ZmsgPtr next = _a->Next();
  ASSERT_TRUE(next);
  EXPECT_EQ(Data(*_b, "open", "marker"), TextsOf(next.get()));
  _b->core.security.group_secret = SecretOf(kSecretHex);

  // A correctly tagged SECURE_KEY of three fields.
  peer_t& aAtB = _b->Peer(_a->core.node_name);
  const std::vector<std::string> three = {_b->core.security.public_hex, _a->core.security.public_hex, "00"};
  std::vector<std::string> frames = {
      "@" + _a->core.node_name,           kPublicChannel, _b->core.node_name, "DATA",
      "application/lattix-internal    1", cmd::kSecureKey};
  frames.insert(frames.end(), three.begin(), three.end());
  frames.push_back(exchange_tag(_b->core.security.group_secret, cmd::kSecureKey, _b->core.node_name,
                                _a->core.node_name, three));
  ASSERT_EQ(0, send_plain(Frames(frames), aAtB.outgoing.get()));
  ASSERT_EQ(cmd::kSecureKey, _a->Exchange(result));
  EXPECT_EQ(SECURE_KEY_REJECTED, result);
  EXPECT_FALSE(_a->Peer(_b->core.node_name).keys.keys_received);

  // Keys wrapped for a key pair that A no longer has: A sends its public key again.
  ASSERT_EQ(0, send_public_key(_a->core, _a->Peer(_b->core.node_name)));
  ASSERT_EQ(cmd::kSecurePublicKey, _b->Exchange(result));
  const std::string oldHex = _a->core.security.public_hex;
  ASSERT_TRUE(_a->Secure());  // new key pair
  ASSERT_EQ(cmd::kSecureKey, _a->Exchange(result));
  EXPECT_EQ(SECURE_KEY_REJECTED, result);
  ASSERT_EQ(cmd::kSecurePublicKey, _b->Exchange(result));
  EXPECT_EQ(0, result);
  EXPECT_NE(oldHex, _a->core.security.public_hex);
  ASSERT_EQ(cmd::kSecureKey, _a->Exchange(result));
  EXPECT_EQ(SECURE_KEY_TAKEN, result);
}

TEST_F(SecurityTest, ABeaconTableThatIsNotWholeAsksForTheChannelList) {
  Pair();
  _a->Peer(_b->core.node_name).full_list = false;
  int result = 0;
  ASSERT_EQ(0, send_public_key(_a->core, _a->Peer(_b->core.node_name)));
  ASSERT_EQ(cmd::kSecurePublicKey, _b->Exchange(result));
  ASSERT_EQ(cmd::kSecureKey, _a->Exchange(result));
  EXPECT_EQ(SECURE_KEY_READY, result);
  EXPECT_FALSE(_a->Peer(_b->core.node_name).keys.own_key_sent);
}

TEST_F(SecurityTest, AProtectedSendLeavesOutTheClearMarkerOfThePublicChannel) {
  Pair();
  for (Host* h : {_a, _b}) h->core.channel_security[kPublicChannel] = kSecureChannel;
  Exchange();
  EXPECT_STREQ("03", protocol_version(_a->core));
  // A heartbeat response is built pure and sent protected: the origin follows the marker.
  int tapPort = 0;
  ZmqSocket tap = PullOnLoopback(_context, tapPort);
  peer_t& b = _a->Peer(_b->core.node_name);
  ZmqSocket real = std::move(b.outgoing);
  b.outgoing = PushTo(_context, tapPort);
  ZmsgPtr m = lattix_msg_build(_a->core.node_name, b.name, kPublicChannel, LATTIX_MSG_INTERNAL, true);
  zmsg_add_text(m.get(), cmd::kHeartbeatResp);
  ASSERT_EQ(0, zmsg_send_sec(std::move(m), b.outgoing.get(), _a->core, &b));
  ASSERT_TRUE(WaitReadable(tap.get(), 10000));
  const std::vector<std::string> wire = TextsOf(zmsg_recv_nowait(tap.get()).get());
  ASSERT_GE(wire.size(), 4u);
  EXPECT_EQ("SECURE", wire[2]);
  EXPECT_EQ(_a->core.node_name, wire[3]);
  ASSERT_EQ(0, send_plain(Frames(wire), real.get()));
  LattixMsgPtr parsed = lattix_msg_parse(_b->Next());
  ASSERT_TRUE(parsed);
  EXPECT_EQ(LATTIX_MSG_INTERNAL, parsed->kind);
  EXPECT_EQ(_a->core.node_name, parsed->origin);
}

TEST(SecuritySecretTest, SecureModeNeedsTheGroupSecret) {
  test::security_forget_group_secret();
  lattix_core_t core;
  EXPECT_EQ(-1, security_init_keys(core));
  EXPECT_FALSE(core.security.ready());
  EXPECT_EQ(0, LattixSetSecureSecret(reinterpret_cast<const unsigned char*>("fifteen bytes!!"), 15));
  EXPECT_EQ(0, LattixSetSecureSecret(nullptr, 16));
  EXPECT_FALSE(security_has_group_secret());
  EXPECT_EQ(1, LattixSetSecureSecret(reinterpret_cast<const unsigned char*>("sixteen bytes!!!"), 16));
  EXPECT_TRUE(security_has_group_secret());
}

// --- A node written in Python -------------------------------------------------------------------
TEST_F(SecurityTest, APythonNodeExchangesKeysAndReadsProtectedData) {
  Host& a = NewHost("AAAAAAAAAAAAC350");
  ASSERT_TRUE(a.Secure());
  const std::string script = std::string(KELDA_SOURCE_DIR) + "/peerweave/tests/pysim/secure_node.py";
  const std::string py = "PYPYPYPYPYPYC360";
  kelda_test::ChildProcess node({"/usr/bin/python3", script, "--name", py, "--secret", kSecretHex,
                                 "--peer-port", std::to_string(a.port), "--secure-channel", "games"});
  std::string line;
  ASSERT_TRUE(node.WaitForPrefix("PORT ", line, std::chrono::seconds(30)));
  peer_t& p = a.AddPeer(py, std::stoi(line.substr(5)));

  // A starts; the Python node answers, A takes its keys and sends its own.
  int result = 0;
  ASSERT_EQ(0, send_public_key(a.core, p));
  ASSERT_EQ(cmd::kSecureKey, a.Exchange(result));
  EXPECT_EQ(SECURE_KEY_TAKEN, result);
  ASSERT_TRUE(node.WaitForPrefix("KEYS ", line, std::chrono::seconds(30)));
  EXPECT_EQ("KEYS " + a.core.node_name, line);

  for (bool direct : {false, true}) {
    ASSERT_EQ(0, a.Send(p, Data(a, "games", direct ? "to you" : "to all", direct ? py : "")));
    ASSERT_TRUE(node.ReadLine(line));
    EXPECT_EQ("DATA " + a.core.node_name + " games text/plain " + hex_encode(direct ? "to you" : "to all", 6),
              line);
  }
  for (const char* command : {"data", "direct"}) {
    ASSERT_TRUE(node.WriteLine(std::string(command) + " " + a.core.node_name + " games text/chat hello"));
    recv_info_t info;
    ZmsgPtr got = a.Next(&info);
    ASSERT_TRUE(got) << command;
    EXPECT_TRUE(info.sealed);
    std::vector<std::string> expected = {"games", py, "DATA", "text/chat", "hello"};
    if (std::string(command) == "direct") expected.insert(expected.begin(), "@" + a.core.node_name);
    EXPECT_EQ(expected, TextsOf(got.get()));
  }
  // A SECURE_KEY of three fields from the Python node is refused.
  ASSERT_TRUE(node.WriteLine("shortkey " + a.core.node_name));
  ASSERT_EQ(cmd::kSecureKey, a.Exchange(result));
  EXPECT_EQ(SECURE_KEY_REJECTED, result);
  node.WriteLine("quit");
  EXPECT_EQ(0, node.Wait());
}

TEST_F(SecurityTest, APythonNodeWithAnotherSecretGetsNothing) {
  Host& a = NewHost("AAAAAAAAAAAAC350");
  ASSERT_TRUE(a.Secure());
  const std::string script = std::string(KELDA_SOURCE_DIR) + "/peerweave/tests/pysim/secure_node.py";
  const std::string py = "PYPYPYPYPYPYC360";
  kelda_test::ChildProcess node({"/usr/bin/python3", script, "--name", py, "--secret", "ff" + kSecretHex,
                                 "--peer-port", std::to_string(a.port), "--secure-channel", "games"});
  std::string line;
  ASSERT_TRUE(node.WaitForPrefix("PORT ", line, std::chrono::seconds(30)));
  peer_t& p = a.AddPeer(py, std::stoi(line.substr(5)));

  ASSERT_TRUE(node.WriteLine("pubkey " + a.core.node_name));
  int result = 0;
  ASSERT_EQ(cmd::kSecurePublicKey, a.Exchange(result));
  EXPECT_EQ(-1, result);
  EXPECT_TRUE(p.keys.public_key.empty());
  // A's own offer is refused on the other side, so no keys are made there either.
  ASSERT_EQ(0, send_public_key(a.core, p));
  ASSERT_TRUE(node.ReadLine(line, std::chrono::seconds(30)));
  EXPECT_EQ("DROPPED " + a.core.node_name + " exchange tag", line);
  // Its data cannot be opened here.
  ASSERT_TRUE(node.WriteLine("data " + a.core.node_name + " games text/chat hello"));
  EXPECT_FALSE(a.Next());
  node.WriteLine("quit");
  EXPECT_EQ(0, node.Wait());
}

// --- OpenSSL as the reference ------------------------------------------------------------------
std::string TempFolder() {
  const char* t = std::getenv("TMPDIR");
  return t && *t ? t : "/tmp";
}

void WriteFile(const std::string& path, const void* data, size_t size) {
  std::ofstream(path, std::ios::binary).write(static_cast<const char*>(data), std::streamsize(size));
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(SecurityOpenSslTest, NodeKeysSpeakOaepSha256WithOpenSsl) {
  RsaKeyPair pair;
  ASSERT_TRUE(rsa_generate(kExchangeRsaBits, pair));
  EXPECT_EQ(kPublicKeyHexSize, hex_encode(pair.publicDer).size());
  const std::string dir = TempFolder();
  WriteFile(dir + "/pub.der", pair.publicDer.data(), pair.publicDer.size());
  WriteFile(dir + "/priv.der", pair.privateDer.data(), pair.privateDer.size());
  const std::string key = "0123456789abcdef";
  WriteFile(dir + "/key.bin", key.data(), key.size());
  const std::vector<std::string> oaep = {"-pkeyopt", "rsa_padding_mode:oaep", "-pkeyopt",
                                         "rsa_oaep_md:sha256"};

  std::vector<std::string> encrypt = {
      "openssl", "pkeyutl",        "-encrypt", "-pubin",         "-keyform", "DER",
      "-inkey",  dir + "/pub.der", "-in",      dir + "/key.bin", "-out",     dir + "/enc.bin"};
  encrypt.insert(encrypt.end(), oaep.begin(), oaep.end());
  ASSERT_EQ(0, kelda_test::Run(encrypt).exitCode);
  const std::string wrapped = ReadFile(dir + "/enc.bin");
  EXPECT_EQ(kWrappedKeyHexSize, hex_encode(wrapped.data(), wrapped.size()).size());
  SecretBytes opened;
  ASSERT_TRUE(rsa_oaep_decrypt(pair.privateDer, wrapped.data(), wrapped.size(), opened));
  EXPECT_EQ(key, std::string(reinterpret_cast<const char*>(opened.data()), opened.size()));

  std::vector<uint8_t> ours;
  ASSERT_TRUE(rsa_oaep_encrypt(pair.publicDer, key.data(), key.size(), ours));
  WriteFile(dir + "/ours.bin", ours.data(), ours.size());
  std::vector<std::string> decrypt = {"openssl", "pkeyutl",         "-decrypt", "-keyform",       "DER",
                                      "-inkey",  dir + "/priv.der", "-in",      dir + "/ours.bin"};
  decrypt.insert(decrypt.end(), oaep.begin(), oaep.end());
  const kelda_test::RunResult r = kelda_test::Run(decrypt);
  ASSERT_EQ(0, r.exitCode);
  EXPECT_EQ(key, r.out);
  // A wrapped key with one bit changed does not open.
  ours[100] ^= 1;
  EXPECT_FALSE(rsa_oaep_decrypt(pair.privateDer, ours.data(), ours.size(), opened));
}

TEST(SecurityOpenSslTest, LegacyHelpersSpeakPkcs1WithOpenSsl) {
  const std::string dir = TempFolder();
  ASSERT_EQ(0, kelda_test::Run({"openssl", "genrsa", "-out", dir + "/k.pem", "512"}).exitCode);
  ASSERT_EQ(0, kelda_test::Run({"openssl", "rsa", "-in", dir + "/k.pem", "-RSAPublicKey_out", "-outform",
                                "DER", "-out", dir + "/pub.der"})
                   .exitCode);
  ASSERT_EQ(0, kelda_test::Run({"openssl", "rsa", "-in", dir + "/k.pem", "-outform", "DER", "-traditional",
                                "-out", dir + "/priv.der"})
                   .exitCode);
  const std::string pub = ReadFile(dir + "/pub.der"), priv = ReadFile(dir + "/priv.der");
  EXPECT_EQ(74u, pub.size());
  const auto* pubBytes = reinterpret_cast<const unsigned char*>(pub.data());
  const auto* privBytes = reinterpret_cast<const unsigned char*>(priv.data());

  const std::string message = "a legacy secret";
  unsigned char out[64] = {};
  ASSERT_EQ(64, RSAOnly_public_encrypt(pubBytes, int(pub.size()),
                                       reinterpret_cast<const unsigned char*>(message.data()),
                                       int(message.size()), out));
  WriteFile(dir + "/enc.bin", out, 64);
  kelda_test::RunResult r = kelda_test::Run({"openssl", "pkeyutl", "-decrypt", "-inkey", dir + "/k.pem",
                                             "-pkeyopt", "rsa_padding_mode:pkcs1", "-in", dir + "/enc.bin"});
  ASSERT_EQ(0, r.exitCode);
  EXPECT_EQ(message, r.out);

  WriteFile(dir + "/msg.bin", message.data(), message.size());
  ASSERT_EQ(0,
            kelda_test::Run({"openssl", "pkeyutl", "-encrypt", "-inkey", dir + "/k.pem", "-pkeyopt",
                             "rsa_padding_mode:pkcs1", "-in", dir + "/msg.bin", "-out", dir + "/theirs.bin"})
                .exitCode);
  const std::string theirs = ReadFile(dir + "/theirs.bin");
  unsigned char plain[64] = {};
  const int n = RSAOnly_private_decrypt(privBytes, int(priv.size()),
                                        reinterpret_cast<const unsigned char*>(theirs.data()),
                                        int(theirs.size()), plain);
  ASSERT_EQ(int(message.size()), n);
  EXPECT_EQ(message, std::string(reinterpret_cast<const char*>(plain), size_t(n)));

  EXPECT_EQ(-1, RSAOnly_public_encrypt(reinterpret_cast<const unsigned char*>("junk"), 4,
                                       reinterpret_cast<const unsigned char*>("x"), 1, out));
  EXPECT_EQ(-1, RSAOnly_private_decrypt(privBytes, int(priv.size()), out, 63, plain));
}

TEST(SecurityOpenSslTest, AGeneratedLegacyKeyOpensInOpenSsl) {
  unsigned char pub[128], priv[1024];
  int pubLength = 0, privLength = 0;
  ASSERT_EQ(0, RSAOnly_generate_key(pub, &pubLength, priv, &privLength));
  EXPECT_EQ(74, pubLength);
  const std::string dir = TempFolder();
  WriteFile(dir + "/gpub.der", pub, size_t(pubLength));
  WriteFile(dir + "/gpriv.der", priv, size_t(privLength));
  kelda_test::RunResult r =
      kelda_test::Run({"openssl", "rsa", "-inform", "DER", "-in", dir + "/gpriv.der", "-check", "-noout"});
  EXPECT_EQ(0, r.exitCode);
  EXPECT_NE(std::string::npos, r.out.find("RSA key ok")) << r.out;
  r = kelda_test::Run(
      {"openssl", "rsa", "-RSAPublicKey_in", "-inform", "DER", "-in", dir + "/gpub.der", "-noout", "-text"});
  EXPECT_EQ(0, r.exitCode);
  EXPECT_NE(std::string::npos, r.out.find("512 bit")) << r.out;
}

}  // namespace
}  // namespace lattix
