#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <string>

#include "platform/text/CString.h"
#include "platform/text/Format.h"

using win::FormatA;
using win::FormatW;

namespace {

struct WideCase {
  const wchar_t* expected;
  std::wstring actual;
};

TEST(FormatTest, WideFormatsFollowTheWindowsConventions) {
  const WideCase cases[] = {
      {L"[abc]", FormatW(L"[%s]", L"abc")},
      {L"[abc]", FormatW(L"[%ls]", L"abc")},
      {L"[narrow]", FormatW(L"[%S]", "narrow")},
      {L"[narrow]", FormatW(L"[%hs]", "narrow")},
      {L"[\u00e9t\u00e9]", FormatW(L"[%S]", "\xc3\xa9t\xc3\xa9")},
      {L"[  ab]", FormatW(L"[%4s]", L"ab")},
      {L"[ab  ]", FormatW(L"[%-4s]", L"ab")},
      {L"[ab]", FormatW(L"[%.2s]", L"abcdef")},
      {L"[(null)]", FormatW(L"[%s]", static_cast<const wchar_t*>(nullptr))},
      {L"[x]", FormatW(L"[%c]", L'x')},
      {L"[\u4e2d]", FormatW(L"[%c]", L'\u4e2d')},
      {L"[y]", FormatW(L"[%C]", 'y')},
      {L"[-42]", FormatW(L"[%d]", -42)},
      {L"[4294967295]", FormatW(L"[%u]", 0xFFFFFFFFu)},
      {L"[ff]", FormatW(L"[%x]", 255)},
      {L"[FF]", FormatW(L"[%X]", 255)},
      {L"[07]", FormatW(L"[%02d]", 7)},
      {L"[0a]", FormatW(L"[%.2x]", 10)},
      {L"[   12]", FormatW(L"[%5d]", 12)},
      {L"[12   ]", FormatW(L"[%-5d]", 12)},
      {L"[+5]", FormatW(L"[%+d]", 5)},
      {L"[9223372036854775807]", FormatW(L"[%I64d]", LLONG_MAX)},
      {L"[18446744073709551615]", FormatW(L"[%I64u]", ULLONG_MAX)},
      {L"[ffffffffffffffff]", FormatW(L"[%I64x]", ULLONG_MAX)},
      {L"[-1]", FormatW(L"[%lld]", -1LL)},
      {L"[123]", FormatW(L"[%I32d]", 123)},
      {L"[3000000000]", FormatW(L"[%lu]", 3000000000u)},
      {L"[1.500000]", FormatW(L"[%f]", 1.5)},
      {L"[1.50]", FormatW(L"[%.2f]", 1.5)},
      {L"[100%]", FormatW(L"[%d%%]", 100)},
      {L"[0000000000000010]", FormatW(L"[%p]", reinterpret_cast<void*>(16))},
      {L"[   7]", FormatW(L"[%*d]", 4, 7)},
      {L"[2021-12-03 07:15:59:042]",
       FormatW(L"[%04d-%02d-%02d %02d:%02d:%02d:%03d]", 2021, 12, 3, 7, 15, 59, 42)},
      {L"[MorvaneKelda] t [F::G-(12)] hi",
       FormatW(L"[MorvaneKelda] %s [%s-(%d)] %s", L"t", L"F::G", 12, L"hi")},
  };
  for (const auto& c : cases) EXPECT_EQ(c.expected, c.actual);
}

// Integers are written by the formatter itself where it can; every flag, width and precision
// must still come out as the C library writes them, in both widths.
TEST(FormatTest, IntegersAreWrittenAsTheCLibraryWritesThem) {
  const char* flags[] = {"", "-", "0", "-0", "+", " ", "#", "0+"};
  const char* widths[] = {"", "1", "3", "8", "20"};
  const char* precisions[] = {"", ".0", ".1", ".3", ".12"};
  const long long signedValues[] = {0, 1, -1, 7, -42, 12345, INT_MAX, INT_MIN, LLONG_MAX, LLONG_MIN};
  const unsigned long long unsignedValues[] = {0, 1, 8, 255, 4096, UINT_MAX, ULLONG_MAX};
  int compared = 0;
  for (const char* f : flags) {
    for (const char* w : widths) {
      for (const char* p : precisions) {
        const std::string spec = std::string("%") + f + w + p;
        for (const long long v : signedValues) {
          char expected[128];
          std::snprintf(expected, sizeof(expected), (spec + "lld").c_str(), v);
          EXPECT_EQ(expected, FormatA((spec + "I64d").c_str(), v)) << spec << "lld of " << v;
          if (v >= INT_MIN && v <= INT_MAX) {
            std::snprintf(expected, sizeof(expected), (spec + "d").c_str(), int(v));
            EXPECT_EQ(expected, FormatA((spec + "d").c_str(), int(v))) << spec << "d of " << v;
            const std::wstring wideSpec(spec.begin(), spec.end());
            const std::string narrow = expected;
            EXPECT_EQ(std::wstring(narrow.begin(), narrow.end()), FormatW((wideSpec + L"d").c_str(), int(v)));
          }
          ++compared;
        }
        for (const unsigned long long v : unsignedValues) {
          for (const char* conv : {"u", "x", "X", "o"}) {
            char expected[128];
            std::snprintf(expected, sizeof(expected), (spec + "ll" + conv).c_str(), v);
            EXPECT_EQ(expected, FormatA((spec + "ll" + conv).c_str(), v)) << spec << "ll" << conv << " of " << v;
            if (v <= UINT_MAX) {
              std::snprintf(expected, sizeof(expected), (spec + conv).c_str(), unsigned(v));
              EXPECT_EQ(expected, FormatA((spec + conv).c_str(), unsigned(v))) << spec << conv << " of " << v;
              std::snprintf(expected, sizeof(expected), (spec + "h" + conv).c_str(), unsigned(v));
              EXPECT_EQ(expected, FormatA((spec + "h" + conv).c_str(), unsigned(v))) << spec << "h" << conv;
            }
            ++compared;
          }
        }
      }
    }
  }
  EXPECT_GT(compared, 5000);
}

TEST(FormatTest, NarrowFormatsSwapTheStringKinds) {
  EXPECT_EQ("[abc]", FormatA("[%s]", "abc"));
  EXPECT_EQ("[wide]", FormatA("[%S]", L"wide"));
  EXPECT_EQ("[wide]", FormatA("[%ls]", L"wide"));
  EXPECT_EQ("[\xe4\xb8\xad]", FormatA("[%S]", L"\u4e2d"));
  EXPECT_EQ("[q]", FormatA("[%c]", 'q'));
  EXPECT_EQ("[5_-3]", FormatA("[%I64u_%d]", 5ULL, -3));
}

TEST(FormatTest, MalformedFormatsAreRefused) {
  for (const wchar_t* bad : {L"%", L"abc %", L"%y", L"%n", L"%k"}) {
    std::wstring out = L"unchanged";
    va_list none{};
    EXPECT_FALSE(win::VFormatW(out, bad, none)) << bad;
    EXPECT_TRUE(out.empty());
  }
}

TEST(FormatTest, CStringFormatAndAppendFormat) {
  CString s;
  s.Format(L"%s=%d", L"a", 1);
  s.AppendFormat(L", %S=%u", "b", 2u);
  EXPECT_EQ(CString(L"a=1, b=2"), s);
}

}  // namespace
