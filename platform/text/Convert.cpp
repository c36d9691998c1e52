#include "platform/text/Convert.h"

#include <emmintrin.h>

#include <cstdint>

#include <algorithm>
#include <climits>
#include <clocale>
#include <cwctype>
#include <locale.h>
#include <wctype.h>

#include "platform/base/Ascii.h"

namespace win {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

void AppendUtf8(std::string& out, char32_t c) {
  if (c >= 0xD800 && c <= 0xDFFF) c = kReplacement;
  if (c > 0x10FFFF) c = kReplacement;
  if (c < 0x80) {
    out.push_back(char(c));
  } else if (c < 0x800) {
    out.push_back(char(0xC0 | (c >> 6)));
    out.push_back(char(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(char(0xE0 | (c >> 12)));
    out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(char(0x80 | (c & 0x3F)));
  } else {
    out.push_back(char(0xF0 | (c >> 18)));
    out.push_back(char(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(char(0x80 | (c & 0x3F)));
  }
}

// Decodes one UTF-8 sequence at s[i]; advances i. Rejects overlong forms and surrogates.
char32_t DecodeUtf8(std::string_view s, size_t& i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  int len = 0;
  char32_t c = 0;
  char32_t min = 0;
  if ((b0 & 0xE0) == 0xC0) {
    len = 2;
    c = b0 & 0x1F;
    min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3;
    c = b0 & 0x0F;
    min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4;
    c = b0 & 0x07;
    min = 0x10000;
  } else {
    ++i;
    return kReplacement;
  }
  if (i + len > s.size()) {
    ++i;
    return kReplacement;
  }
  for (int k = 1; k < len; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) {
      ++i;
      return kReplacement;
    }
    c = (c << 6) | (b & 0x3F);
  }
  if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
    ++i;
    return kReplacement;
  }
  i += len;
  return c;
}

locale_t Utf8Locale() {
  static locale_t loc = [] {
    locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(0));
    return l;
  }();
  return loc;
}

}  // namespace

std::wstring Utf8ToWide(std::string_view utf8) {
  std::wstring out;
  out.reserve(utf8.size());
  size_t i = 0;
  while (i < utf8.size()) out.push_back(wchar_t(DecodeUtf8(utf8, i)));
  return out;
}

void AppendWideAsUtf8(std::string& out, std::wstring_view wide) {
  static_assert(sizeof(wchar_t) == 4, "wide units are 32 bits here");
  const wchar_t* in = wide.data();
  const size_t n = wide.size();
  // Most text is ASCII: it is looked at and narrowed eight units at a time until the first
  // other character (two 128-bit loads, one test, two packs); the rest is encoded one by one.
  const size_t at = out.size();
  out.resize(at + n);
  char* to = out.data() + at;
  size_t i = 0;
  const __m128i high = _mm_set1_epi32(~0x7F);
  const __m128i zero = _mm_setzero_si128();
  for (; i + 8 <= n; i += 8) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i + 4));
    const __m128i above = _mm_and_si128(_mm_or_si128(a, b), high);
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(above, zero)) != 0xFFFF) break;
    const __m128i words = _mm_packs_epi32(a, b);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(to + i), _mm_packus_epi16(words, words));
  }
  for (; i < n && static_cast<uint32_t>(in[i]) < 0x80; ++i) to[i] = char(in[i]);
  if (i == n) return;
  out.resize(at + i);
  for (; i < n; ++i) AppendUtf8(out, char32_t(in[i]));
}

std::string WideToUtf8(std::wstring_view wide) {
  std::string out;
  out.reserve(wide.size());
  AppendWideAsUtf8(out, wide);
  return out;
}

std::u16string WideToUtf16(std::wstring_view wide) {
  std::u16string out;
  out.reserve(wide.size());
  for (wchar_t wc : wide) {
    auto c = char32_t(wc);
    if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) c = kReplacement;
    if (c >= 0x10000) {
      c -= 0x10000;
      out.push_back(char16_t(0xD800 | (c >> 10)));
      out.push_back(char16_t(0xDC00 | (c & 0x3FF)));
    } else {
      out.push_back(char16_t(c));
    }
  }
  return out;
}

