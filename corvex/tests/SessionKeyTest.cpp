#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "CorvexTestSupport.h"
#include "corvex/SCryptoPPOperator.h"
#include "corvex/SUtil.h"

using namespace corvex_test;

namespace {

const char kIvSource[] = "net.qaz.wobble.tramfixer";

std::string Hex(const std::string& bytes, bool upper = false) {
  const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  std::string s;
  for (unsigned char c : bytes) {
    s += digits[c >> 4];
    s += digits[c & 15];
  }
  return s;
}

std::string Md5Hex(const std::string& text) {
  const std::string folder = TestFolder("md5");
  WriteBytes(folder + "/in", text);
  return kelda_test::Run({"md5sum", folder + "/in"}).out.substr(0, 32);
}

// What `openssl enc` makes of plain with the given cipher, key and vector: Base64 in lines of
// 64 characters (or raw bytes without -a).
std::string OpenSslEncrypt(const std::string& cipher, const std::string& key, const std::string& ivHex,
                           const std::string& plain, const std::vector<std::string>& extra = {"-a"}) {
  const std::string folder = TestFolder("enc");
  WriteBytes(folder + "/plain", plain);
  std::vector<std::string> argv{"openssl", "enc", "-" + cipher};
  argv.insert(argv.end(), extra.begin(), extra.end());
  argv.insert(argv.end(), {"-K", Hex(key), "-iv", ivHex, "-in", folder + "/plain"});
  const RunResult r = kelda_test::Run(argv);
  EXPECT_EQ(0, r.exitCode) << cipher;
  return r.out;
}

// The reference decryption of a Base64 text; openssl reads its lines without their CR.
std::string OpenSslDecrypt(const std::string& key, const std::string& base64) {
  RunOptions options;
  for (char c : base64)
    if (c != '\r') options.input += c;
  const RunResult r = kelda_test::Run(
      {"openssl", "enc", "-d", "-aes-256-cbc", "-a", "-K", Hex(key), "-iv", std::string(32, '0')}, options);
  EXPECT_EQ(0, r.exitCode);
  return r.out;
}

std::wstring Wide(const CString& s) { return s.str(); }

class SessionKeyTest : public ::testing::Test {
 protected:
  void TearDown() override { SUtil::ClearSessionKey(); }
  const std::string ivHex = Md5Hex(kIvSource);
};

TEST_F(SessionKeyTest, StoreKeepsTheBytesAndTheirUpperCaseHex) {
  SUtil::StoreSessionKey(std::string("\x00\xAB\x10", 3));
  EXPECT_EQ("00AB10", SUtil::_gSessionKey);
  EXPECT_EQ(std::string("\x00\xAB\x10", 3), SUtil::_sessionKey);
}

TEST_F(SessionKeyTest, FixedVectorIsTheMd5OfItsText) {
  const auto iv = SCryptoPPOperator::FixedIv();
  EXPECT_EQ(ivHex, Hex(std::string(iv.begin(), iv.end())));
}

TEST_F(SessionKeyTest, DecryptsWhatOpenSslEncryptsForEveryKeyLength) {
  const std::wstring expected = L"https://example.invalid/update/Grüße/世界/" + std::wstring(60, L'x');
  const std::string plain = win::WideToUtf8(expected);
  for (const auto& [cipher, bytes] :
       {std::pair{"aes-128-cbc", 16}, {"aes-192-cbc", 24}, {"aes-256-cbc", 32}}) {
    const std::string key = RandomBytes(size_t(bytes), unsigned(bytes));
    SUtil::StoreSessionKey(key);
    std::string base64 = OpenSslEncrypt(cipher, key, ivHex, plain);
    ASSERT_NE(std::string::npos, base64.find('\n')) << "expected line-wrapped Base64";
    EXPECT_EQ(expected, Wide(SUtil::AESDecryptBase64(base64))) << cipher;
    // The same text with the line breaks of the other convention.
    std::string crlf;
    for (char c : base64) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    EXPECT_EQ(expected, Wide(SUtil::AESDecryptBase64(crlf))) << cipher;
  }
}

TEST_F(SessionKeyTest, WithoutAKeyTheResultIsEmptyAndTheLineSaysSo) {
  DebugCapture capture;
  const std::string key = RandomBytes(32, 1);
  const std::string base64 = OpenSslEncrypt("aes-256-cbc", key, ivHex, "secret text");
  EXPECT_TRUE(SUtil::AESDecryptBase64(base64).IsEmpty());
  EXPECT_TRUE(capture.Saw(L"SCryptoPPOperator::AESDec", L"(AUTH) Sessionkey is NOT ready"));
  EXPECT_FALSE(SCryptoPPOperator::GetInstance().HasSessionKey());
  // The key reaches the operator once a decryption or the phone's screen hands it over; the
  // end of the session takes it away again.
  SUtil::StoreSessionKey(key);
  EXPECT_EQ(L"secret text", Wide(SUtil::AESDecryptBase64(base64)));
  EXPECT_TRUE(SCryptoPPOperator::GetInstance().HasSessionKey());
  SUtil::ClearSessionKey();
  EXPECT_FALSE(SCryptoPPOperator::GetInstance().HasSessionKey());
}

TEST_F(SessionKeyTest, TheLastKeyStaysWhenTheMemberIsEmptiedButNotWhenTheSessionEnds) {
  const std::string key = RandomBytes(32, 2);
  const std::string base64 = OpenSslEncrypt("aes-256-cbc", key, ivHex, "still readable");
  SUtil::StoreSessionKey(key);
  EXPECT_EQ(L"still readable", Wide(SUtil::AESDecryptBase64(base64)));
  {
    std::lock_guard<std::recursive_mutex> hold(SUtil::SessionKeyLock());
    SUtil::_sessionKey.clear();
  }
  EXPECT_EQ(L"still readable", Wide(SUtil::AESDecryptBase64(base64)));

  SUtil::ClearSessionKey();
  EXPECT_TRUE(SUtil::_sessionKey.empty());
  EXPECT_TRUE(SUtil::_gSessionKey.empty());
  EXPECT_TRUE(SUtil::AESDecryptBase64(base64).IsEmpty());
}

TEST_F(SessionKeyTest, FailuresGiveAnEmptyTextNeverThePartDecryptedSoFar) {
  const std::string key = RandomBytes(32, 3);
  // Two whole blocks of text without padding: the last byte is no valid padding.
  const std::string unpadded = std::string(16, 'A') + std::string(16, 'B');
  const std::string badPadding = OpenSslEncrypt("aes-256-cbc", key, ivHex, unpadded, {"-a", "-nopad"});
  const std::string good = OpenSslEncrypt("aes-256-cbc", key, ivHex, std::string(40, 'C'));
  const std::string goodBytes = win::WideToUtf8(SUtil::Base64Encode(CString(L"x")).str());  // any Base64
  struct Case {
    const char* what;
    std::string key;
    std::string base64;
  } cases[] = {
      {"padding that is not PKCS #7", key, badPadding},
      {"another key", RandomBytes(32, 4), good},
      {"a key length AES does not take", key.substr(0, 15), good},
      {"input that is not whole blocks", key, good.substr(0, 20)},
      {"no input", key, ""},
      {"input that is not Base64 of a cipher text", key, goodBytes},
  };
  for (const Case& c : cases) {
    SUtil::ClearSessionKey();
    SUtil::StoreSessionKey(c.key);
    EXPECT_TRUE(SUtil::AESDecryptBase64(c.base64).IsEmpty()) << c.what;
  }
}

TEST_F(SessionKeyTest, PlaintextEndsAtItsFirstZeroByte) {
  const std::string key = RandomBytes(16, 5);
  SUtil::StoreSessionKey(key);
  EXPECT_EQ(
      L"abc",
      Wide(SUtil::AESDecryptBase64(OpenSslEncrypt("aes-128-cbc", key, ivHex, std::string("abc\0def", 7)))));
}

TEST_F(SessionKeyTest, TheKeyNeverReachesALogLine) {
  // Private lines too: a key is no personal data that the private switch may show.
  PutText(win::HKEY_CURRENT_USER, corvex::settings::kSettingsKey, L"IsLoggerRunning", L"TRUE");
  DebugCapture capture;
  const std::string key = RandomBytes(32, 6);
  SUtil::StoreSessionKey(key);
  SUtil::AESDecryptBase64(OpenSslEncrypt("aes-256-cbc", key, ivHex, "text"));
  SUtil::AESDecryptBase64("bm90IGEgY2lwaGVyIHRleHQ=");
  SUtil::ClearSessionKey();
  SUtil::AESDecryptBase64("bm90IGEgY2lwaGVyIHRleHQ=");
  const std::wstring upper = win::Utf8ToWide(Hex(key, true)), lower = win::Utf8ToWide(Hex(key));
  const std::vector<std::wstring> lines = capture.Take();
  EXPECT_FALSE(lines.empty());
  for (const std::wstring& line : lines) {
    EXPECT_EQ(std::wstring::npos, line.find(upper)) << win::WideToUtf8(line);
    EXPECT_EQ(std::wstring::npos, line.find(lower)) << win::WideToUtf8(line);
  }
}

// --- The caller-key path ------------------------------------------------------------------

TEST(CallerKeyAesTest, TwentyBytesMakeOneBase64LineThatOpenSslDecrypts) {
  const std::string key = RandomBytes(32, 7);
  char text[] = "ABCDEFGHIJKLMNOPQRST";
  int length = -7;
  const CString base64 = SUtil::AesEncrypt(text, reinterpret_cast<const unsigned char*>(key.data()), length);
  EXPECT_EQ(46, length);
  ASSERT_EQ(46, base64.GetLength());
  EXPECT_EQ(L"\r\n", Wide(base64.Right(2)));
  EXPECT_EQ(std::wstring::npos, Wide(base64.Left(44)).find_first_of(L"\r\n"));
  EXPECT_EQ(text, OpenSslDecrypt(key, win::WideToUtf8(base64.str())));

  int back = -7;
  std::string encoded = win::WideToUtf8(base64.str());
  EXPECT_EQ(
      L"ABCDEFGHIJKLMNOPQRST",
      Wide(SUtil::AesDecrypt(encoded.data(), reinterpret_cast<const unsigned char*>(key.data()), back)));
  EXPECT_EQ(20, back);
}

TEST(CallerKeyAesTest, LongTextsComeInLinesOfSixtyFourEachEndedByCrLf) {
  const std::string key = RandomBytes(32, 8);
  std::string text = "{\"device\":\"" + std::string(150, 'd') + "\"}";
  int length = 0;
  const std::wstring base64 =
      Wide(SUtil::AesEncrypt(text.data(), reinterpret_cast<const unsigned char*>(key.data()), length));
  ASSERT_EQ(int(base64.size()), length);
  size_t at = 0, lines = 0;
  while (at < base64.size()) {
    const size_t end = base64.find(L"\r\n", at);
    ASSERT_NE(std::wstring::npos, end);
    EXPECT_LE(end - at, 64u);
    if (end + 2 < base64.size()) {
      EXPECT_EQ(64u, end - at);
    }
    at = end + 2;
    ++lines;
  }
  EXPECT_EQ(4u, lines);  // 176 bytes of cipher text: 236 characters
  EXPECT_EQ(text, OpenSslDecrypt(key, win::WideToUtf8(base64)));
}

TEST(CallerKeyAesTest, DecryptsWhatOpenSslEncryptsUpToTheFirstZeroByte) {
  const std::string key = RandomBytes(32, 9);
  const std::string plain("record\0hidden tail", 18);
  std::string base64 = OpenSslEncrypt("aes-256-cbc", key, std::string(32, '0'), plain);
  int length = -7;
  EXPECT_EQ(L"record", Wide(SUtil::AesDecrypt(base64.data(),
                                              reinterpret_cast<const unsigned char*>(key.data()), length)));
  EXPECT_EQ(18, length);
}

TEST(CallerKeyAesTest, FailuresAreLoggedAndLeaveTheLengthAlone) {
  const std::string key = RandomBytes(32, 10);
  std::string base64 = OpenSslEncrypt("aes-256-cbc", key, std::string(32, '0'), "plain text of a record");
  const std::string otherKey = RandomBytes(32, 11);
  const auto* k = reinterpret_cast<const unsigned char*>(key.data());
  std::string notBase64 = "!!!!";
  DebugCapture capture;
  int length = -7;
  EXPECT_TRUE(
      SUtil::AesDecrypt(base64.data(), reinterpret_cast<const unsigned char*>(otherKey.data()), length)
          .IsEmpty());
  EXPECT_TRUE(capture.Saw(
      L"[MorvaneKelda Decryption] DecryptAES returns FALSE! (GetLastError() returns 0x80090005.)"));
  EXPECT_TRUE(SUtil::AesDecrypt(notBase64.data(), k, length).IsEmpty());
  EXPECT_TRUE(SUtil::AesDecrypt(nullptr, k, length).IsEmpty());
  EXPECT_TRUE(capture.Saw(L"DecryptAES returns FALSE! (GetLastError() returns 0x00000057.)"));
  EXPECT_TRUE(SUtil::AesEncrypt(nullptr, k, length).IsEmpty());
  EXPECT_TRUE(capture.Saw(
      L"[MorvaneKelda Encryption] EncryptAES returns FALSE! (GetLastError() returns 0x00000057.)"));
  EXPECT_TRUE(SUtil::AesEncrypt(base64.data(), nullptr, length).IsEmpty());
  EXPECT_EQ(-7, length);
}

// --- Base64 of wide texts and the SHA-1 fingerprint ----------------------------------------

TEST(WideBase64Test, MatchesTheReferenceToolBothWays) {
  const std::wstring text = L"Grüße, 世界 \U0001F600";
  const std::string folder = TestFolder("b64");
  WriteBytes(folder + "/in", win::WideToUtf8(text));
  const std::string reference = kelda_test::Run({"base64", "-w0", folder + "/in"}).out;
  EXPECT_EQ(win::Utf8ToWide(reference), Wide(SUtil::Base64Encode(CString(text))));
  EXPECT_EQ(text, Wide(SUtil::Base64Decode(CString(win::Utf8ToWide(reference)))));
}

TEST(WideBase64Test, DecodingStopsAtAZeroByteAndReplacesBadUtf8) {
  EXPECT_EQ(L"ab", Wide(SUtil::Base64Decode(CString(L"YWIAY2Q="))));         // "ab\0cd"
  EXPECT_EQ(L"\uFFFD\uFFFDz", Wide(SUtil::Base64Decode(CString(L"//56"))));  // FF FE 7A
  EXPECT_TRUE(SUtil::Base64Decode(CString()).IsEmpty());
}

TEST(HashShaTest, IsTheBase64OfSha1OfTheFirstTwentyCharacters) {
  const std::string mac = "00:1A:2B:3C:4D:5E";
  const std::string folder = TestFolder("sha");
  WriteBytes(folder + "/in", mac);
  RunOptions digest;
  digest.input = kelda_test::Run({"openssl", "dgst", "-sha1", "-binary", folder + "/in"}).out;
  std::string reference = kelda_test::Run({"base64", "-w0"}, digest).out;
  const CString hashed = SUtil::HashSHA(CString(win::Utf8ToWide(mac)));
  EXPECT_EQ(win::Utf8ToWide(reference), Wide(hashed));

  const CString longText(L"ABCDEFGHIJKLMNOPQRSTUVWXY");
  EXPECT_EQ(Wide(SUtil::HashSHA(longText.Left(20))), Wide(SUtil::HashSHA(longText)));
  for (const wchar_t* t : {L"", L"x", L"ÄÖÜäöüß€ÄÖÜäöüß€ÄÖÜäöüß€"}) {
    const CString h = SUtil::HashSHA(CString(t));
    EXPECT_EQ(28, h.GetLength());
    EXPECT_EQ(L'=', h.str().back());
  }
}

TEST(HashShaTest, TheAddressIsLoggedOnlyAsAPrivateLine) {
  DebugCapture capture;
  SUtil::HashSHA(CString(L"00:1A:2B:3C:4D:5E"));
  const std::vector<std::wstring> lines = capture.Take();
  bool sawLength = false;
  for (const std::wstring& line : lines) {
    EXPECT_EQ(std::wstring::npos, line.find(L"00:1A:2B")) << win::WideToUtf8(line);
    sawLength |= line.find(L"[security] base64 encoded text(28)") != std::wstring::npos;
  }
  EXPECT_TRUE(sawLength);
}

}  // namespace
