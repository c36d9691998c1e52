#include <gtest/gtest.h>

#include "platform/text/CString.h"

namespace {

TEST(CStringTest, SubStringsClampTheirRanges) {
  const CString s(L"Hello");
  struct {
    CString got;
    const wchar_t* want;
  } cases[] = {
      {s.Mid(1, 3), L"ell"},  {s.Mid(-2, 2), L"He"}, {s.Mid(3, 99), L"lo"},  {s.Mid(9), L""},
      {s.Mid(2), L"llo"},     {s.Mid(1, -1), L""},   {s.Left(2), L"He"},     {s.Left(-1), L""},
      {s.Left(50), L"Hello"}, {s.Right(3), L"llo"},  {s.Right(9), L"Hello"}, {s.Right(-3), L""},
  };
  for (const auto& c : cases) EXPECT_EQ(CString(c.want), c.got);
}

TEST(CStringTest, SearchAnswersMinusOneWhenAbsent) {
  const CString s(L"a.b.c");
  EXPECT_EQ(1, s.Find(L'.'));
  EXPECT_EQ(3, s.Find(L'.', 2));
  EXPECT_EQ(-1, s.Find(L'.', 9));
  EXPECT_EQ(-1, s.Find(L'x'));
  EXPECT_EQ(2, s.Find(L"b."));
  EXPECT_EQ(3, s.ReverseFind(L'.'));
  EXPECT_EQ(-1, CString(L"abc").ReverseFind(L'.'));
  EXPECT_EQ(1, s.FindOneOf(L"x."));
}

TEST(CStringTest, ChangesReportWhatTheyDid) {
  CString s(L"a-b-c");
  EXPECT_EQ(2, s.Replace(L"-", L"--"));
  EXPECT_EQ(CString(L"a--b--c"), s);
  EXPECT_EQ(0, s.Replace(L"", L"x"));
  EXPECT_EQ(4, s.Remove(L'-'));
  EXPECT_EQ(CString(L"abc"), s);
  s.Insert(1, L"XY");
  EXPECT_EQ(CString(L"aXYbc"), s);
  s.Insert(99, L'!');
  EXPECT_EQ(CString(L"aXYbc!"), s);
  s.Delete(1, 2);
  EXPECT_EQ(CString(L"abc!"), s);
  CString t(L"  \tpad \r\n");
  EXPECT_EQ(CString(L"pad"), t.Trim());
  CString u(L"xxaxx");
  EXPECT_EQ(CString(L"axx"), CString(u).TrimLeft(L'x'));
  EXPECT_EQ(CString(L"a"), u.Trim(L"x"));
}

TEST(CStringTest, ComparisonsAndCase) {
  EXPECT_EQ(0, CString(L"Morvane").CompareNoCase(L"mORVANE"));
  EXPECT_LT(CString(L"abc").CompareNoCase(L"ABD"), 0);
  EXPECT_GT(CString(L"b").Compare(L"a"), 0);
  EXPECT_EQ(0, CString(L"\u00c9t\u00e9").CompareNoCase(L"\u00e9T\u00c9"));
  CString s(L"MiXeD");
  EXPECT_EQ(CString(L"mixed"), s.MakeLower());
  EXPECT_EQ(CString(L"MIXED"), s.MakeUpper());
}

TEST(CStringTest, TokenizeSkipsEmptyTokensAndEndsWithMinusOne) {
  const CString s(L";a;;bc;");
  int pos = 0;
  std::vector<CString> tokens;
  for (CString t = s.Tokenize(L";", pos); pos != -1; t = s.Tokenize(L";", pos)) tokens.push_back(t);
  ASSERT_EQ(2u, tokens.size());
  EXPECT_EQ(CString(L"a"), tokens[0]);
  EXPECT_EQ(CString(L"bc"), tokens[1]);
}

TEST(CStringTest, BuffersAndConversions) {
  CString s;
  wchar_t* p = s.GetBuffer(10);
  wcscpy(p, L"abc");
  s.ReleaseBuffer();
  EXPECT_EQ(3, s.GetLength());
  CStringA a(L"\u00e9\u4e2d");
  EXPECT_EQ(std::string("\xc3\xa9\xe4\xb8\xad"), a.str());
  CString back(a);
  EXPECT_EQ(CString(L"\u00e9\u4e2d"), back);
  EXPECT_EQ(CString(L"ab"), CString(L"a") + L'b');
  EXPECT_EQ(0, CString().GetAt(5));
}

TEST(ConvertTest, Utf16RoundTripsAndRepairsBadInput) {
  const std::wstring text = L"A\u00e9\u4e2d\U0001F600";
  EXPECT_EQ(5u, win::Utf16Length(text));
  const std::string bytes = win::WideToUtf16LeBytes(text, true);
  EXPECT_EQ(12u, bytes.size());
  EXPECT_EQ(text, win::Utf16LeBytesToWide(bytes.data(), bytes.size()));
  const char16_t lone[] = {u'a', 0xD800, u'b'};
  EXPECT_EQ(std::wstring(L"a\uFFFDb"), win::Utf16ToWide(std::u16string_view(lone, 3)));
  EXPECT_EQ(std::wstring(L"x\uFFFDy"), win::Utf8ToWide("x\xC0y"));
  EXPECT_EQ(std::wstring(L"\uFFFD\uFFFD"), win::Utf8ToWide("\xed\xa0"));  // truncated surrogate form
}

// ASCII is narrowed in blocks; whatever the length and wherever the first other character
// falls, in or after a block, the bytes are those of one character at a time, appended.
TEST(ConvertTest, Utf8OfAsciiRunsAndTheCharacterThatEndsThem) {
  for (size_t length = 0; length <= 20; ++length) {
    for (size_t at = 0; at <= length; ++at) {
      std::wstring wide;
      std::string expected = "kept";
      for (size_t k = 0; k < length; ++k) {
        if (k == at) {
          wide += L"\u00e9\u4e2d\U0001F600";
          expected += "\xc3\xa9\xe4\xb8\xad\xf0\x9f\x98\x80";
        }
        wide += wchar_t(L'a' + k);
        expected += char('a' + k);
      }
      std::string out = "kept";
      win::AppendWideAsUtf8(out, wide);
      EXPECT_EQ(expected, out) << length << " " << at;
      EXPECT_EQ(expected.substr(4), win::WideToUtf8(wide)) << length << " " << at;
    }
  }
  EXPECT_EQ("\xef\xbf\xbd", win::WideToUtf8(std::wstring(1, wchar_t(0xD800))));
}

TEST(ConvertTest, MultiByteToWideCharTwoCallContract) {
  const char* src = "h\xc3\xa9";
  const int need = win::MultiByteToWideChar(win::CP_UTF8, 0, src, -1, nullptr, 0);
  EXPECT_EQ(3, need);  // two characters and the terminator
  wchar_t small[2];
  EXPECT_EQ(0, win::MultiByteToWideChar(win::CP_UTF8, 0, src, -1, small, 2));
  EXPECT_EQ(DWORD(win::ERROR_INSUFFICIENT_BUFFER), win::GetLastError());
  wchar_t out[3];
  EXPECT_EQ(3, win::MultiByteToWideChar(win::CP_UTF8, 0, src, -1, out, 3));
  EXPECT_STREQ(L"h\u00e9", out);
  EXPECT_EQ(0, win::MultiByteToWideChar(1252, 0, src, -1, out, 3));
}

}  // namespace

TEST(CStringTest, ListKeepsOrderAndItsPositionEndsAtNull) {
  CStringList list;
  EXPECT_TRUE(list.IsEmpty());
  EXPECT_EQ(nullptr, list.GetHeadPosition());
  list.AddTail(L"a");
  list.AddTail(L"b");
  list.AddTail(L"c");
  EXPECT_EQ(3, list.GetCount());
  std::vector<CString> seen;
  for (POSITION pos = list.GetHeadPosition(); pos;) seen.push_back(list.GetNext(pos));
  EXPECT_EQ((std::vector<CString>{L"a", L"b", L"c"}), seen);
  list.RemoveAll();
  EXPECT_EQ(0, list.GetCount());
  list.AddTail(L"again");
  POSITION pos = list.GetHeadPosition();
  EXPECT_EQ(CString(L"again"), list.GetNext(pos));
  EXPECT_EQ(nullptr, pos);
}
