#include <gtest/gtest.h>

#include <clocale>
#include <cstring>

#include "CorvexTestSupport.h"
#include "corvex/SUtil.h"

namespace {

const wchar_t kMixed[] = L"a\u00e9\u4e2d\U0001F600";  // 1-, 2-, 3- and 4-byte UTF-8
const char kMixedUtf8[] = "a\xc3\xa9\xe4\xb8\xad\xf0\x9f\x98\x80";

TEST(TextConversionTest, Utf8AndWideTextConvertBothWays) {
  EXPECT_EQ(CStringA(kMixedUtf8), SUtil::UTF16toUTF8(kMixed));
  EXPECT_EQ(CString(kMixed), SUtil::UTF8toUTF16(CStringA(kMixedUtf8)));
  EXPECT_EQ(CString(kMixed), SUtil::UTF8_Decode(kMixedUtf8));
  EXPECT_EQ(CString(kMixed), SUtil::UTF8ToANSI(const_cast<char*>(kMixedUtf8)));
  EXPECT_EQ(CString(kMixed), SUtil::ConvertMultiByteToUnicode(const_cast<char*>(kMixedUtf8)));
  EXPECT_EQ(CString(kMixed), SUtil::UNICODE_CHAR_TO_CSTRING(kMixedUtf8));
  std::string s(kMixedUtf8);
  EXPECT_EQ(CString(kMixed), SUtil::ConvertstringTowstring(s));
  // Invalid sequences become U+FFFD.
  EXPECT_EQ(CString(L"a\uFFFDb"), SUtil::UTF8_Decode("a\xff"
                                                     "b"));
}

TEST(TextConversionTest, ResultsEndAtTheFirstZero) {
  CStringA withNul;
  withNul.Append("ab\0cd", 5);
  EXPECT_EQ(CString(L"ab"), SUtil::UTF8toUTF16(withNul));
  CString wide;
  wide.Append(L"xy\0z", 4);
  EXPECT_EQ(CStringA("xy"), SUtil::UTF16toUTF8(wide));
}

TEST(TextConversionTest, NullPointersGiveEmptyTextsOrLeaveTheOutputAlone) {
  EXPECT_EQ(CString(), SUtil::UTF8_Decode(nullptr));
  CString out(L"as it was");
  SUtil::UTF82T(nullptr, out);
  EXPECT_EQ(CString(L"as it was"), out);
  SUtil::UTF82T(const_cast<char*>("new"), out);
  EXPECT_EQ(CString(L"new"), out);
  std::string empty;
  EXPECT_EQ(CString(), SUtil::ConvertstringTowstring(empty));
}

TEST(TextConversionTest, EscapedLineBreaksOfJsonBecomeLineFeeds) {
  std::string text = "first\\r\\nsecond \\n stays";
  EXPECT_EQ(CString(L"first\nsecond \\n stays"), SUtil::ParseCarriageReturn(text));
}

TEST(TextConversionTest, ReturnedBuffersHoldTheWholeText) {
  wchar_t* wide = nullptr;
  EXPECT_EQ(1, SUtil::MByteToWCharExt(kMixedUtf8, wide));
  ASSERT_NE(nullptr, wide);
  EXPECT_EQ(std::wstring(kMixed), wide);
  SUtil::freeReource(wide);
  EXPECT_EQ(0, SUtil::MByteToWCharExt(nullptr, wide));
  ASSERT_NE(nullptr, wide);
  EXPECT_EQ(0, wide[0]);
  SUtil::freeReource(wide);

  // Room for 3 bytes a character, and the text whole where a character takes 4.
  char* utf8 = SUtil::UTF8_Encode(kMixed);
  ASSERT_NE(nullptr, utf8);
  EXPECT_STREQ(kMixedUtf8, utf8);
  SUtil::freeReource(utf8);
  utf8 = SUtil::UTF8_Encode(L"\U0001F600\U0001F601\U0001F602");
  EXPECT_STREQ("\xf0\x9f\x98\x80\xf0\x9f\x98\x81\xf0\x9f\x98\x82", utf8);
  SUtil::freeReource(utf8);

  char* ansi = SUtil::ConvertUnicodeToMultiByte(kMixed);
  EXPECT_STREQ(kMixedUtf8, ansi);
  SUtil::freeReource(ansi);
  SUtil::freeReource(nullptr);
}

TEST(TextConversionTest, CallerBuffersAreNeverWrittenPastTheirSize) {
  char out[16];
  std::memset(out, '#', sizeof(out));
  EXPECT_EQ(5, SUtil::CStringToPchar(L"hello", out, 6));
  EXPECT_STREQ("hello", out);
  EXPECT_EQ('#', out[6]);

  std::memset(out, '#', sizeof(out));
  EXPECT_EQ(-1, SUtil::CStringToPchar(L"hello", out, 5));
  EXPECT_EQ(0, out[0]);
  EXPECT_EQ('#', out[1]);

  wchar_t wide[8];
  std::wmemset(wide, L'#', 8);
  SUtil::CharToWChar("abc", wide, 4);
  EXPECT_EQ(std::wstring(L"abc"), wide);
  SUtil::CharToWChar("abcd", wide, 4);
  EXPECT_EQ(0, wide[0]);
  EXPECT_EQ(L'c', wide[2]);  // the earlier text, not overwritten past the terminator

  char narrow[8];
  std::memset(narrow, '#', sizeof(narrow));
  SUtil::WCharToChar(L"xyz", narrow, 4);
  EXPECT_STREQ("xyz", narrow);
  std::memset(narrow, '#', sizeof(narrow));
  SUtil::WCharToChar(L"wxyz", narrow, 4);
  EXPECT_EQ(0, narrow[0]);
  EXPECT_EQ('#', narrow[1]);
}

TEST(TextConversionTest, CRuntimeConversionsFollowTheCurrentCLocale) {
  const std::string saved = std::setlocale(LC_CTYPE, nullptr);
  ASSERT_NE(nullptr, std::setlocale(LC_CTYPE, "C.UTF-8"));
  // Two characters that take three bytes each: a buffer for the characters alone is too
  // small for their multibyte form.
  char narrow[8];
  SUtil::WCharToChar(L"\u4e2d\u6587", narrow, 3);
  EXPECT_EQ(0, narrow[0]);
  SUtil::WCharToChar(L"\u4e2d\u6587", narrow, 7);
  EXPECT_STREQ("\xe4\xb8\xad\xe6\x96\x87", narrow);
  wchar_t wide[4];
  SUtil::CharToWChar("\xe4\xb8\xad\xe6\x96\x87", wide, 3);
  EXPECT_EQ(std::wstring(L"\u4e2d\u6587"), wide);
  std::setlocale(LC_CTYPE, saved.c_str());
}

}  // namespace
