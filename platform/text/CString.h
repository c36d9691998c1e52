// The framework's strings: CString (wide) and CStringA (narrow, "ANSI" = UTF-8), with the
// members the system's code uses, behaving as the framework's do: ranges are clamped, "not
// found" is -1, and constructing one kind from the other converts the text.
#pragma once

#include <algorithm>
#include <cstdarg>
#include <cwctype>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/Export.h"
#include "platform/text/Convert.h"
#include "platform/text/Format.h"

PLATFORM_API_BEGIN

namespace win {

template <typename CharT>
class CStringT {
 public:
  using XCHAR = CharT;
  using YCHAR = std::conditional_t<std::is_same_v<CharT, wchar_t>, char, wchar_t>;
  using String = std::basic_string<CharT>;
  using View = std::basic_string_view<CharT>;

  CStringT() = default;
  CStringT(const CStringT&) = default;
  CStringT(CStringT&&) noexcept = default;
  CStringT& operator=(const CStringT&) = default;
  CStringT& operator=(CStringT&&) noexcept = default;

  CStringT(const CharT* s) : _s(s ? s : String()) {}
  CStringT(const CharT* s, int length) : _s(s && length > 0 ? String(s, size_t(length)) : String()) {}
  CStringT(CharT c, int repeat = 1) : _s(repeat > 0 ? size_t(repeat) : 0, c) {}
  CStringT(const String& s) : _s(s) {}
  CStringT(String&& s) : _s(std::move(s)) {}
  explicit CStringT(View s) : _s(s) {}
  // The other kind converts: wide from UTF-8, narrow to UTF-8.
  CStringT(const YCHAR* s) : _s(s ? Convert(std::basic_string_view<YCHAR>(s)) : String()) {}
  CStringT(const CStringT<YCHAR>& other) : _s(Convert(other.View_())) {}

  CStringT& operator=(const CharT* s) {
    _s = s ? s : String();
    return *this;
  }
  CStringT& operator=(const YCHAR* s) {
    _s = s ? Convert(std::basic_string_view<YCHAR>(s)) : String();
    return *this;
  }
  CStringT& operator=(CharT c) {
    _s.assign(1, c);
    return *this;
  }

  // Access.
  int GetLength() const { return int(_s.size()); }
  bool IsEmpty() const { return _s.empty(); }
  void Empty() { _s.clear(); }
  const CharT* GetString() const { return _s.c_str(); }
  operator const CharT*() const { return _s.c_str(); }
  CharT GetAt(int i) const { return (i >= 0 && i < GetLength()) ? _s[size_t(i)] : CharT(0); }
  CharT operator[](int i) const { return GetAt(i); }
  void SetAt(int i, CharT c) {
    if (i >= 0 && i < GetLength()) _s[size_t(i)] = c;
  }
  const String& str() const { return _s; }
  String& str() { return _s; }
  View View_() const { return View(_s); }

  // Buffers: GetBuffer gives room for at least n characters plus a terminator;
  // ReleaseBuffer(-1) takes the length up to the first NUL.
  CharT* GetBuffer(int minLength = 0) {
    if (minLength > GetLength()) _s.resize(size_t(minLength));
    return _s.data();
  }
  CharT* GetBufferSetLength(int length) {
    _s.resize(length > 0 ? size_t(length) : 0);
    return _s.data();
  }
  void ReleaseBuffer(int newLength = -1) {
    if (newLength < 0) {
      size_t n = std::char_traits<CharT>::length(_s.c_str());
      _s.resize(n);
    } else if (size_t(newLength) <= _s.size()) {
      _s.resize(size_t(newLength));
    }
  }
  void ReleaseBufferSetLength(int newLength) { ReleaseBuffer(newLength); }
  void Truncate(int newLength) {
    if (newLength >= 0 && newLength < GetLength()) _s.resize(size_t(newLength));
  }
  void Preallocate(int n) {
    if (n > 0) _s.reserve(size_t(n));
  }

