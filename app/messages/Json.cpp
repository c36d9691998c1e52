#include "app/messages/Json.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <type_traits>

#include <locale.h>

#include <rapidjson/error/en.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/reader.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace json {
namespace {

const Object kNoObject;
const Array kNoArray;
const std::string kNoString;

}  // namespace

Type Value::type() const {
  switch (_v.index()) {
    case 1:
      return Type::Object;
    case 2:
      return Type::Array;
    case 3:
      return Type::String;
    case 4:
      return Type::Bool;
    case 5:
    case 6:
      return Type::Int;
    case 7:
      return Type::Real;
    default:
      return Type::Null;
  }
}

void Value::SetUnsigned(uint64_t u) {
  if (u <= uint64_t(std::numeric_limits<int64_t>::max()))
    _v = int64_t(u);
  else
    _v = u;
}

const Object& Value::GetObject() const {
  const auto* o = std::get_if<Object>(&_v);
  return o ? *o : kNoObject;
}

Object& Value::GetObject() {
  if (!IsObject()) _v = Object();
  return std::get<Object>(_v);
}

const Array& Value::GetArray() const {
  const auto* a = std::get_if<Array>(&_v);
  return a ? *a : kNoArray;
}

Array& Value::GetArray() {
  if (!IsArray()) _v = Array();
  return std::get<Array>(_v);
}

const std::string& Value::GetStr() const {
  const auto* s = std::get_if<std::string>(&_v);
  return s ? *s : kNoString;
}

bool Value::GetBool() const {
  const auto* b = std::get_if<bool>(&_v);
  return b && *b;
}

int64_t Value::GetInt64() const {
  if (const auto* i = std::get_if<int64_t>(&_v)) return *i;
  if (const auto* u = std::get_if<uint64_t>(&_v)) return int64_t(*u);
  return 0;
}

uint64_t Value::GetUint64() const { return uint64_t(GetInt64()); }

double Value::GetReal() const {
  if (const auto* d = std::get_if<double>(&_v)) return *d;
  if (const auto* i = std::get_if<int64_t>(&_v)) return double(*i);
  if (const auto* u = std::get_if<uint64_t>(&_v)) return double(*u);
  return 0.0;
}

const Value* Find(const Object& object, std::string_view name) {
  for (const Pair& p : object)
    if (p.name == name) return &p.value;
  return nullptr;
}

// --- Writing ----------------------------------------------------------------------------------

namespace {

// UTF-8 in, UTF-8 out and no validation: the writer copies every byte above 0x7F unchanged
// and escapes only the quote, the backslash and the control characters.
template <typename Writer>
bool WriteValue(Writer& w, const Value& v);

template <typename Writer>
bool WriteObject(Writer& w, const Object& o) {
  if (!w.StartObject()) return false;
  for (const Pair& p : o) {
    if (!w.Key(p.name.data(), rapidjson::SizeType(p.name.size()))) return false;
    if (!WriteValue(w, p.value)) return false;
  }
  return w.EndObject();
}

template <typename Writer>
bool WriteValue(Writer& w, const Value& v) {
  switch (v.type()) {
    case Type::Object:
      return WriteObject(w, v.GetObject());
    case Type::Array: {
      if (!w.StartArray()) return false;
      for (const Value& e : v.GetArray())
        if (!WriteValue(w, e)) return false;
      return w.EndArray();
    }
    case Type::String:
      return w.String(v.GetStr().data(), rapidjson::SizeType(v.GetStr().size()));
    case Type::Bool:
      return w.Bool(v.GetBool());
    case Type::Int:
      return v.IsUint64() ? w.Uint64(v.GetUint64()) : w.Int64(v.GetInt64());
    case Type::Real:
      return std::isfinite(v.GetReal()) && w.Double(v.GetReal());
    case Type::Null:
      return w.Null();
  }
  return false;
}

template <typename Root>
bool WriteRoot(const Root& root, std::string& text, Layout layout) {
  rapidjson::StringBuffer buffer;
  bool ok;
  if (layout == Layout::Pretty) {
    rapidjson::PrettyWriter<rapidjson::StringBuffer> w(buffer);
    if constexpr (std::is_same_v<Root, Object>)
      ok = WriteObject(w, root);
    else
      ok = WriteValue(w, root);
  } else {
    rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
    if constexpr (std::is_same_v<Root, Object>)
      ok = WriteObject(w, root);
    else
      ok = WriteValue(w, root);
  }
  if (!ok) {
    text.clear();
    return false;
  }
  text.assign(buffer.GetString(), buffer.GetSize());
  return true;
}

}  // namespace

bool Write(const Value& value, std::string& text, Layout layout) { return WriteRoot(value, text, layout); }
bool Write(const Object& object, std::string& text, Layout layout) { return WriteRoot(object, text, layout); }

// --- Reading ----------------------------------------------------------------------------------

