// The corruption of valid message texts for the factories' bounded mutation tests: byte-level
// changes that mostly break the JSON, and tree-level changes that keep it JSON but put values
// of other types, repeated, missing or renamed members where the decoders look. Everything is
// driven by a fixed sequence of numbers, so each run feeds the same variants.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "app/messages/Json.h"
#include "app/messages/tests/MessageTestSupport.h"

#if defined(__SANITIZE_ADDRESS__)
#define KELDA_HAS_LSAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KELDA_HAS_LSAN 1
#endif
#endif
#ifdef KELDA_HAS_LSAN
#include <sanitizer/lsan_interface.h>
#endif

namespace messages_mutation {

// A fixed sequence of numbers (splitmix64), the same on every platform.
class Random {
 public:
  explicit Random(uint64_t seed) : _state(seed) {}
  uint64_t Next() {
    uint64_t z = (_state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  size_t Below(size_t n) { return n ? size_t(Next() % n) : 0; }

 private:
  uint64_t _state;
};

// Pieces that make the decoders take their unusual paths.
inline const char* const kTokens[] = {
    "{",        "}",          "[",           "]",
    ",",        ":",          "\"",          "\\",
    "null",     "true",       "false",       "0",
    "-1",       "1e999",      "4294967297",  "-9223372036854775809",
    "1.5",      "\"\"",       "\"\\u0000\"", "\"\\ud800\"",
    "\xff",     "\xc3",       "\"MSG\"",     "\"PARAM\"",
    "\"TYPE\"", "\"RESULT\"", "\"REASON\"",  "{}",
    "[]",       "\"NOTI\"",   "\"RESP\"",    "\"%s%s%n%d\"",
};

// A variant of the text with a few byte-level changes.
inline std::string MutateBytes(const std::string& text, Random& random, const std::string& other) {
  std::string t = text;
  const size_t steps = 1 + random.Below(4);
  for (size_t s = 0; s < steps; ++s) {
    const size_t at = random.Below(t.size() + 1);
    switch (random.Below(7)) {
      case 0:  // flip one bit
        if (!t.empty()) t[random.Below(t.size())] ^= char(1u << random.Below(8));
        break;
      case 1:  // any byte
        if (!t.empty()) t[random.Below(t.size())] = char(random.Below(256));
        break;
      case 2:  // delete a run
        t.erase(at, 1 + random.Below(8));
        break;
      case 3:  // repeat a run
        if (at < t.size()) t.insert(at, t.substr(at, 1 + random.Below(16)));
        break;
      case 4:  // insert a token
        t.insert(at, kTokens[random.Below(std::size(kTokens))]);
        break;
      case 5:  // cut the end off
        t.resize(at);
        break;
      default: {  // splice in a piece of another valid text
        const size_t from = random.Below(other.size());
        t.replace(at, random.Below(16), other.substr(from, 1 + random.Below(24)));
        break;
      }
    }
  }
  return t;
}

// A value of some JSON type that the decoders may not expect.
inline json::Value OddValue(Random& random) {
  switch (random.Below(14)) {
    case 0:
      return json::Value();
    case 1:
      return json::Value(random.Below(2) == 0);
    case 2:
      return json::Value(0);
    case 3:
      return json::Value(-1);
    case 4:
      return json::Value(int64_t(4294967297));
    case 5:
      return json::Value(uint64_t(18446744073709551615ull));
    case 6:
      return json::Value(1.5);
    case 7:
      return json::Value("");
    case 8:
      return json::Value(std::string("\xff\xfe%s%n", 6));
    case 9:
      return json::Value(std::string("NOTI"));
    case 10:
      return json::Value(json::Array());
    case 11:
      return json::Value(json::Object());
    case 12: {
      json::Array a;
      a.emplace_back(1);
      a.emplace_back("a");
      a.emplace_back(json::Object());
      return json::Value(std::move(a));
    }
    default: {
      json::Object o;
      o.emplace_back("Name", "x");
      o.emplace_back("CODE", 1);
      return json::Value(std::move(o));
    }
  }
}

// Every value inside the tree, the root included.
inline void CollectValues(json::Value& value, std::vector<json::Value*>& values) {
  values.push_back(&value);
  if (value.IsObject())
    for (json::Pair& p : value.GetObject()) CollectValues(p.value, values);
  else if (value.IsArray())
    for (json::Value& e : value.GetArray()) CollectValues(e, values);
}

// A variant that is still JSON: a value replaced by one of another type, a member removed,
// repeated or renamed.
inline std::string MutateTree(const json::Value& parsed, Random& random) {
  json::Value root = parsed;
  const size_t steps = 1 + random.Below(3);
  for (size_t s = 0; s < steps; ++s) {
    std::vector<json::Value*> values;
    CollectValues(root, values);
    json::Value& target = *values[random.Below(values.size())];
    if (!target.IsObject() || target.GetObject().empty() || random.Below(3) == 0) {
      if (&target != &root || random.Below(8) == 0) target = OddValue(random);
      continue;
    }
    json::Object& members = target.GetObject();
    const size_t i = random.Below(members.size());
    switch (random.Below(4)) {
      case 0:
        members.erase(members.begin() + long(i));
        break;
      case 1:
        members.push_back(members[i]);
        break;
      case 2:
        members[i].name = random.Below(2) ? "MSG" : members[i].name + "x";
        break;
      default:
        members[i].value = OddValue(random);
        break;
    }
  }
  std::string text;
  json::Write(root, text);
  return text;
}

// Whatever a variant decoded to must encode, or refuse to, without harm.
template <typename Message>
void EncodeAgain(Message& message) {
  int length = 0;
  if (message.Encode(nullptr, &length) == -1 && length > 0 && length < (1 << 24)) {
    std::vector<char> buffer(size_t(length) + 1);
    int room = length + 1;
    message.Encode(buffer.data(), &room);
  }
}

// Feeds variantsPerSeed variants of each seed (half byte-level, half still JSON) to decode,
// which answers the message a text decodes to or null, with the private lines built in both
// forms. Every seed itself must decode, and the variants must reach both ends: some still
// decode, many are refused. Under the sanitizers nothing may crash, throw or leak.
template <size_t N, typename Decode>
void RunMutations(const char* const (&seeds)[N], uint64_t seed, size_t variantsPerSeed, Decode decode) {
  size_t lines = 0;
  win::test::SetDebugOutputSink([&lines](const std::wstring&) { ++lines; });
  Random random(seed);
  size_t decoded = 0;
  size_t refused = 0;
  for (size_t s = 0; s < N; ++s) {
    const std::string valid = seeds[s];
    ASSERT_NE(nullptr, decode(valid)) << valid;
    const json::Value parsed = messages_test::Parse(valid);
    const std::string other = seeds[(s + 1 + random.Below(N - 1)) % N];
    for (size_t v = 0; v < variantsPerSeed; ++v) {
      service_protocol_log::SetPrivateLogAvailableForTest(v % 2 == 0);
      const std::string text = v % 2 ? MutateBytes(valid, random, other) : MutateTree(parsed, random);
      if (auto message = decode(text)) {
        ++decoded;
        EncodeAgain(*message);
      } else {
        ++refused;
      }
    }
  }
  service_protocol_log::SetPrivateLogAvailableForTest(false);
  win::test::SetDebugOutputSink({});

  EXPECT_EQ(N * variantsPerSeed, decoded + refused);
  EXPECT_GT(decoded, N * variantsPerSeed / 20);
  EXPECT_GT(refused, N * variantsPerSeed / 4);
  EXPECT_GT(lines, 0u);
#ifdef KELDA_HAS_LSAN
  EXPECT_EQ(0, __lsan_do_recoverable_leak_check());
#endif
}

}  // namespace messages_mutation