  // Sub-strings, clamped as the framework clamps.
  CStringT Mid(int first) const { return Mid(first, GetLength() - first); }
  CStringT Mid(int first, int count) const {
    if (first < 0) first = 0;
    if (count < 0) count = 0;
    if (first > GetLength()) return CStringT();
    if (count > GetLength() - first) count = GetLength() - first;
    return CStringT(_s.substr(size_t(first), size_t(count)));
  }
  CStringT Left(int count) const {
    if (count < 0) count = 0;
    if (count > GetLength()) count = GetLength();
    return CStringT(_s.substr(0, size_t(count)));
  }
  CStringT Right(int count) const {
    if (count < 0) count = 0;
    if (count > GetLength()) count = GetLength();
    return CStringT(_s.substr(_s.size() - size_t(count)));
  }
  CStringT SpanIncluding(const CharT* set) const {
    size_t n = set ? _s.find_first_not_of(set) : 0;
    return Left(n == String::npos ? GetLength() : int(n));
  }
  CStringT SpanExcluding(const CharT* set) const {
    size_t n = set ? _s.find_first_of(set) : String::npos;
    return Left(n == String::npos ? GetLength() : int(n));
  }

  // Search: -1 when not found or when start lies beyond the end.
  int Find(CharT c, int start = 0) const {
    if (start < 0 || start >= GetLength()) return -1;
    size_t p = _s.find(c, size_t(start));
    return p == String::npos ? -1 : int(p);
  }
  int Find(const CharT* sub, int start = 0) const {
    if (!sub || start < 0 || start > GetLength()) return -1;
    size_t p = _s.find(sub, size_t(start));
    return p == String::npos ? -1 : int(p);
  }
  int ReverseFind(CharT c) const {
    size_t p = _s.rfind(c);
    return p == String::npos ? -1 : int(p);
  }
  int FindOneOf(const CharT* set) const {
    if (!set) return -1;
    size_t p = _s.find_first_of(set);
    return p == String::npos ? -1 : int(p);
  }

  // Changes.
  int Replace(CharT from, CharT to) {
    int n = 0;
    for (auto& c : _s)
      if (c == from) {
        c = to;
        ++n;
      }
    return n;
  }
  int Replace(const CharT* from, const CharT* to) {
    if (!from || !*from) return 0;
    const View f(from);
    const View t(to ? to : EmptyText());
    int n = 0;
    String out;
    size_t pos = 0;
    for (size_t hit; (hit = _s.find(f, pos)) != String::npos; pos = hit + f.size()) {
      out.append(_s, pos, hit - pos);
      out.append(t);
      ++n;
    }
    if (n == 0) return 0;
    out.append(_s, pos, String::npos);
    _s = std::move(out);
    return n;
  }
  int Remove(CharT c) {
    const size_t before = _s.size();
    std::erase(_s, c);
    return int(before - _s.size());
  }
  int Insert(int index, CharT c) {
    index = ClampIndex(index);
    _s.insert(size_t(index), 1, c);
    return GetLength();
  }
  int Insert(int index, const CharT* text) {
    index = ClampIndex(index);
    if (text) _s.insert(size_t(index), text);
    return GetLength();
  }
  int Delete(int index, int count = 1) {
    if (index < 0) index = 0;
    if (count > 0 && index < GetLength()) _s.erase(size_t(index), size_t(count));
    return GetLength();
  }
  CStringT& MakeUpper() {
    for (auto& c : _s) c = Upper(c);
    return *this;
  }
  CStringT& MakeLower() {
    for (auto& c : _s) c = Lower(c);
    return *this;
  }
  CStringT& MakeReverse() {
    std::reverse(_s.begin(), _s.end());
    return *this;
  }

  CStringT& TrimLeft() {
    size_t i = 0;
    while (i < _s.size() && IsSpace(_s[i])) ++i;
    _s.erase(0, i);
    return *this;
  }
  CStringT& TrimRight() {
    size_t n = _s.size();
    while (n > 0 && IsSpace(_s[n - 1])) --n;
    _s.resize(n);
    return *this;
  }
  CStringT& Trim() { return TrimRight().TrimLeft(); }
  CStringT& TrimLeft(CharT c) {
    size_t i = 0;
    while (i < _s.size() && _s[i] == c) ++i;
    _s.erase(0, i);
    return *this;
  }
  CStringT& TrimRight(CharT c) {
    size_t n = _s.size();
    while (n > 0 && _s[n - 1] == c) --n;
    _s.resize(n);
    return *this;
  }
  CStringT& Trim(CharT c) { return TrimRight(c).TrimLeft(c); }
  CStringT& TrimLeft(const CharT* set) {
    if (!set) return *this;
    size_t i = _s.find_first_not_of(set);
    _s.erase(0, i == String::npos ? _s.size() : i);
    return *this;
  }
  CStringT& TrimRight(const CharT* set) {
    if (!set) return *this;
    size_t i = _s.find_last_not_of(set);
    _s.resize(i == String::npos ? 0 : i + 1);
    return *this;
  }
  CStringT& Trim(const CharT* set) { return TrimRight(set).TrimLeft(set); }

