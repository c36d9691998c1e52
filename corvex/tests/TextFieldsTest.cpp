#include <gtest/gtest.h>

#include "CorvexTestSupport.h"
#include "corvex/SUtil.h"

using namespace corvex_test;

namespace {

TEST(TextFieldsTest, JsonValuesByPlainTextSearch) {
  const struct {
    const char* json;
    const char* key;
    const char* value;
  } cases[] = {
      {R"({"version":"1.2.3","url":"http://x/y"})", "version", "1.2.3"},
      {R"({"version":"1.2.3","isMandatory":true})", "isMandatory", "true"},
      {R"({"a":1,"count": 42 })", "count", "42"},
      {R"({"version": "1.2.3","x":1})", "version", "\"1.2.3"},   // the blank goes, the opening quote stays
      {R"({"url":"http://h/p?a=1"})", "url", "http://h/p?a=1"},  // colons inside the value stay
      {R"({"v":"x"})", "missing", ""},
      {R"({"v" "x"})", "v", ""},
      {R"("last":"tail)", "last", "tai"},
      {R"({"q":"})", "q", ""},  // a value of one quote becomes empty
  };
  for (const auto& c : cases) EXPECT_EQ(c.value, SUtil::getjsonevalue(c.json, c.key)) << c.json;
}

TEST(TextFieldsTest, NoticeFieldEndsWhereTheNextKeyBegins) {
  const CString reply =
      L"{\"result\":\"ok\",\"notice\":\"Line one\\r\\nLine \\\"two\\\"\",\"noticeTimeStamp\":\"1638515759\"}";
  EXPECT_EQ(CString(L"Line one\\r\\nLine \\\"two\\\""),
            SUtil::GetJsonValueOfNoticeField(reply, L"notice", L"noticeTimeStamp"));
  EXPECT_EQ(CString(L"Line one\nLine \\\"two\\\""), SUtil::ParseCarriageReturnString(reply));
  EXPECT_EQ(CString(), SUtil::GetJsonValueOfNoticeField(reply, L"notice", L"other"));
  EXPECT_EQ(CString(), SUtil::GetJsonValueOfNoticeField(reply, L"absent", L"noticeTimeStamp"));
  // The end marker before the start marker gives nothing.
  EXPECT_EQ(CString(), SUtil::GetJsonValueOfNoticeField(L"\",\"b\"  \"a\":\"x", L"a", L"b"));
}

TEST(TextFieldsTest, TrimRemovesControlBlanksAndTheExtraSet) {
  EXPECT_EQ("", SUtil::Trim("   \t\r\n\v\f", ""));
  EXPECT_EQ("", SUtil::Trim("", ""));
  EXPECT_EQ("a b", SUtil::Trim("\a\b a b \n", ""));
  EXPECT_EQ("value", SUtil::Trim("\"value\";", "\";"));
}

TEST(TextFieldsTest, CommandLineOptionValues) {
  const wchar_t* line = L"novaup.exe /v \"1.2.3\" /u \"x y\"";
  const std::pair<const wchar_t*, const wchar_t*> cases[] = {
      {L"/u", L"x y"}, {L"/v", L"1.2.3"}, {L"/s", L""}, {L"/U", L""}, {L"", L""},
  };
  for (const auto& [option, value] : cases) EXPECT_EQ(CString(value), SUtil::GetArgvValue(line, option));
  EXPECT_EQ(CString(L"1"), SUtil::GetArgvValue(L"faultcast /s 1", L"/s"));
  EXPECT_EQ(CString(), SUtil::GetArgvValue(nullptr, L"/s"));
}

TEST(TextFieldsTest, TokensOfASeparatedList) {
  EXPECT_EQ(2, SUtil::GetTokenCount(L"a.b.c", L'.'));
  EXPECT_EQ(0, SUtil::GetTokenCount(L"abc", L'.'));
  EXPECT_EQ(0, SUtil::GetTokenCount(nullptr, L'.'));
  const struct {
    const wchar_t* text;
    int index;
    const wchar_t* field;
  } cases[] = {
      {L"a,b,c", 0, L"a"}, {L"a,b,c", 2, L"c"}, {L"a,b,c", 3, L""}, {L"a,,c", 1, L""}, {L"a,,c", 2, L"c"},
      {L"a,b,", 2, L""},   {L",a", 0, L""},     {L",a", 1, L"a"},   {L"", 0, L""},     {L"a,b", -1, L""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(CString(c.field), SUtil::GetTokenString(c.text, L',', c.index))
        << win::WideToUtf8(c.text) << " " << c.index;
  EXPECT_EQ(CString(), SUtil::GetTokenString(nullptr, L',', 0));
}

TEST(TextFieldsTest, VersionComparisons) {
  const struct {
    const wchar_t* first;
    const wchar_t* second;
    int result;
  } cases[] = {
      {L"1.2.10", L"1.2.9", 1},
      {L"1.2.9", L"1.2.10", -1},
      {L"1.2", L"1.2.0", 0},
      {L"1.2_1", L"1.21", 0},
      {L"1.0.0.0.0.1", L"1.0.0.0.0.2", 0},
      {L"2.0", L"10.0", -1},
      {L"1.0.0.0.1", L"1.0.0.0.0", 1},
      {L"", L"0.0", 0},
      {L"1.x", L"1.0", 0},
      {L"3.1.12.5", L"3.1.12.5", 0},
      {L"1.0", L"1.0.1", -1},
      {L"4294967296", L"1", 1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.result, SUtil::CompareVersion(c.first, c.second))
        << win::WideToUtf8(c.first) << " vs " << win::WideToUtf8(c.second);
}

TEST(TextFieldsTest, HashValueIsTheMd5OfTheBytesInLowerCaseHex) {
  EXPECT_EQ(CString(L"d41d8cd98f00b204e9800998ecf8427e"), SUtil::GetHashValue(CStringA()));
  EXPECT_EQ(CString(L"900150983cd24fb0d6963f7d28e17f72"), SUtil::GetHashValue(CStringA("abc")));
  // A digest that begins with a zero byte keeps its two digits.
  EXPECT_EQ(CString(L"006f52e9102a8d3be2fe5614f42ba989"), SUtil::GetHashValue(CStringA("168")));
  const std::string path = TestFolder("hash") + "/text";
  const std::string text = "crash at 0x0040 \xec\x82\xac";
  WriteBytes(path, text);
  EXPECT_EQ(CString(win::Utf8ToWide(kelda_test::Run({"md5sum", path}).out.substr(0, 32))),
            SUtil::GetHashValue(CStringA(text.c_str())));
}

TEST(TextFieldsTest, GroupNamesAndSymbols) {
  EXPECT_EQ(CString(L"Unknown"), SUtil::GetGroupStr(CString()));
  EXPECT_EQ(CString(L"Family"), SUtil::GetGroupStr(L"Family"));
  EXPECT_EQ(1, SUtil::IsHaveSymbol(L"smile \U0001F600"));
  EXPECT_EQ(1, SUtil::IsHaveSymbol(L"\U0001F400"));
  EXPECT_EQ(1, SUtil::IsHaveSymbol(L"\U0001F7FF"));
  EXPECT_EQ(0, SUtil::IsHaveSymbol(L"\u2764 heart"));
  EXPECT_EQ(0, SUtil::IsHaveSymbol(L"\U0001F3FF\U0001F800"));  // neighbours of the block
  EXPECT_EQ(0, SUtil::IsHaveSymbol(CString()));
}

}  // namespace
