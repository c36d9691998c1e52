// The JSON values of the service messages: a value tree whose objects keep their members in
// the order they were written or received (duplicate keys included), with the reader and the
// two writers the messages use. The text is always UTF-8; the writers copy UTF-8 bytes as
// they are instead of escaping them as \u sequences.
//
// Nothing here throws on a value of the wrong type: the Get* accessors of a value that holds
// another type answer an empty or zero value, so a message that skipped a type check reads
// nothing instead of crashing. The messages still check the type first, because the type
// decides their log line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace json {

// The type numbers that the log lines print.
enum class Type : int { Object = 0, Array = 1, String = 2, Bool = 3, Int = 4, Real = 5, Null = 6 };

class Value;
struct Pair;
using Object = std::vector<Pair>;
using Array = std::vector<Value>;

class Value {
 public:
  // Defined below, where Pair is complete: building the variant needs it.
  Value();
  Value(std::nullptr_t);
  Value(bool b);
  Value(int i);
  Value(long i);
  Value(long long i);
  Value(unsigned u);
  Value(unsigned long u);
  Value(unsigned long long u);
  Value(double d);
  Value(const char* s);
  Value(std::string s);
  Value(std::string_view s);
  Value(Object o);
  Value(Array a);
  // Any other pointer would silently become a boolean.
  template <typename T>
  Value(const T*) = delete;

  Type type() const;
  int TypeNumber() const { return int(type()); }
  bool IsObject() const { return std::holds_alternative<Object>(_v); }
  bool IsArray() const { return std::holds_alternative<Array>(_v); }
  bool IsString() const { return std::holds_alternative<std::string>(_v); }
  bool IsBool() const { return std::holds_alternative<bool>(_v); }
  // A JSON integer, signed or unsigned 64-bit.
  bool IsInt() const { return std::holds_alternative<int64_t>(_v) || std::holds_alternative<uint64_t>(_v); }
  // An integer above the signed 64-bit range.
  bool IsUint64() const { return std::holds_alternative<uint64_t>(_v); }
  bool IsReal() const { return std::holds_alternative<double>(_v); }
  bool IsNull() const { return std::holds_alternative<std::monostate>(_v); }

  const Object& GetObject() const;
  Object& GetObject();
  const Array& GetArray() const;
  Array& GetArray();
  // The UTF-8 bytes of a string.
  const std::string& GetStr() const;
  bool GetBool() const;
  // An integer's value; an unsigned one above the signed range wraps.
  int64_t GetInt64() const;
  uint64_t GetUint64() const;
  // The low 32 bits of an integer.
  int GetInt() const { return int(uint32_t(GetUint64())); }
  // A real, or an integer converted to one.
  double GetReal() const;

 private:
  void SetUnsigned(uint64_t u);

  std::variant<std::monostate, Object, Array, std::string, bool, int64_t, uint64_t, double> _v;
};

struct Pair {
  Pair(std::string n, Value v) : name(std::move(n)), value(std::move(v)) {}
  std::string name;
  Value value;
};

inline Value::Value() = default;
inline Value::Value(std::nullptr_t) {}
inline Value::Value(bool b) : _v(b) {}
inline Value::Value(int i) : _v(int64_t(i)) {}
inline Value::Value(long i) : _v(int64_t(i)) {}
inline Value::Value(long long i) : _v(int64_t(i)) {}
inline Value::Value(unsigned u) : _v(int64_t(u)) {}
inline Value::Value(unsigned long u) { SetUnsigned(uint64_t(u)); }
inline Value::Value(unsigned long long u) { SetUnsigned(uint64_t(u)); }
inline Value::Value(double d) : _v(d) {}
inline Value::Value(const char* s) : _v(std::string(s ? s : "")) {}
inline Value::Value(std::string s) : _v(std::move(s)) {}
inline Value::Value(std::string_view s) : _v(std::string(s)) {}
inline Value::Value(Object o) : _v(std::move(o)) {}
inline Value::Value(Array a) : _v(std::move(a)) {}

// The first member of the object whose key equals name byte for byte; null when none does.
const Value* Find(const Object& object, std::string_view name);

enum class Layout { Compact, Pretty };

// Writes the value as JSON text. Fails, with text empty, only for a real that JSON cannot
// express (not a number, infinite).
bool Write(const Value& value, std::string& text, Layout layout = Layout::Compact);
// The same for an object under construction, without copying it into a value first.
bool Write(const Object& object, std::string& text, Layout layout = Layout::Compact);

// Limits of the reader: a text longer than kMaxTextBytes or nested deeper than kMaxDepth
// (objects and arrays together) is refused before it costs memory or stack.
constexpr size_t kMaxTextBytes = 8u * 1024u * 1024u;
constexpr int kMaxDepth = 64;

struct ReadError {
  size_t offset = 0;   // byte offset where reading stopped
  std::string reason;  // English description
};

// Parses the text as one JSON value. Only white space and NUL bytes may follow it (channel
// buffers are sometimes padded or NUL-terminated). On failure value is left as it was and the
// error, when given, says why.
bool Read(std::string_view text, Value& value, ReadError* error = nullptr);

}  // namespace json