  // Comparison: Compare is ordinal; CompareNoCase folds case first.
  int Compare(const CharT* other) const { return Sign(_s.compare(other ? other : EmptyText())); }
  int CompareNoCase(const CharT* other) const {
    View o(other ? other : EmptyText());
    const size_t n = std::min(_s.size(), o.size());
    for (size_t i = 0; i < n; ++i) {
      const auto a = Lower(_s[i]);
      const auto b = Lower(o[i]);
      if (a != b) return a < b ? -1 : 1;
    }
    return _s.size() == o.size() ? 0 : (_s.size() < o.size() ? -1 : 1);
  }

  // Tokenize: skips leading delimiters, returns the next token and moves start past it;
  // at the end it returns an empty text and sets start to -1.
  CStringT Tokenize(const CharT* delims, int& start) const {
    if (start < 0 || !delims) {
      start = -1;
      return CStringT();
    }
    if (!*delims) {
      if (start < GetLength()) {
        CStringT rest = Mid(start);
        start = GetLength();
        return rest;
      }
      start = -1;
      return CStringT();
    }
    size_t b = size_t(start) < _s.size() ? _s.find_first_not_of(delims, size_t(start)) : String::npos;
    if (b == String::npos) {
      start = -1;
      return CStringT();
    }
    size_t e = _s.find_first_of(delims, b);
    if (e == String::npos) e = _s.size();
    start = int(e) + 1;
    return CStringT(_s.substr(b, e - b));
  }

  // Formatting with the system's conventions (see Format.h).
  void Format(const CharT* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    FormatV(fmt, ap);
    va_end(ap);
  }
  void FormatV(const CharT* fmt, va_list ap) {
    if constexpr (std::is_same_v<CharT, wchar_t>)
      VFormatW(_s, fmt, ap);
    else
      VFormatA(_s, fmt, ap);
  }
  void AppendFormat(const CharT* fmt, ...) {
    String piece;
    va_list ap;
    va_start(ap, fmt);
    if constexpr (std::is_same_v<CharT, wchar_t>)
      VFormatW(piece, fmt, ap);
    else
      VFormatA(piece, fmt, ap);
    va_end(ap);
    _s += piece;
  }

  // Concatenation.
  CStringT& operator+=(const CStringT& o) {
    _s += o._s;
    return *this;
  }
  CStringT& operator+=(const CharT* o) {
    if (o) _s += o;
    return *this;
  }
  CStringT& operator+=(CharT c) {
    _s.push_back(c);
    return *this;
  }
  void Append(const CharT* o) { *this += o; }
  void Append(const CharT* o, int n) {
    if (o && n > 0) _s.append(o, size_t(n));
  }
  void AppendChar(CharT c) { _s.push_back(c); }

  friend CStringT operator+(const CStringT& a, const CStringT& b) { return CStringT(a._s + b._s); }
  friend CStringT operator+(const CStringT& a, const CharT* b) {
    return CStringT(a._s + (b ? b : EmptyText()));
  }
  friend CStringT operator+(const CharT* a, const CStringT& b) {
    return CStringT((a ? a : EmptyText()) + b._s);
  }
  friend CStringT operator+(const CStringT& a, CharT b) { return CStringT(a._s + b); }
  friend CStringT operator+(CharT a, const CStringT& b) { return CStringT(String(1, a) + b._s); }

  friend bool operator==(const CStringT& a, const CStringT& b) { return a._s == b._s; }
  friend bool operator==(const CStringT& a, const CharT* b) { return a._s == (b ? b : EmptyText()); }
  friend bool operator==(const CharT* a, const CStringT& b) { return b == a; }
  friend bool operator!=(const CStringT& a, const CStringT& b) { return !(a == b); }
  friend bool operator!=(const CStringT& a, const CharT* b) { return !(a == b); }
  friend bool operator!=(const CharT* a, const CStringT& b) { return !(b == a); }
  friend bool operator<(const CStringT& a, const CStringT& b) { return a._s < b._s; }
  friend bool operator>(const CStringT& a, const CStringT& b) { return a._s > b._s; }
  friend bool operator<=(const CStringT& a, const CStringT& b) { return a._s <= b._s; }
  friend bool operator>=(const CStringT& a, const CStringT& b) { return a._s >= b._s; }

