// The main channel's security against the simulated phone (tests/phonesim), the NIST KAS
// vectors for P-521, openssl as the reference for the channel cipher, and the pass key rule.
#include <gtest/gtest.h>

#include <cryptopp/hex.h>
#include <cryptopp/osrng.h>
#include <cryptopp/sha.h>

#include <cctype>
#include <cstring>

#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "app/link/SCryptoPPManager.h"
#include "corvex/SCryptoPPOperator.h"
#include "corvex/SUtil.h"
#include "platform/text/Convert.h"
#include "platform/text/DebugOutput.h"
#include "tests/support/RunProgram.h"

namespace {

std::string Hex(const std::string& bytes) {
  std::string out;
  CryptoPP::StringSource(bytes, true, new CryptoPP::HexEncoder(new CryptoPP::StringSink(out), true));
  return out;
}

std::string Unhex(const std::string& hex) {
  std::string out;
  CryptoPP::StringSource(hex, true, new CryptoPP::HexDecoder(new CryptoPP::StringSink(out)));
  return out;
}

std::string RandomBytes(size_t n) {
  static CryptoPP::AutoSeededRandomPool rng;
  std::string s(n, '\0');
  rng.GenerateBlock(reinterpret_cast<CryptoPP::byte*>(s.data()), n);
  return s;
}

std::vector<std::string> Fields(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> fields;
  for (std::string f; in >> f;) fields.push_back(f);
  return fields;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

const unsigned char* Data(const std::string& s) { return reinterpret_cast<const unsigned char*>(s.data()); }

// What one session of the simulated phone answered (see the script for the fields).
struct PhoneAnswer {
  std::string identity, publicKeyText;
  bool show = false;
  std::string proof, swappedProof, proof31, proof33, wrongProof, expectedPcProof, sessionKeyHex, passKey,
      offCurveKeyText;
};

PhoneAnswer ParseAnswer(const std::string& line) {
  const std::vector<std::string> f = Fields(line);
  PhoneAnswer a;
  if (f.size() != 12) {
    ADD_FAILURE() << "the phone answered: " << line;
    return a;
  }
  a.identity = Unhex(f[0]);
  a.publicKeyText = f[1];
  a.show = f[2] == "1";
  a.proof = f[3];
  a.swappedProof = f[4];
  a.proof31 = f[5];
  a.proof33 = f[6];
  a.wrongProof = f[7];
  a.expectedPcProof = f[8];
  a.sessionKeyHex = f[9];
  a.passKey = f[10];
  a.offCurveKeyText = f[11];
  return a;
}

// Runs the simulated phone on the PC's opening of each session and answers its lines.
std::vector<std::string> AskPhone(const std::string& input) {
  kelda_test::RunOptions options;
  options.input = input;
  options.timeout = std::chrono::seconds(60);
  const kelda_test::RunResult r = kelda_test::Run(
      {"/usr/bin/python3", KELDA_SOURCE_DIR "/tests/phonesim/main_channel_security.py"}, options);
  EXPECT_EQ(0, r.exitCode) << r.out;
  return Lines(r.out);
}

// Collects the debugger copy of every log line written while it lives.
class LogLines {
 public:
  LogLines() {
    win::test::SetDebugOutputSink([this](const std::wstring& line) {
      std::lock_guard<std::mutex> hold(_lock);
      _text += win::WideToUtf8(line) + "\n";
    });
  }
  ~LogLines() { win::test::SetDebugOutputSink({}); }
  std::string Text() {
    std::lock_guard<std::mutex> hold(_lock);
    return _text;
  }

 private:
  std::mutex _lock;
  std::string _text;
};

// Two managers of this class agreeing with each other, the second in the phone's place.
struct KeyedPair {
  SCryptoPPManager pc, phone;
  KeyedPair() {
    pc.SetPcIdentity("pc-identity");
    pc.SetPhoneIdentity("phone-identity");
    phone.SetPcIdentity("pc-identity");
    phone.SetPhoneIdentity("phone-identity");
    const std::string pcKey = pc.GeneratePublicKey();
    const std::string phoneKey = phone.GeneratePublicKey();
    pc.SetPhonePublicKeyText(phoneKey);
    pc.GenerateSharedSecret(phoneKey);
    phone.GenerateSharedSecret(pcKey);
    pc.GenerateSessionKey();
  }
};

TEST(SCryptoPPManagerTest, AgreesWithTheSimulatedPhoneOnProofsSessionKeyAndPassKey) {
  constexpr int kSessions = 20;
  std::vector<std::unique_ptr<SCryptoPPManager>> pcs;
  std::vector<std::string> pcIdentities;
  std::string input;
  for (int i = 0; i < kSessions; ++i) {
    auto pc = std::make_unique<SCryptoPPManager>();
    // The PC's identity is the Base64 of a SHA-1 digest.
    pcIdentities.push_back(SCryptoPPManager::Base64Encode(RandomBytes(20)));
    pc->SetPcIdentity(pcIdentities.back());
    const std::string key = pc->GeneratePublicKey();
    ASSERT_EQ(180u, key.size());
    EXPECT_EQ("==", key.substr(178));
    const std::string point = SCryptoPPManager::Base64Decode(key);
    ASSERT_EQ(133u, point.size());
    EXPECT_EQ('\x04', point[0]);
    input += Hex(pcIdentities.back()) + " " + key + "\n";
    pcs.push_back(std::move(pc));
  }
  const std::vector<std::string> lines = AskPhone(input);
  ASSERT_EQ(size_t(kSessions), lines.size());

  for (int i = 0; i < kSessions; ++i) {
    SCOPED_TRACE("session " + std::to_string(i));
    SCryptoPPManager& pc = *pcs[size_t(i)];
    const PhoneAnswer phone = ParseAnswer(lines[size_t(i)]);
    pc.SetPhoneIdentity(phone.identity);
    pc.SetShowPassKey(phone.show);
    pc.SetPhonePublicKeyText(phone.publicKeyText);
    pc.GenerateSharedSecret(phone.publicKeyText);
    ASSERT_TRUE(pc.HasSharedSecret());

    struct Case {
      const char* what;
      std::string proof;
      bool matches;
    } cases[] = {
        {"the phone's proof", SCryptoPPManager::Base64Decode(phone.proof), true},
        {"two texts swapped", SCryptoPPManager::Base64Decode(phone.swappedProof), false},
        {"31 bytes of it", SCryptoPPManager::Base64Decode(phone.proof31), false},
        {"33 bytes", SCryptoPPManager::Base64Decode(phone.proof33), false},
        {"one bit flipped", SCryptoPPManager::Base64Decode(phone.wrongProof), false},
        {"empty", std::string(), false},
    };
    for (const Case& c : cases) EXPECT_EQ(c.matches, pc.VerificationHMAC(c.proof)) << c.what;

    const std::string pcProof = pc.GenerateHMACValue();
    EXPECT_EQ(44u, pcProof.size());
    EXPECT_EQ(phone.expectedPcProof, pcProof);

    EXPECT_FALSE(pc.IsSessionKeyReady());
    pc.GenerateSessionKey();
    EXPECT_TRUE(pc.IsSessionKeyReady());
    EXPECT_EQ(phone.sessionKeyHex, Hex(pc.GetSessionKey()));
    EXPECT_EQ(phone.passKey, pc.GeneratePassKey());
    EXPECT_EQ(phone.show, pc.GetShowPassKey());
    {
      std::lock_guard<std::recursive_mutex> hold(SUtil::SessionKeyLock());
      EXPECT_EQ(pc.GetSessionKey(), SUtil::_sessionKey);
      EXPECT_EQ(phone.sessionKeyHex, SUtil::_gSessionKey);
    }

    // The phone's own point moved off the curve agrees on nothing.
    SCryptoPPManager fresh;
    fresh.GeneratePublicKey();
    fresh.GenerateSharedSecret(phone.offCurveKeyText);
    EXPECT_FALSE(fresh.HasSharedSecret());
    EXPECT_FALSE(fresh.VerificationHMAC(SCryptoPPManager::Base64Decode(phone.proof)));
  }
}

TEST(SCryptoPPManagerTest, RefusesPhoneKeysThatAreNotUncompressedPointsOfTheCurve) {
  SCryptoPPManager other;
  const std::string point = SCryptoPPManager::Base64Decode(other.GeneratePublicKey());
  std::string compressed = point.substr(0, 67);
  compressed[0] = char(0x02 | (point[132] & 1));
  std::string offCurve = point;
  offCurve[132] = char(offCurve[132] ^ 0x01);
  std::string hybridTag = point;
  hybridTag[0] = 0x06;
  struct Case {
    const char* what;
    std::string key;
  } cases[] = {
      {"empty", ""},
      {"132 bytes", point.substr(0, 132)},
      {"134 bytes", point + '\x00'},
      {"compressed form", compressed},
      {"other tag", hybridTag},
      {"off the curve", offCurve},
      {"all zero coordinates", std::string(1, '\x04') + std::string(132, '\0')},
  };
  for (const Case& c : cases) {
    SCryptoPPManager pc;
    pc.GeneratePublicKey();
    // A secret left over from an earlier agreement must go too.
    pc.GenerateSharedSecret(SCryptoPPManager::Base64Encode(point));
    ASSERT_TRUE(pc.HasSharedSecret());
    pc.GenerateSharedSecret(SCryptoPPManager::Base64Encode(c.key));
    EXPECT_FALSE(pc.HasSharedSecret()) << c.what;
    EXPECT_FALSE(pc.VerificationHMAC(std::string(32, '\0'))) << c.what;
    EXPECT_EQ("", pc.GenerateHMACValue()) << c.what;
    pc.GenerateSessionKey();
    EXPECT_FALSE(pc.IsSessionKeyReady()) << c.what;
    EXPECT_EQ("", pc.GeneratePassKey()) << c.what;
  }
}

// The NIST KAS validity file for the static unified scheme, P-521 section: with the IUT's
// private key, each correct case must give its Z, and a CAVS public key that fails the public
// key validation must be refused.
TEST(SCryptoPPManagerTest, MatchesTheNistKasVectorsForP521) {
  std::ifstream file(
      "/usr/lib/python3/dist-packages/cryptography_vectors/asymmetric/ECDH/"
      "KASValidityTest_ECCStaticUnified_NOKC_ZZOnly_init.fax");
  ASSERT_TRUE(file) << "python3-cryptography-vectors is missing";
  std::map<std::string, std::string> c;
  bool inP521 = false;
  int correct = 0, refused = 0;
  // The file writes each coordinate in 68 bytes; the curve's are 66.
  auto fixed = [](const std::string& hex) { return Unhex(hex).substr(Unhex(hex).size() - 66); };
  for (std::string line; std::getline(file, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.rfind("[E", 0) == 0) inP521 = line.rfind("[EE - ", 0) == 0;
    if (!inP521) continue;
    const size_t eq = line.find(" = ");
    if (eq == std::string::npos) continue;
    const std::string name = line.substr(0, eq), value = line.substr(eq + 3);
    c[name] = value;
    if (name != "Result") continue;
    SCOPED_TRACE("COUNT = " + c["COUNT"] + ", " + value);
    const bool pass = value.rfind("P", 0) == 0;
    const bool badCavsKey = value.find("CAVS's Static public key") != std::string::npos;
    if (!pass && !badCavsKey) continue;
    SCryptoPPManager pc;
    const std::string d = fixed(c["dsIUT"]);
    ASSERT_TRUE(pc.SetPrivateKeyForTest(Data(d), d.size()));
    const std::string cavsKey = '\x04' + fixed(c["QsCAVSx"]) + fixed(c["QsCAVSy"]);
    pc.SetPcIdentity("pc");
    pc.SetPhoneIdentity("phone");
    pc.GenerateSharedSecret(SCryptoPPManager::Base64Encode(cavsKey));
    if (badCavsKey) {
      EXPECT_FALSE(pc.HasSharedSecret());
      ++refused;
      continue;
    }
    ASSERT_TRUE(pc.HasSharedSecret());
    pc.GenerateSessionKey();
    // The session key is SHA-256 over the hex of Z and both identities, so Z shows in it.
    std::string z = c["Z"];
    for (char& ch : z) ch = char(std::toupper(static_cast<unsigned char>(ch)));
    CryptoPP::SHA256 sha;
    std::string expected;
    CryptoPP::StringSource(z + "pc" + "phone", true,
                           new CryptoPP::HashFilter(sha, new CryptoPP::StringSink(expected)));
    EXPECT_EQ(Hex(expected), Hex(pc.GetSessionKey()));
    ++correct;
  }
  EXPECT_EQ(18, correct);
  EXPECT_EQ(4, refused);
}

TEST(SCryptoPPManagerTest, RefusesPrivateKeysOutsideTheGroup) {
  SCryptoPPManager pc;
  const std::string zero(66, '\0'), ones(66, '\xff'), shortKey(65, '\x01');
  EXPECT_FALSE(pc.SetPrivateKeyForTest(Data(zero), zero.size()));
  EXPECT_FALSE(pc.SetPrivateKeyForTest(Data(ones), ones.size()));
  EXPECT_FALSE(pc.SetPrivateKeyForTest(Data(shortKey), shortKey.size()));
}

std::string Openssl(const std::vector<std::string>& args, const std::string& input, int* exitCode) {
  std::vector<std::string> argv = {"openssl"};
  argv.insert(argv.end(), args.begin(), args.end());
  kelda_test::RunOptions options;
  options.input = input;
  const kelda_test::RunResult r = kelda_test::Run(argv, options);
  *exitCode = r.exitCode;
  return r.out;
}

std::string IvHex() {
  const auto iv = SCryptoPPOperator::FixedIv();
  return Hex(std::string(reinterpret_cast<const char*>(iv.data()), iv.size()));
}

TEST(SCryptoPPManagerTest, ChannelCipherIsAes256CbcWithTheFixedIvAsOpensslReadsIt) {
  KeyedPair keys;
  ASSERT_TRUE(keys.pc.IsSessionKeyReady());
  const std::string key = Hex(keys.pc.GetSessionKey());
  ASSERT_EQ(64u, key.size());
  struct Case {
    size_t length;
    size_t cipherLength;
  } cases[] = {{0, 16}, {1, 16}, {15, 16}, {16, 32}, {17, 32}, {1000, 1008}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    const std::string plain = RandomBytes(c.length);
    const std::string cipher = keys.pc.AESEnc(Data(plain), plain.size());
    EXPECT_EQ(c.cipherLength, cipher.size());
    int rc = -1;
    EXPECT_EQ(Hex(plain),
              Hex(Openssl({"enc", "-d", "-aes-256-cbc", "-K", key, "-iv", IvHex()}, cipher, &rc)));
    EXPECT_EQ(0, rc);
    const std::string fromOpenssl =
        Openssl({"enc", "-e", "-aes-256-cbc", "-K", key, "-iv", IvHex()}, plain, &rc);
    EXPECT_EQ(0, rc);
    EXPECT_EQ(Hex(cipher), Hex(fromOpenssl));
    EXPECT_EQ(Hex(plain), Hex(keys.pc.AESDec(Data(fromOpenssl), fromOpenssl.size())));
  }
}

TEST(SCryptoPPManagerTest, DecryptionOfDamagedTextGivesNothing) {
  KeyedPair keys;
  // Three blocks, so that a fault in the last one would leave two good blocks to hand out.
  const std::string plain = "{\"TYPE\":\"REQ\",\"MSG\":\"CheckConnect\",\"PARAM\":{\"Value\":\"x\"}}";
  const std::string cipher = keys.pc.AESEnc(Data(plain), plain.size());
  ASSERT_EQ(64u, cipher.size());
  // In CBC a bit flipped in the block before the last flips the same bit of the last plain
  // block: here the padding's final byte, which then counts more than a block. (Flipping a bit of
  // the last block itself garbles it at random, and one time in about 256 the garble is padding.)
  std::string lastFlipped = cipher;
  lastFlipped[cipher.size() - 17] = char(lastFlipped[cipher.size() - 17] ^ 0x80);
  struct Case {
    const char* what;
    std::string input;
  } cases[] = {
      {"padding byte flipped", lastFlipped},
      {"17 bytes", cipher.substr(0, 17)},
      {"one byte short", cipher.substr(0, 63)},
      {"empty", ""},
  };
  for (const Case& c : cases) EXPECT_EQ("", keys.pc.AESDec(Data(c.input), c.input.size())) << c.what;
  EXPECT_EQ(plain, keys.pc.AESDec(Data(cipher), cipher.size()));
}

TEST(SCryptoPPManagerTest, CiphersWithoutSessionKeyAnswerEmptyAndSaySo) {
  LogLines log;
  SCryptoPPManager pc;
  const std::string text = "hello";
  EXPECT_EQ("", pc.AESEnc(Data(text), text.size()));
  const std::string block(16, 'x');
  EXPECT_EQ("", pc.AESDec(Data(block), block.size()));
  const std::string lines = log.Text();
  EXPECT_NE(std::string::npos, lines.find("[SCryptoPPManager::AESEnc-")) << lines;
  EXPECT_NE(std::string::npos, lines.find("[SCryptoPPManager::AESDec-")) << lines;
  size_t notReady = 0, errors = 0;
  for (size_t at = 0; (at = lines.find("(AUTH) Sessionkey is NOT ready", at)) != std::string::npos; ++at)
    ++notReady;
  for (size_t at = 0; (at = lines.find("] error : ", at)) != std::string::npos; ++at) ++errors;
  EXPECT_EQ(2u, notReady) << lines;
  EXPECT_EQ(2u, errors) << lines;
}

TEST(SCryptoPPManagerTest, NoSecretReachesTheLog) {
  LogLines log;
  KeyedPair keys;
  ASSERT_EQ(keys.pc.GenerateHMACValue().size(), 44u);
  const std::string passKey = keys.pc.GeneratePassKey();
  const std::string plain = "plaintext-marker-6c1f";
  const std::string cipher = keys.pc.AESEnc(Data(plain), plain.size());
  keys.pc.AESDec(Data(cipher), cipher.size());
  const std::string lines = log.Text();
  ASSERT_NE(std::string::npos, lines.find("[SCryptoPPManager::GeneratePassKey] (-)")) << lines;
  const std::string sessionKey = keys.pc.GetSessionKey();
  for (const std::string& secret : {Hex(sessionKey), SCryptoPPManager::Base64Encode(sessionKey), plain})
    EXPECT_EQ(std::string::npos, lines.find(secret)) << secret;
  // No other run of six digits stands in a log line, so the pass key cannot hide among them.
  for (size_t at = 0; (at = lines.find(passKey, at)) != std::string::npos; ++at) {
    const bool digitBefore = at > 0 && std::isdigit(static_cast<unsigned char>(lines[at - 1]));
    const size_t end = at + passKey.size();
    const bool digitAfter = end < lines.size() && std::isdigit(static_cast<unsigned char>(lines[end]));
    EXPECT_TRUE(digitBefore || digitAfter) << lines;
  }
}

TEST(SCryptoPPManagerTest, SessionKeyAndPassKeyDependOnlyOnSecretAndIdentities) {
  KeyedPair keys;
  keys.phone.GenerateSessionKey();
  EXPECT_EQ(Hex(keys.pc.GetSessionKey()), Hex(keys.phone.GetSessionKey()));
  EXPECT_EQ(keys.pc.GeneratePassKey(), keys.phone.GeneratePassKey());
  EXPECT_EQ(6u, keys.pc.GeneratePassKey().size());
  // Another identity gives another key.
  keys.phone.SetPhoneIdentity("phone-identity2");
  keys.phone.GenerateSessionKey();
  EXPECT_NE(Hex(keys.pc.GetSessionKey()), Hex(keys.phone.GetSessionKey()));
}

TEST(SCryptoPPManagerTest, PassKeyIsTheDigestsNumberLeftAlignedInSixDigits) {
  struct Case {
    const char* digestHex;
    const char* passKey;
    int decimalLength;
  } cases[] = {
      {"0000017A6F00", "100000", 1},  // 1
      {"0186A0FFFFFF", "100000", 6},  // 100000: the same pass key as 1
      {"FFFFFF000000", "167772", 8},  // 16777215: its first six digits
      {"000000FFFFFF", "000000", 1},  // 0
      {"00303900", "123450", 5},      // 12345: filled with a zero on the right
      {"98967F", "999999", 7},        // 9999999
      {"0F4240", "100000", 7},        // 1000000
      {"00000A", "100000", 2},        // 10
      {"0000ff", "255000", 3},        // lower-case digits read the same
  };
  for (const Case& c : cases) {
    int length = -1;
    EXPECT_EQ(c.passKey, SCryptoPPManager::PassKeyFromDigestHex(c.digestHex, &length)) << c.digestHex;
    EXPECT_EQ(c.decimalLength, length) << c.digestHex;
  }
  // The seventh hex digit and those after it change nothing.
  const std::string digest = Hex(RandomBytes(32));
  for (char seventh : std::string("0123456789ABCDEF")) {
    std::string other = digest;
    other[6] = seventh;
    other.replace(7, std::string::npos, std::string(57, seventh));
    EXPECT_EQ(SCryptoPPManager::PassKeyFromDigestHex(digest), SCryptoPPManager::PassKeyFromDigestHex(other));
  }
}

TEST(SCryptoPPManagerTest, HexStringToBytesWritesAllOrNothing) {
  struct Case {
    const char* hex;
    size_t outSize;
    bool ok;
    std::string bytes;
  } cases[] = {
      {"00A1ff7E", 4, true, std::string("\x00\xa1\xff\x7e", 4)},
      {"00A1ff7E", 8, true, std::string("\x00\xa1\xff\x7e", 4)},
      {"", 0, true, ""},
      {"00A1f", 4, false, ""},     // odd length
      {"00G1", 4, false, ""},      // not a hex digit
      {"00A1 f", 4, false, ""},    // a blank
      {"00A1ff7E", 3, false, ""},  // does not fit
  };
  for (const Case& c : cases) {
    unsigned char out[8];
    std::fill(std::begin(out), std::end(out), 0x55);
    EXPECT_EQ(c.ok, HexStringToBytes(c.hex, std::strlen(c.hex), out, c.outSize)) << c.hex;
    const std::string written(reinterpret_cast<const char*>(out), c.bytes.size());
    EXPECT_EQ(Hex(c.bytes), Hex(written)) << c.hex;
    for (size_t i = c.bytes.size(); i < sizeof(out); ++i) EXPECT_EQ(0x55, out[i]) << c.hex << " at " << i;
  }
}

TEST(SCryptoPPManagerTest, Base64SkipsWhatIsNotOfTheAlphabet) {
  const std::string bytes = RandomBytes(66);
  const std::string text = SCryptoPPManager::Base64Encode(bytes);
  EXPECT_EQ(88u, text.size());
  EXPECT_EQ(std::string::npos, text.find('='));
  std::string broken;
  for (size_t i = 0; i < text.size(); ++i) broken += (i % 10 == 9 ? "\r\n" : "") + text.substr(i, 1);
  EXPECT_EQ(Hex(bytes), Hex(SCryptoPPManager::Base64Decode(broken)));
  EXPECT_EQ("AA==", SCryptoPPManager::Base64Encode(std::string(1, '\0')));
  // "QUJD" plus two characters of which only 12 bits can be used: one more byte.
  EXPECT_EQ("ABCD", SCryptoPPManager::Base64Decode("QUJDRA"));
}

}  // namespace
