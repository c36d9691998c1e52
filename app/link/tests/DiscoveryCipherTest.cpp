// The discovery records' protection against published answers and openssl: the AES block with
// its CBC chaining, the padding, the derived key, the AES-256 path, the session-key cipher of
// the inter-device commands, and the field routines.
#include "app/link/DiscoveryCipher.h"

#include <gtest/gtest.h>

#include <fstream>

#include "app/link/DiscoverySettings.h"
#include "app/link/tests/SocketTestSupport.h"
#include "corvex/SCryptoPPOperator.h"
#include "platform/fs/Fs.h"
#include "platform/text/Convert.h"
#include "tests/support/RunProgram.h"

namespace {

using link_test::Hex;

std::string Unhex(const std::string& hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) out += char(std::stoi(hex.substr(i, 2), nullptr, 16));
  return out;
}

// openssl enc over the bytes, with its arguments; the output bytes.
std::string Openssl(const std::vector<std::string>& args, const std::string& input) {
  kelda_test::RunOptions options;
  options.input = input;
  std::vector<std::string> argv = {"openssl", "enc"};
  argv.insert(argv.end(), args.begin(), args.end());
  return kelda_test::Run(argv, options).out;
}

bool HaveOpenssl() { return !kelda_test::FindProgram("openssl").empty(); }

const std::string kZeroIv(32, '0');

TEST(DiscoveryCipherTest, TheBlockIsFips197AndChainingStartsFromZero) {
  const std::string key = Unhex("000102030405060708090a0b0c0d0e0f");
  std::string block = Unhex("00112233445566778899aabbccddeeff");
  AesContext128 context;
  AesSetKey128(context, reinterpret_cast<const uint8_t*>(key.data()));
  AesCbcEncryptBlocks(context, reinterpret_cast<uint8_t*>(block.data()), block.size());
  EXPECT_EQ(Hex(block), "69c4e0d86a7b0430d8cdb78070b4c55a");
  AesSetKey128(context, reinterpret_cast<const uint8_t*>(key.data()));
  AesCbcDecryptBlocks(context, reinterpret_cast<uint8_t*>(block.data()), block.size());
  EXPECT_EQ(Hex(block), "00112233445566778899aabbccddeeff");
}

TEST(DiscoveryCipherTest, PaddingFillsWholeBlocksWithSpacesAndTheTerminator) {
  const struct { size_t n, padded; } cases[] = {{0, 16}, {12, 32}, {13, 32}, {28, 48}, {29, 48}};
  for (const auto& c : cases) {
    const std::string padded = AddDiscoveryPadding(std::string(c.n, 'a'));
    EXPECT_EQ(padded.size(), c.padded) << c.n;
    EXPECT_EQ(DiscoveryPaddedLength(c.n), c.padded) << c.n;
    EXPECT_EQ(padded.substr(padded.size() - 3), "/&%");
    EXPECT_EQ(padded.find_first_not_of(' ', c.n), padded.size() - 3);
  }
}

TEST(DiscoveryCipherTest, KeyAndRecordsMatchOpenssl) {
  if (!HaveOpenssl()) GTEST_SKIP() << "openssl is not installed";
  const DiscoverySettings settings = DiscoverySettings::Defaults();
  ASSERT_EQ(settings.keySeed.size(), 27u);
  // The key: AES-128-CBC of the seed (zero-filled to 32 bytes) under its first 16 bytes, then
  // Base64 of the first 27 bytes, cut to 16 characters.
  const std::string seed = settings.keySeed;
  const std::string cipher = Openssl(
      {"-aes-128-cbc", "-nopad", "-K", Hex(seed.substr(0, 16)), "-iv", kZeroIv}, seed + std::string(5, '\0'));
  ASSERT_EQ(cipher.size(), 32u);
  kelda_test::RunOptions b64;
  b64.input = cipher.substr(0, 27);
  const std::string base64 = kelda_test::Run({"base64", "-w0"}, b64).out;
  const DiscoveryKey key = DeriveDiscoveryKey(seed);
  EXPECT_EQ(std::string(key.begin(), key.end()), base64.substr(0, 16));

  // A record: the padded text under that key, the same every time.
  const CString record = L"COM.MORVANE.KELDA.DISCOVERY/&%EVT_NODE_JOIN/&%Kelda \u00e9/&%";
  const std::string ours = Aes128Encrypt(record, key, true);
  const std::string text = win::WideToUtf8(record.GetString());
  EXPECT_EQ(ours.size(), DiscoveryPaddedLength(text.size()));
  EXPECT_EQ(
      Hex(ours),
      Hex(Openssl({"-aes-128-cbc", "-nopad", "-K", Hex(std::string(key.begin(), key.end())), "-iv", kZeroIv},
                  AddDiscoveryPadding(text))));
  EXPECT_EQ(ours, Aes128Encrypt(record, key, true));
  EXPECT_EQ(RecordText(Aes128Decrypt(ours, key)),
            CString(win::Utf8ToWide(AddDiscoveryPadding(text)).c_str()));
  // Not whole blocks: nothing to read.
  EXPECT_EQ(Aes128Decrypt(ours.substr(0, 17), key), "");

  // The AES-256 path is the utility library's, Base64 in lines ended by CR LF.
  std::string aes256 = Aes256EncryptText(record, settings.aes256Key);
  std::string lf;
  for (char ch : aes256)
    if (ch != '\r') lf += ch;
  EXPECT_EQ(lf, Openssl({"-aes-256-cbc", "-a", "-K", Hex(settings.aes256Key), "-iv", kZeroIv}, text));
  EXPECT_EQ(Aes256DecryptText(aes256, settings.aes256Key), text);
  EXPECT_EQ(Aes256EncryptText(L"", settings.aes256Key), "");
}

