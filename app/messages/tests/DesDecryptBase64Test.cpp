#include <gtest/gtest.h>

#include <string>

#include "app/messages/DesDecryptBase64.h"
#include "app/messages/tests/MessageTestSupport.h"

namespace {

const unsigned char kFipsKey[8] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef};

// FIPS 81, appendix B (ECB): "Now is the time for all " under 0123456789abcdef gives
// 3fa40e8a984d4815 6a271787ab8883f9 893d51ec4b563b53; the fourth block is the padding block.
TEST(DesDecryptBase64, Fips81Vector) {
  CStringA plain("unchanged");
  int length = -1;
  DWORD error = 99;
  ASSERT_TRUE(
      DesDecryptBase64(kFipsKey, "P6QOiphNSBVqJxeHq4iD+Yk9UexLVjtTCG+aHXTJTU4=", plain, &length, &error));
  EXPECT_EQ(CStringA("Now is the time for all "), plain);
  EXPECT_EQ(24, length);
  EXPECT_EQ(DWORD(win::ERROR_SUCCESS), error);
}

TEST(DesDecryptBase64, TextsEncipheredByOpenssl) {
  const struct {
    std::string plain;
    bool wrap;
    std::string expected;
  } cases[] = {
      {"a", false, "a"},
      {"1234567", false, "1234567"},
      {"12345678", false, "12345678"},
      {"123456789", false, "123456789"},
      {"\xeb\xb9\x84\xeb\xb0\x80\xeb\xb2\x88\xed\x98\xb8", false,
       "\xeb\xb9\x84\xeb\xb0\x80\xeb\xb2\x88\xed\x98\xb8"},
      // Only the bytes before the first zero byte are kept.
      {std::string("ab\0cd", 5), false, "ab"},
      {std::string("\0x", 2), false, ""},
      // openssl wraps long Base64 texts into lines.
      {std::string(100, 'k'), true, std::string(100, 'k')},
  };
  for (const auto& c : cases) {
    const std::string encoded = messages_test::OpensslDesBase64("0123456789abcdef", c.plain, c.wrap);
    ASSERT_FALSE(encoded.empty());
    CStringA plain;
    int length = -1;
    DWORD error = 99;
    EXPECT_TRUE(DesDecryptBase64(kFipsKey, encoded.c_str(), plain, &length, &error)) << encoded;
    EXPECT_EQ(c.expected, plain.str()) << encoded;
    EXPECT_EQ(int(c.expected.size()), length);
    EXPECT_EQ(0u, error);
  }
}

TEST(DesDecryptBase64, FailuresLeaveTheResult) {
  const std::string wrongKey =
      messages_test::OpensslDesBase64("fedcba9876543210", "Now is the time for all ");
  const struct {
    const char* text;
    DWORD error;
  } cases[] = {
      {"", des_error::ERROR_INVALID_DATA},
      {" \r\n", des_error::ERROR_INVALID_DATA},
      {"not base64!", des_error::ERROR_INVALID_DATA},
      {"P6QOiphNSBVqJxeHq4iD+Yk9UexLVjtTCG+aHXTJTU4", des_error::ERROR_INVALID_DATA},
      {"P6QO=iphNSBVqJxeHq4iD+Yk9UexLVjtTCG+aHXTJTU4", des_error::ERROR_INVALID_DATA},
      {"P6QOiphNSBVqJxeHq4iD+Yk9UexLVjtTCG+aHXTJ====", des_error::ERROR_INVALID_DATA},
      {"P6QOiphNSBVqJxeHq4iD+Yk9UexLVjtTCG+aHXTJTU4=\x01", des_error::ERROR_INVALID_DATA},
      // Base64, but not a whole number of blocks.
      {"QUJD", des_error::NTE_BAD_DATA},
      // Three whole blocks without a padding block.
      {"P6QOiphNSBVqJxeHq4iD+Yk9UexLVjtT", des_error::NTE_BAD_DATA},
      {wrongKey.c_str(), des_error::NTE_BAD_DATA},
  };
  for (const auto& c : cases) {
    CStringA plain("unchanged");
    int length = 5;
    DWORD error = 0;
    EXPECT_FALSE(DesDecryptBase64(kFipsKey, c.text, plain, &length, &error)) << c.text;
    EXPECT_EQ(CStringA("unchanged"), plain) << c.text;
    EXPECT_EQ(5, length) << c.text;
    EXPECT_EQ(c.error, error) << c.text;
    EXPECT_EQ(c.error, win::GetLastError()) << c.text;
  }
}

TEST(DesDecryptBase64, MissingArguments) {
  CStringA plain("unchanged");
  DWORD error = 0;
  EXPECT_FALSE(DesDecryptBase64(nullptr, "P6QO", plain, nullptr, &error));
  EXPECT_EQ(DWORD(win::ERROR_INVALID_PARAMETER), error);
  EXPECT_FALSE(DesDecryptBase64(kFipsKey, nullptr, plain, nullptr, nullptr));
  EXPECT_EQ(CStringA("unchanged"), plain);
  // Length and error are optional.
  EXPECT_TRUE(
      DesDecryptBase64(kFipsKey, "P6QOiphNSBVqJxeHq4iD+Yk9UexLVjtTCG+aHXTJTU4=", plain, nullptr, nullptr));
}

}  // namespace
