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
    for (size_t i = 0; i < n; ++i) s.push_back(wchar_t(static_cast<unsigned char>(p[i])));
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
  int n = std::snprintf(nullptr, 0, f.c_str(), value);
  if (n < 0) return;
  buf.resize(size_t(n) + 1);
  std::snprintf(buf.data(), buf.size(), f.c_str(), value);
  buf.resize(size_t(n));
}

template <typename CharT>
bool Run(Out<CharT>& out, const CharT* fmt, va_list* ap) {
  constexpr bool kWide = std::is_same_v<CharT, wchar_t>;
  if (!fmt) return false;
  for (const CharT* p = fmt; *p; ++p) {
    if (*p != '%') {
      out.s.push_back(*p);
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
          case Len::IntMax:
            PutNumber(buf, NumberSpec(spec, "ll", 'd'), va_arg(*ap, long long));
            break;
          case Len::Size:
          case Len::PtrDiff:
            PutNumber(buf, NumberSpec(spec, "ll", 'd'), static_cast<long long>(va_arg(*ap, intptr_t)));
            break;
          case Len::H:
            PutNumber(buf, NumberSpec(spec, "", 'd'), int(short(va_arg(*ap, int))));
            break;
          case Len::HH:
            PutNumber(buf, NumberSpec(spec, "", 'd'), int(static_cast<signed char>(va_arg(*ap, int))));
            break;
          default:
            PutNumber(buf, NumberSpec(spec, "", 'd'), va_arg(*ap, int));
            break;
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
          case Len::IntMax:
            PutNumber(buf, NumberSpec(spec, "ll", c), va_arg(*ap, unsigned long long));
            break;
          case Len::Size:
          case Len::PtrDiff:
            PutNumber(buf, NumberSpec(spec, "ll", c),
                      static_cast<unsigned long long>(va_arg(*ap, uintptr_t)));
            break;
          case Len::H:
            PutNumber(buf, NumberSpec(spec, "", c),
                      unsigned(static_cast<unsigned short>(va_arg(*ap, unsigned))));
            break;
          case Len::HH:
            PutNumber(buf, NumberSpec(spec, "", c),
                      unsigned(static_cast<unsigned char>(va_arg(*ap, unsigned))));
            break;
          default:
            PutNumber(buf, NumberSpec(spec, "", c), va_arg(*ap, unsigned));
            break;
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
