#include "platform/text/Format.h"

#include <cstdio>
#include <cstring>
#include <cwchar>

#include "platform/text/Convert.h"

namespace win {
namespace {

enum class Len { None, HH, H, L, LL, I64, I32, Size, IntMax, PtrDiff, LongDouble, Wide };

struct Spec {
  std::string flags;
  int width = -1;
  int precision = -1;
  Len len = Len::None;
};

template <typename CharT>
struct Out;

template <>
struct Out<wchar_t> {
  std::wstring s;
  void Narrow(const char* p, size_t n) { s += Utf8ToWide(std::string_view(p, n)); }
  void Wide(const wchar_t* p, size_t n) { s.append(p, n); }
  void Ascii(const char* p, size_t n) {
    const size_t at = s.size();
    s.resize(at + n);
    for (size_t i = 0; i < n; ++i) s[at + i] = wchar_t(static_cast<unsigned char>(p[i]));
  }
  void Pad(size_t n, char c) { s.append(n, wchar_t(c)); }
  size_t Size() const { return s.size(); }
};

template <>
struct Out<char> {
  std::string s;
  void Narrow(const char* p, size_t n) { s.append(p, n); }
  void Wide(const wchar_t* p, size_t n) { s += WideToUtf8(std::wstring_view(p, n)); }
  void Ascii(const char* p, size_t n) { s.append(p, n); }
  void Pad(size_t n, char c) { s.append(n, c); }
  size_t Size() const { return s.size(); }
};

// Appends a string argument with width and precision (counted in characters of the
// argument's own kind).
template <typename CharT, typename ArgT>
void PutString(Out<CharT>& out, const Spec& spec, const ArgT* str) {
  static const ArgT kNull[] = {'(', 'n', 'u', 'l', 'l', ')', 0};
  if (!str) str = kNull;
  size_t n = std::char_traits<ArgT>::length(str);
  if (spec.precision >= 0 && size_t(spec.precision) < n) n = size_t(spec.precision);
  if constexpr (std::is_same_v<ArgT, CharT>) {
    if (spec.width <= 0) {
      out.s.append(str, n);
      return;
    }
  }
  Out<CharT> piece;
  if constexpr (std::is_same_v<ArgT, char>)
    piece.Narrow(str, n);
  else
    piece.Wide(str, n);
  const bool left = spec.flags.find('-') != std::string::npos;
  const size_t shown = piece.Size();
  const size_t pad = (spec.width > 0 && size_t(spec.width) > shown) ? size_t(spec.width) - shown : 0;
  if (!left) out.Pad(pad, ' ');
  out.s += piece.s;
  if (left) out.Pad(pad, ' ');
}

template <typename CharT>
void PutChar(Out<CharT>& out, const Spec& spec, wchar_t c, bool narrowArg) {
  Spec s = spec;
  s.precision = -1;
  if (narrowArg) {
    char buf[2] = {char(c), 0};
    PutString<CharT, char>(out, s, buf);
  } else {
    wchar_t buf[2] = {c, 0};
    PutString<CharT, wchar_t>(out, s, buf);
  }
}

std::string NumberSpec(const Spec& spec, const char* lengthMod, char conv) {
  std::string f = "%";
  f += spec.flags;
  if (spec.width >= 0) f += std::to_string(spec.width);
  if (spec.precision >= 0) f += "." + std::to_string(spec.precision);
  f += lengthMod;
  f += conv;
  return f;
}

template <typename T>
void PutNumber(std::string& buf, const std::string& f, T value) {
  char small[128];
  int n = std::snprintf(small, sizeof(small), f.c_str(), value);
  if (n < 0) return;
  if (size_t(n) < sizeof(small)) {
    buf.assign(small, size_t(n));
    return;
  }
  buf.resize(size_t(n) + 1);
  std::snprintf(buf.data(), buf.size(), f.c_str(), value);
  buf.resize(size_t(n));
}

// Integers with no flag but '-' and '0' are written here as the C library writes them
// (precision as the least number of digits, '0' padding only without a precision, a zero
// with precision 0 as no digits); every log line's time stamp and numbers take this path,
// which costs a fraction of a library call. Other flags go to the library.
template <typename CharT>
bool PutIntegerFast(Out<CharT>& out, const Spec& spec, bool negative, unsigned long long magnitude,
                    unsigned base, bool upper) {
  bool left = false, zero = false;
  for (char f : spec.flags) {
    if (f == '-')
      left = true;
    else if (f == '0')
      zero = true;
    else
      return false;
  }
  if (spec.width > 4096 || spec.precision > 4096) return false;
  char digits[24];
  int count = 0;
  const char* alphabet = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  for (unsigned long long v = magnitude; v != 0; v /= base) digits[count++] = alphabet[v % base];
  if (count == 0 && spec.precision != 0) digits[count++] = '0';
  const size_t precisionZeros = spec.precision > count ? size_t(spec.precision - count) : 0;
  const size_t body = size_t(count) + precisionZeros + (negative ? 1 : 0);
  const size_t width = spec.width > 0 ? size_t(spec.width) : 0;
  const size_t pad = width > body ? width - body : 0;
  const bool zeroPad = zero && !left && spec.precision < 0;
  if (!left && !zeroPad) out.Pad(pad, ' ');
  if (negative) out.s.push_back(CharT('-'));
  if (zeroPad) out.Pad(pad, '0');
  out.Pad(precisionZeros, '0');
  for (int i = count - 1; i >= 0; --i) out.s.push_back(CharT(digits[i]));
  if (left) out.Pad(pad, ' ');
  return true;
}

template <typename CharT, typename T>
bool PutSignedFast(Out<CharT>& out, const Spec& spec, T value) {
  const bool negative = value < 0;
  const unsigned long long magnitude =
      negative ? 0ull - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value);
  return PutIntegerFast(out, spec, negative, magnitude, 10, false);
}

template <typename CharT>
bool PutUnsignedFast(Out<CharT>& out, const Spec& spec, unsigned long long value, CharT conv) {
  switch (conv) {
    case 'u':
      return PutIntegerFast(out, spec, false, value, 10, false);
    case 'x':
      return PutIntegerFast(out, spec, false, value, 16, false);
    case 'X':
      return PutIntegerFast(out, spec, false, value, 16, true);
    case 'o':
      return PutIntegerFast(out, spec, false, value, 8, false);
  }
  return false;
}

template <typename CharT>
bool Run(Out<CharT>& out, const CharT* fmt, va_list* ap) {
  constexpr bool kWide = std::is_same_v<CharT, wchar_t>;
  if (!fmt) return false;
  out.s.reserve(std::char_traits<CharT>::length(fmt) + 64);
  for (const CharT* p = fmt; *p; ++p) {
    if (*p != '%') {
      const CharT* run = p;
      while (p[1] && p[1] != '%') ++p;
      out.s.append(run, size_t(p - run) + 1);
      continue;
    }
    ++p;
    if (*p == '%') {
      out.s.push_back('%');
      continue;
    }
    Spec spec;
    while (*p == '-' || *p == '+' || *p == ' ' || *p == '#' || *p == '0') spec.flags.push_back(char(*p++));
    if (*p == '*') {
      int w = va_arg(*ap, int);
      if (w < 0) {
        spec.flags.push_back('-');
        w = -w;
      }
      spec.width = w;
      ++p;
    } else {
      while (*p >= '0' && *p <= '9') {
        if (spec.width < 0) spec.width = 0;
        spec.width = spec.width * 10 + int(*p++ - '0');
        if (spec.width > 1 << 20) return false;
      }
    }
    if (*p == '.') {
      ++p;
      spec.precision = 0;
      if (*p == '*') {
        spec.precision = va_arg(*ap, int);
        ++p;
      } else {
        while (*p >= '0' && *p <= '9') {
          spec.precision = spec.precision * 10 + int(*p++ - '0');
          if (spec.precision > 1 << 20) return false;
        }
      }
    }
    // Length modifiers, Windows and C99 spellings.
    if (p[0] == 'I' && p[1] == '6' && p[2] == '4') {
      spec.len = Len::I64;
      p += 3;
    } else if (p[0] == 'I' && p[1] == '3' && p[2] == '2') {
      spec.len = Len::I32;
      p += 3;
    } else if (p[0] == 'I') {
      spec.len = Len::Size;
      ++p;
    } else if (p[0] == 'h' && p[1] == 'h') {
      spec.len = Len::HH;
      p += 2;
    } else if (p[0] == 'h') {
      spec.len = Len::H;
      ++p;
    } else if (p[0] == 'l' && p[1] == 'l') {
      spec.len = Len::LL;
      p += 2;
    } else if (p[0] == 'l') {
      spec.len = Len::L;
      ++p;
    } else if (p[0] == 'w') {
      spec.len = Len::Wide;
      ++p;
    } else if (p[0] == 'z') {
      spec.len = Len::Size;
      ++p;
    } else if (p[0] == 'j') {
      spec.len = Len::IntMax;
      ++p;
    } else if (p[0] == 't') {
      spec.len = Len::PtrDiff;
      ++p;
    } else if (p[0] == 'L') {
      spec.len = Len::LongDouble;
      ++p;
    }
    const CharT conv = *p;
    std::string buf;
    switch (conv) {
      case 's':
      case 'S': {
        bool wideArg;
        if (spec.len == Len::H)
          wideArg = false;
        else if (spec.len == Len::L || spec.len == Len::Wide)
          wideArg = true;
        else
          wideArg = (conv == 's') == kWide;
        if (wideArg)
          PutString<CharT, wchar_t>(out, spec, va_arg(*ap, const wchar_t*));
        else
          PutString<CharT, char>(out, spec, va_arg(*ap, const char*));
        continue;
      }
      case 'c':
      case 'C': {
        bool wideArg;
        if (spec.len == Len::H)
          wideArg = false;
        else if (spec.len == Len::L || spec.len == Len::Wide)
          wideArg = true;
        else
          wideArg = (conv == 'c') == kWide;
        int v = va_arg(*ap, int);
        PutChar(out, spec, wideArg ? wchar_t(v) : wchar_t(static_cast<unsigned char>(v)), !wideArg);
        continue;
      }
      case 'd':
      case 'i': {
        switch (spec.len) {
          case Len::LL:
          case Len::I64:
          case Len::IntMax: {
            const long long v = va_arg(*ap, long long);
            if (PutSignedFast(out, spec, v)) continue;
            PutNumber(buf, NumberSpec(spec, "ll", 'd'), v);
            break;
          }
          case Len::Size:
          case Len::PtrDiff: {
            const long long v = static_cast<long long>(va_arg(*ap, intptr_t));
            if (PutSignedFast(out, spec, v)) continue;
            PutNumber(buf, NumberSpec(spec, "ll", 'd'), v);
            break;
          }
          case Len::H: {
            const int v = int(short(va_arg(*ap, int)));
            if (PutSignedFast(out, spec, v)) continue;
            PutNumber(buf, NumberSpec(spec, "", 'd'), v);
            break;
          }
          case Len::HH: {
            const int v = int(static_cast<signed char>(va_arg(*ap, int)));
            if (PutSignedFast(out, spec, v)) continue;
            PutNumber(buf, NumberSpec(spec, "", 'd'), v);
            break;
          }
          default: {
            const int v = va_arg(*ap, int);
            if (PutSignedFast(out, spec, v)) continue;
            PutNumber(buf, NumberSpec(spec, "", 'd'), v);
            break;
          }
        }
        break;
      }
      case 'u':
      case 'x':
      case 'X':
      case 'o': {
        const char c = char(conv);
        switch (spec.len) {
          case Len::LL:
          case Len::I64:
          case Len::IntMax: {
            const unsigned long long v = va_arg(*ap, unsigned long long);
            if (PutUnsignedFast(out, spec, v, conv)) continue;
            PutNumber(buf, NumberSpec(spec, "ll", c), v);
            break;
          }
          case Len::Size:
          case Len::PtrDiff: {
            const unsigned long long v = static_cast<unsigned long long>(va_arg(*ap, uintptr_t));
            if (PutUnsignedFast(out, spec, v, conv)) continue;
            PutNumber(buf, NumberSpec(spec, "ll", c), v);
            break;
          }
          case Len::H: {
            const unsigned v = unsigned(static_cast<unsigned short>(va_arg(*ap, unsigned)));
            if (PutUnsignedFast(out, spec, v, conv)) continue;
            PutNumber(buf, NumberSpec(spec, "", c), v);
            break;
          }
          case Len::HH: {
            const unsigned v = unsigned(static_cast<unsigned char>(va_arg(*ap, unsigned)));
            if (PutUnsignedFast(out, spec, v, conv)) continue;
            PutNumber(buf, NumberSpec(spec, "", c), v);
            break;
          }
          default: {
            const unsigned v = va_arg(*ap, unsigned);
            if (PutUnsignedFast(out, spec, v, conv)) continue;
            PutNumber(buf, NumberSpec(spec, "", c), v);
            break;
          }
        }
        break;
      }
      case 'f':
      case 'F':
      case 'e':
      case 'E':
      case 'g':
      case 'G':
      case 'a':
      case 'A':
        // Windows long double is double, so %Lf takes a double too.
        PutNumber(buf, NumberSpec(spec, "", char(conv)), va_arg(*ap, double));
        break;
      case 'p': {
        Spec ps;
        ps.flags = "0";
        ps.width = 16;
        PutNumber(buf, NumberSpec(ps, "ll", 'X'),
                  static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(va_arg(*ap, void*))));
        if (spec.width > 16) buf.insert(0, size_t(spec.width - 16), ' ');
        break;
      }
      default:
        // %n, unknown conversions and a format ending in '%' are refused.
        return false;
    }
    out.Ascii(buf.data(), buf.size());
  }
  return true;
}

template <typename CharT, typename StrT>
bool VFormatImpl(StrT& result, const CharT* fmt, va_list args) {
  Out<CharT> out;
  va_list ap;
  va_copy(ap, args);
  const bool ok = Run(out, fmt, &ap);
  va_end(ap);
  if (!ok) {
    result.clear();
    return false;
  }
  result = std::move(out.s);
  return true;
}

}  // namespace

bool VFormatW(std::wstring& out, const wchar_t* fmt, va_list args) { return VFormatImpl(out, fmt, args); }
bool VFormatA(std::string& out, const char* fmt, va_list args) { return VFormatImpl(out, fmt, args); }

std::wstring FormatW(const wchar_t* fmt, ...) {
  std::wstring s;
  va_list ap;
  va_start(ap, fmt);
  VFormatW(s, fmt, ap);
  va_end(ap);
  return s;
}

std::string FormatA(const char* fmt, ...) {
  std::string s;
  va_list ap;
  va_start(ap, fmt);
  VFormatA(s, fmt, ap);
  va_end(ap);
  return s;
}

}  // namespace win