std::wstring Utf16ToWide(std::u16string_view s) {
  std::wstring out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    char16_t u = s[i];
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
      out.push_back(wchar_t(0x10000 + ((char32_t(u) - 0xD800) << 10) + (char32_t(s[i + 1]) - 0xDC00)));
      ++i;
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      out.push_back(wchar_t(kReplacement));
    } else {
      out.push_back(wchar_t(u));
    }
  }
  return out;
}

std::wstring Utf16LeBytesToWide(const void* data, size_t bytes, bool stopAtNul) {
  const auto* p = static_cast<const unsigned char*>(data);
  std::u16string units;
  units.reserve(bytes / 2);
  for (size_t i = 0; i + 1 < bytes; i += 2) {
    char16_t u = char16_t(p[i] | (p[i + 1] << 8));
    if (u == 0 && stopAtNul) break;
    units.push_back(u);
  }
  return Utf16ToWide(units);
}

std::string WideToUtf16LeBytes(std::wstring_view wide, bool withNul) {
  std::u16string units = WideToUtf16(wide);
  if (withNul) units.push_back(0);
  std::string out;
  out.resize(units.size() * 2);
  for (size_t i = 0; i < units.size(); ++i) {
    out[2 * i] = char(units[i] & 0xFF);
    out[2 * i + 1] = char(units[i] >> 8);
  }
  return out;
}

size_t Utf16Length(std::wstring_view wide) {
  size_t n = 0;
  for (wchar_t c : wide) n += (char32_t(c) >= 0x10000 && char32_t(c) <= 0x10FFFF) ? 2 : 1;
  return n;
}

int MultiByteToWideChar(UINT codePage, DWORD, const char* src, int srcLen, wchar_t* dst, int dstLen) {
  if (codePage != CP_ACP && codePage != CP_UTF8 && codePage != CP_OEMCP) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (!src || dstLen < 0 || srcLen < -1) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::string_view in = srcLen == -1 ? std::string_view(src, std::char_traits<char>::length(src) + 1)
                                     : std::string_view(src, size_t(srcLen));
  std::wstring w = Utf8ToWide(in);
  if (dstLen == 0) return int(w.size());
  if (int(w.size()) > dstLen) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  w.copy(dst, w.size());
  return int(w.size());
}

int WideCharToMultiByte(UINT codePage, DWORD, const wchar_t* src, int srcLen, char* dst, int dstLen,
                        const char*, BOOL* usedDefault) {
  if (codePage != CP_ACP && codePage != CP_UTF8 && codePage != CP_OEMCP) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (!src || dstLen < 0 || srcLen < -1) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::wstring_view in = srcLen == -1 ? std::wstring_view(src, std::char_traits<wchar_t>::length(src) + 1)
                                      : std::wstring_view(src, size_t(srcLen));
  std::string s = WideToUtf8(in);
  if (usedDefault) *usedDefault = FALSE;
  if (dstLen == 0) return int(s.size());
  if (int(s.size()) > dstLen) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  s.copy(dst, s.size());
  return int(s.size());
}

wchar_t FoldCase(wchar_t c) {
  if (c < 0x80) return base::AsciiUpper(c);
  if (locale_t l = Utf8Locale()) return wchar_t(towupper_l(wint_t(c), l));
  return c;
}

wchar_t LowerCase(wchar_t c) {
  if (c < 0x80) return base::AsciiLower(c);
  if (locale_t l = Utf8Locale()) return wchar_t(towlower_l(wint_t(c), l));
  return c;
}

std::wstring FoldCase(std::wstring_view s) {
  std::wstring out(s);
  for (auto& c : out) c = FoldCase(c);
  return out;
}

int _wtoi(const wchar_t* text) {
  if (!text) return 0;
  const wchar_t* p = text;
  while (std::iswspace(wint_t(*p))) ++p;
  bool negative = false;
  if (*p == L'+' || *p == L'-') negative = *p++ == L'-';
  long long v = 0;
  for (; *p >= L'0' && *p <= L'9'; ++p) {
    v = v * 10 + (*p - L'0');
    if (v > 1LL + INT_MAX) v = 1LL + INT_MAX;
  }
  if (negative) v = -v;
  return int(std::max<long long>(INT_MIN, std::min<long long>(INT_MAX, v)));
}

}  // namespace win