TEST(DiscoveryCipherTest, SessionKeyCipherPadsWholeBlocksAndMatchesOpenssl) {
  SCryptoPPOperator& op = SCryptoPPOperator::GetInstance();
  op.ClearSessionKey();
  EXPECT_EQ(op.AESEnc(reinterpret_cast<const CryptoPP::byte*>("x"), 1), "");
  const std::array<CryptoPP::byte, 16> iv = SCryptoPPOperator::FixedIv();
  const std::string ivHex = Hex(iv.data(), iv.size());
  for (size_t keyLength : {16, 24, 32}) {
    SCOPED_TRACE(keyLength);
    std::string key(keyLength, '\0');
    for (size_t i = 0; i < keyLength; ++i) key[i] = char(i * 13 + 5);
    op.SetSessionKey(key);
    op.SetSessionKey("");  // keeps the key
    for (size_t n : {0, 16, 21}) {
      const std::string plain(n, 'p');
      const std::string cipher =
          op.AESEnc(reinterpret_cast<const CryptoPP::byte*>(plain.data()), plain.size());
      EXPECT_EQ(cipher.size(), n / 16 * 16 + 16) << n;
      EXPECT_EQ(op.AESDec(reinterpret_cast<const CryptoPP::byte*>(cipher.data()), cipher.size()), plain);
      if (HaveOpenssl()) {
        EXPECT_EQ(
            Hex(cipher),
            Hex(Openssl({"-aes-" + std::to_string(keyLength * 8) + "-cbc", "-K", Hex(key), "-iv", ivHex},
                        plain)));
      }
    }
  }
  op.ClearSessionKey();
}

TEST(DiscoveryCipherTest, FieldsSplitJoinAndProtectedFieldsRoundTrip) {
  const std::vector<CString> two = SplitFields(L"ab/&%cd/&%");
  ASSERT_EQ(two.size(), 3u);
  EXPECT_EQ(two[0], CString(L"ab"));
  EXPECT_EQ(two[1], CString(L"cd"));
  EXPECT_EQ(two[2], CString(L""));
  EXPECT_TRUE(SplitFields(L"").empty());
  EXPECT_EQ(SplitFields(L"only").size(), 1u);
  EXPECT_EQ(FieldAt(two, 8), CString(L"UNKNOWN"));
  EXPECT_EQ(JoinFields({L"ab", L"\u00e9"}), "ab/&%\xc3\xa9/&%");
  EXPECT_EQ(JoinFields({}), "");

  const DiscoverySettings settings = DiscoverySettings::Defaults();
  DiscoveryCipher cipher(settings.keySeed, settings.aes256Key);
  for (int aes256 : {0, 1}) {
    SCOPED_TRACE(aes256);
    cipher.SetUseAes256(aes256);
    const CString mac = cipher.EncryptSpecificString(L"a4:c3:f0:11:22:33EXTRA");
    EXPECT_EQ(cipher.DecryptSpecificString(mac, DiscoveryCipher::kKindMacAddress),
              CString(L"a4:c3:f0:11:22:33"));
    const CString ip = cipher.EncryptSpecificString(L" 10.207.0.2 ");
    EXPECT_EQ(cipher.DecryptSpecificString(ip, DiscoveryCipher::kKindIpAddress), CString(L"10.207.0.2"));
    EXPECT_EQ(cipher.DecryptDatagram(cipher.EncryptRecord(L"x/&%y/&%")).Left(8), CString(L"x/&%y/&%"));
  }
}

}  // namespace
