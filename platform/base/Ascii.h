// ASCII case folding and comparison, independent of the process's locale. For protocol words,
// header names, schemes and file extensions; wide text of the user goes through FoldCase in
// platform/text instead.
#pragma once

#include <string>
#include <string_view>

namespace win::base {

constexpr char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }
constexpr char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }
constexpr wchar_t AsciiLower(wchar_t c) { return c >= L'A' && c <= L'Z' ? wchar_t(c - L'A' + L'a') : c; }
constexpr wchar_t AsciiUpper(wchar_t c) { return c >= L'a' && c <= L'z' ? wchar_t(c - L'a' + L'A') : c; }

template <typename Char>
std::basic_string<Char> AsciiToLower(std::basic_string_view<Char> s) {
  std::basic_string<Char> out(s);
  for (auto& c : out) c = AsciiLower(c);
  return out;
}
inline std::string AsciiToLower(std::string_view s) { return AsciiToLower<char>(s); }
inline std::wstring AsciiToLower(std::wstring_view s) { return AsciiToLower<wchar_t>(s); }

template <typename Char>
std::basic_string<Char> AsciiToUpper(std::basic_string_view<Char> s) {
  std::basic_string<Char> out(s);
  for (auto& c : out) c = AsciiUpper(c);
  return out;
}
inline std::string AsciiToUpper(std::string_view s) { return AsciiToUpper<char>(s); }
inline std::wstring AsciiToUpper(std::wstring_view s) { return AsciiToUpper<wchar_t>(s); }

template <typename Char>
constexpr bool AsciiEqualNoCase(std::basic_string_view<Char> a, std::basic_string_view<Char> b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  return true;
}
constexpr bool AsciiEqualNoCase(std::string_view a, std::string_view b) {
  return AsciiEqualNoCase<char>(a, b);
}
constexpr bool AsciiEqualNoCase(std::wstring_view a, std::wstring_view b) {
  return AsciiEqualNoCase<wchar_t>(a, b);
}

// Negative, zero or positive as a sorts before, equal to or after b, ignoring ASCII case.
template <typename Char>
constexpr int AsciiCompareNoCase(std::basic_string_view<Char> a, std::basic_string_view<Char> b) {
  const size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    const auto x = AsciiLower(a[i]);
    const auto y = AsciiLower(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}
constexpr int AsciiCompareNoCase(std::string_view a, std::string_view b) {
  return AsciiCompareNoCase<char>(a, b);
}
constexpr int AsciiCompareNoCase(std::wstring_view a, std::wstring_view b) {
  return AsciiCompareNoCase<wchar_t>(a, b);
}

template <typename Char>
constexpr bool AsciiEndsWithNoCase(std::basic_string_view<Char> s, std::basic_string_view<Char> suffix) {
  return s.size() >= suffix.size() && AsciiEqualNoCase(s.substr(s.size() - suffix.size()), suffix);
}
constexpr bool AsciiEndsWithNoCase(std::string_view s, std::string_view suffix) {
  return AsciiEndsWithNoCase<char>(s, suffix);
}
constexpr bool AsciiEndsWithNoCase(std::wstring_view s, std::wstring_view suffix) {
  return AsciiEndsWithNoCase<wchar_t>(s, suffix);
}

}  // namespace win::base