namespace {

// The value of a number whose syntax the reader has checked. An integer within the signed or
// unsigned 64-bit range stays an integer; anything else is a real, correctly rounded by the C
// library in the "C" locale (the reader's own conversion of long mantissas with large exponents
// reads outside its tables). A real too big for a double fails; one too small becomes zero or
// a subnormal.
bool NumberValue(std::string_view text, Value& value) {
  const char* const begin = text.data();
  const char* const end = begin + text.size();
  if (text.find_first_of(".eE") == std::string_view::npos) {
    if (text.front() == '-') {
      int64_t i = 0;
      const auto r = std::from_chars(begin, end, i);
      if (r.ec == std::errc() && r.ptr == end) {
        value = Value(i);
        return true;
      }
    } else {
      uint64_t u = 0;
      const auto r = std::from_chars(begin, end, u);
      if (r.ec == std::errc() && r.ptr == end) {
        value = Value(u);
        return true;
      }
    }
  }
  static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(0));
  if (!cLocale) return false;
  const std::string copy(text);  // strtod needs the terminator
  const double d = strtod_l(copy.c_str(), nullptr, cLocale);
  if (!std::isfinite(d)) return false;
  value = Value(d);
  return true;
}

// Builds the tree from the reader's events. Containers that are still open sit on the stack;
// only the innermost one grows, so the pointers to the outer ones stay valid.
class TreeBuilder : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, TreeBuilder> {
 public:
  bool tooDeep = false;
  bool tooBig = false;
  Value root;

  bool Null() { return Add(Value()) != nullptr; }
  bool Bool(bool b) { return Add(Value(b)) != nullptr; }
  // The reader checks a number's syntax and hands over its text; the value is computed here.
  bool RawNumber(const char* s, rapidjson::SizeType n, bool) {
    Value number;
    if (!NumberValue(std::string_view(s, n), number)) {
      tooBig = true;
      return false;
    }
    return Add(std::move(number)) != nullptr;
  }
  bool String(const char* s, rapidjson::SizeType n, bool) { return Add(Value(std::string(s, n))) != nullptr; }
  bool Key(const char* s, rapidjson::SizeType n, bool) {
    _key.assign(s, n);
    return true;
  }
  bool StartObject() { return Open(Value(Object())); }
  bool EndObject(rapidjson::SizeType) { return Close(); }
  bool StartArray() { return Open(Value(Array())); }
  bool EndArray(rapidjson::SizeType) { return Close(); }

 private:
  Value* Add(Value v) {
    if (_open.empty()) {
      root = std::move(v);
      return &root;
    }
    Value& top = *_open.back();
    if (top.IsArray()) {
      top.GetArray().push_back(std::move(v));
      return &top.GetArray().back();
    }
    top.GetObject().emplace_back(std::move(_key), std::move(v));
    _key.clear();
    return &top.GetObject().back().value;
  }
  bool Open(Value container) {
    if (int(_open.size()) >= kMaxDepth) {
      tooDeep = true;
      return false;
    }
    _open.push_back(Add(std::move(container)));
    return true;
  }
  bool Close() {
    _open.pop_back();
    return true;
  }

  std::vector<Value*> _open;
  std::string _key;
};

bool Fail(ReadError* error, size_t offset, std::string reason) {
  if (error) {
    error->offset = offset;
    error->reason = std::move(reason);
  }
  return false;
}

}  // namespace

bool Read(std::string_view text, Value& value, ReadError* error) {
  if (text.size() > kMaxTextBytes) return Fail(error, 0, "The text is longer than the reader accepts.");
  try {
    TreeBuilder builder;
    rapidjson::MemoryStream stream(text.data(), text.size());
    rapidjson::Reader reader;
    // Iterative, so that the reader's own stack does not grow with the nesting.
    constexpr unsigned kFlags = rapidjson::kParseIterativeFlag | rapidjson::kParseStopWhenDoneFlag |
                                rapidjson::kParseNumbersAsStringsFlag;
    const rapidjson::ParseResult r = reader.Parse<kFlags>(stream, builder);
    if (r.IsError()) {
      if (builder.tooDeep)
        return Fail(error, r.Offset(), "The text is nested deeper than the reader accepts.");
      if (builder.tooBig) return Fail(error, r.Offset(), "A number is too big to be stored in a double.");
      return Fail(error, r.Offset(), rapidjson::GetParseError_En(r.Code()));
    }
    for (size_t i = stream.Tell(); i < text.size(); ++i) {
      const char c = text[i];
      if (c != ' ' && c != '\t' && c != '\r' && c != '\n' && c != '\0')
        return Fail(error, i, "The value is followed by other characters.");
    }
    value = std::move(builder.root);
    return true;
  } catch (const std::exception&) {
    return Fail(error, 0, "Out of memory while reading the text.");
  }
}

}  // namespace json