 private:
  static String Convert(std::basic_string_view<YCHAR> s) {
    if constexpr (std::is_same_v<CharT, wchar_t>)
      return AnsiToWide(s);
    else
      return WideToAnsi(s);
  }
  static const CharT* EmptyText() {
    static const CharT e[1] = {0};
    return e;
  }
  static int Sign(int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }
  int ClampIndex(int i) const { return i < 0 ? 0 : (i > GetLength() ? GetLength() : i); }
  static bool IsSpace(CharT c) {
    if constexpr (std::is_same_v<CharT, wchar_t>)
      return std::iswspace(wint_t(c)) != 0 || c == 0x3000;
    else
      return c == ' ' || (c >= '\t' && c <= '\r');
  }
  static CharT Lower(CharT c) {
    if constexpr (std::is_same_v<CharT, wchar_t>) {
      return LowerCase(c);
    } else {
      return (c >= 'A' && c <= 'Z') ? CharT(c + 32) : c;
    }
  }
  static CharT Upper(CharT c) {
    if constexpr (std::is_same_v<CharT, wchar_t>) {
      if (c < 0x80) return (c >= L'a' && c <= L'z') ? CharT(c - 32) : c;
      return FoldCase(c);
    } else {
      return (c >= 'a' && c <= 'z') ? CharT(c - 32) : c;
    }
  }

  String _s;
};

using CString = CStringT<wchar_t>;
using CStringW = CStringT<wchar_t>;
using CStringA = CStringT<char>;

// The framework's array of strings, with the members the system uses.
template <typename T>
class CArrayT {
 public:
  int GetSize() const { return int(_v.size()); }
  int GetCount() const { return int(_v.size()); }
  bool IsEmpty() const { return _v.empty(); }
  int GetUpperBound() const { return int(_v.size()) - 1; }
  int Add(const T& item) {
    _v.push_back(item);
    return int(_v.size()) - 1;
  }
  void RemoveAll() { _v.clear(); }
  void RemoveAt(int i, int count = 1) {
    if (i < 0 || i >= GetSize() || count <= 0) return;
    _v.erase(_v.begin() + i, _v.begin() + std::min(GetSize(), i + count));
  }
  void InsertAt(int i, const T& item) { _v.insert(_v.begin() + std::clamp(i, 0, GetSize()), item); }
  void SetSize(int n) { _v.resize(n > 0 ? size_t(n) : 0); }
  const T& GetAt(int i) const { return _v.at(size_t(i)); }
  T& ElementAt(int i) { return _v.at(size_t(i)); }
  void SetAt(int i, const T& item) { _v.at(size_t(i)) = item; }
  const T& operator[](int i) const { return _v.at(size_t(i)); }
  T& operator[](int i) { return _v.at(size_t(i)); }
  auto begin() { return _v.begin(); }
  auto end() { return _v.end(); }
  auto begin() const { return _v.begin(); }
  auto end() const { return _v.end(); }

 private:
  std::vector<T> _v;
};

using CStringArray = CArrayT<CString>;

// The framework's list position: an opaque cursor, null past the last element.
struct __POSITION {};
using POSITION = __POSITION*;

// The framework's list of strings: iterated with GetHeadPosition and GetNext, which answers
// the element at the position and moves the position on (to null after the last one).
class CStringList {
 public:
  CStringList() = default;
  CStringList(const CStringList&) = delete;
  CStringList& operator=(const CStringList&) = delete;
  ~CStringList() { RemoveAll(); }

  int GetCount() const { return _count; }
  bool IsEmpty() const { return _count == 0; }
  POSITION AddTail(const CString& value) {
    Node* n = new Node{value, nullptr};
    (_tail ? _tail->next : _head) = n;
    _tail = n;
    ++_count;
    return Position(n);
  }
  POSITION GetHeadPosition() const { return Position(_head); }
  CString& GetNext(POSITION& pos) {
    Node* n = reinterpret_cast<Node*>(pos);
    pos = Position(n->next);
    return n->value;
  }
  const CString& GetNext(POSITION& pos) const {
    const Node* n = reinterpret_cast<const Node*>(pos);
    pos = Position(n->next);
    return n->value;
  }
  void RemoveAll() {
    while (_head) {
      Node* next = _head->next;
      delete _head;
      _head = next;
    }
    _tail = nullptr;
    _count = 0;
  }

 private:
  struct Node {
    CString value;
    Node* next;
  };
  static POSITION Position(const Node* n) { return reinterpret_cast<POSITION>(const_cast<Node*>(n)); }

  Node* _head = nullptr;
  Node* _tail = nullptr;
  int _count = 0;
};

}  // namespace win

using win::CString;
using win::CStringA;
using win::CStringArray;
using win::CStringList;
using win::CStringW;
using win::POSITION;

PLATFORM_API_END
