#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "app/messages/Json.h"
#include "app/messages/tests/MessageTestSupport.h"

using messages_test::PythonReread;

namespace {

TEST(JsonRead, KeepsMemberOrderAndDuplicates) {
  json::Value v;
  ASSERT_TRUE(json::Read(R"({"b":1,"a":2,"b":"x","":null})", v));
  ASSERT_TRUE(v.IsObject());
  const json::Object& o = v.GetObject();
  ASSERT_EQ(4u, o.size());
  EXPECT_EQ("b", o[0].name);
  EXPECT_EQ("a", o[1].name);
  EXPECT_EQ("b", o[2].name);
  EXPECT_EQ("x", o[2].value.GetStr());
  EXPECT_EQ("", o[3].name);
  // Find answers the first of two equal keys.
  EXPECT_EQ(1, json::Find(o, "b")->GetInt());
  EXPECT_EQ(nullptr, json::Find(o, "B"));
}

TEST(JsonRead, TypeNumbersOfEveryKind) {
  const struct {
    const char* text;
    int type;
  } cases[] = {
      {"{}", 0},
      {"[]", 1},
      {"\"s\"", 2},
      {"true", 3},
      {"false", 3},
      {"0", 4},
      {"-9223372036854775808", 4},
      {"18446744073709551615", 4},
      {"1.5", 5},
      {"1e3", 5},
      {"-0.0", 5},
      {"null", 6},
  };
  for (const auto& c : cases) {
    json::Value v;
    ASSERT_TRUE(json::Read(c.text, v)) << c.text;
    EXPECT_EQ(c.type, v.TypeNumber()) << c.text;
  }
}

TEST(JsonRead, IntegersKeepTheirValueAndLow32Bits) {
  json::Value v;
  ASSERT_TRUE(json::Read("18446744073709551615", v));
  EXPECT_TRUE(v.IsUint64());
  EXPECT_EQ(18446744073709551615ull, v.GetUint64());
  EXPECT_EQ(-1, v.GetInt());
  ASSERT_TRUE(json::Read("4294967297", v));
  EXPECT_FALSE(v.IsUint64());
  EXPECT_EQ(4294967297ll, v.GetInt64());
  EXPECT_EQ(1, v.GetInt());
  EXPECT_DOUBLE_EQ(4294967297.0, v.GetReal());
  // Beyond 64 bits an integer can only be a real.
  ASSERT_TRUE(json::Read("184467440737095516150", v));
  EXPECT_TRUE(v.IsReal());
}

TEST(JsonRead, NumbersOfAnyLengthAndExponent) {
  const struct {
    std::string text;
    bool ok;
    double real;  // when ok: the value, correctly rounded
  } cases[] = {
      // Long mantissas with large exponents, below the smallest subnormal and within range.
      {"128.74836467836484838364836483643636483648e-336", true, 0.0},
      {"0.8818888888800000000000000000000000000002e-" + std::string(200, '0') + "334", true, 0.0},
      {"128.74836467836484838364836483643636483648e-300", true,
       128.74836467836484838364836483643636483648e-300},
      {"0." + std::string(100000, '0') + "1e-5", true, 0.0},
      {"0." + std::string(320, '0') + "1e+321", true, 1.0},
      {"1e-00011111111111", true, 0.0},
      {"2.2250738585072011e-308", true, 2.2250738585072011e-308},
      {"4.9e-324", true, 4.9e-324},
      {"-1.5E+2", true, -150.0},
      {"1.7976931348623157e308", true, 1.7976931348623157e308},
      {"2e308", false, 0},
      {"1e999", false, 0},
      // The reader refuses an integer part beyond the range of a double, whatever follows.
      {"-1" + std::string(400, '0'), false, 0},
      {"1" + std::string(400, '0') + "e-400", false, 0},
  };
  for (const auto& c : cases) {
    json::Value v("unchanged");
    json::ReadError error;
    EXPECT_EQ(c.ok, json::Read("[" + c.text + "]", v, &error)) << c.text.substr(0, 60);
    if (!c.ok) {
      EXPECT_EQ("unchanged", v.GetStr());
      EXPECT_NE(std::string::npos, error.reason.find("too big")) << error.reason;
      continue;
    }
    ASSERT_EQ(1u, v.GetArray().size());
    const json::Value& n = v.GetArray()[0];
    EXPECT_TRUE(n.IsReal()) << c.text.substr(0, 60);
    EXPECT_EQ(c.real, n.GetReal()) << c.text.substr(0, 60);
  }
  // Integers stay integers, at both ends of the 64-bit ranges.
  json::Value v;
  ASSERT_TRUE(json::Read("[-0,-9223372036854775808,18446744073709551615,-9223372036854775809]", v));
  const json::Array& a = v.GetArray();
  EXPECT_TRUE(a[0].IsInt());
  EXPECT_EQ(0, a[0].GetInt64());
  EXPECT_EQ(INT64_MIN, a[1].GetInt64());
  EXPECT_EQ(18446744073709551615ull, a[2].GetUint64());
  EXPECT_TRUE(a[3].IsReal());
  EXPECT_EQ(-9223372036854775809.0, a[3].GetReal());
}

TEST(JsonRead, StringsKeepTheirBytes) {
  json::Value v;
  ASSERT_TRUE(json::Read(R"(["caf\u00e9","\ud83d\ude00","a\u0000b","\/\n"])", v));
  const json::Array& a = v.GetArray();
  EXPECT_EQ("caf\xc3\xa9", a[0].GetStr());
  EXPECT_EQ("\xf0\x9f\x98\x80", a[1].GetStr());
  EXPECT_EQ(std::string("a\0b", 3), a[2].GetStr());
  EXPECT_EQ("/\n", a[3].GetStr());
}

TEST(JsonRead, RefusesMalformedTextWithAReason) {
  const char* cases[] = {
      "",        "   ",  "{",    R"({"a":})", R"({"a" 1})", "[1,]",        R"({"a":1,})",
      "{'a':1}", "tru",  "01",   "1.",        "NaN",        "\"abc",       "\"a\x01\"",
      "[1]]",    "{} x", "{}{}", "// c\n{}",  "\"\\x\"",    R"("\ud800")",
  };
  for (const char* text : cases) {
    json::Value v("unchanged");
    json::ReadError error;
    EXPECT_FALSE(json::Read(text, v, &error)) << text;
    EXPECT_FALSE(error.reason.empty()) << text;
    EXPECT_EQ("unchanged", v.GetStr()) << text;
  }
}

TEST(JsonRead, AcceptsTrailingWhiteSpaceAndNulBytesOnly) {
  json::Value v;
  EXPECT_TRUE(json::Read(std::string("{\"a\":1} \r\n\t\0\0", 12), v));
  EXPECT_TRUE(v.IsObject());
  json::ReadError error;
  EXPECT_FALSE(json::Read(std::string("{}\0x", 4), v, &error));
  EXPECT_EQ(3u, error.offset);
}

TEST(JsonRead, CapsNestingDepth) {
  const auto nested = [](int depth) {
    return std::string(size_t(depth), '[') + std::string(size_t(depth), ']');
  };
  json::Value v;
  EXPECT_TRUE(json::Read(nested(json::kMaxDepth), v));
  json::ReadError error;
  EXPECT_FALSE(json::Read(nested(json::kMaxDepth + 1), v, &error));
  EXPECT_NE(std::string::npos, error.reason.find("nested"));
  // Far beyond the cap neither the reader nor the tree recurses into trouble.
  EXPECT_FALSE(json::Read(std::string(1000000, '['), v));
  EXPECT_FALSE(json::Read(std::string(100000, '{').insert(1, "\"a\":"), v));
}

TEST(JsonRead, CapsTextSize) {
  std::string big = "\"" + std::string(json::kMaxTextBytes - 2, 'a') + "\"";
  json::Value v;
  EXPECT_TRUE(json::Read(big, v));
  big.push_back(' ');
  json::ReadError error;
  EXPECT_FALSE(json::Read(big, v, &error));
  EXPECT_NE(std::string::npos, error.reason.find("longer"));
}

TEST(JsonValue, WrongTypeAccessorsAnswerEmptyValues) {
  const json::Value number(7);
  EXPECT_TRUE(number.GetObject().empty());
  EXPECT_TRUE(number.GetArray().empty());
  EXPECT_EQ("", number.GetStr());
  EXPECT_FALSE(number.GetBool());
  const json::Value text("7");
  EXPECT_EQ(0, text.GetInt());
  EXPECT_EQ(0.0, text.GetReal());
}

json::Value Sample() {
  json::Object inner;
  inner.emplace_back("Width", 1080);
  inner.emplace_back("Height", -5);
  json::Object o;
  o.emplace_back("TYPE", "REQ");
  o.emplace_back("Text", "\xed\x95\x9c\xea\xb8\x80 caf\xc3\xa9 \xf0\x9f\x98\x80");
  o.emplace_back("Escapes", std::string("q\"b\\s/t\tn\n\x01", 12));
  o.emplace_back("Big", uint64_t(18446744073709551615ull));
  o.emplace_back("Min", int64_t(std::numeric_limits<int64_t>::min()));
  o.emplace_back("Real", 1.5);
  o.emplace_back("Whole", 10.0);
  o.emplace_back("Flag", false);
  o.emplace_back("None", nullptr);
  o.emplace_back("Resolution", std::move(inner));
  o.emplace_back("List",
                 json::Array{json::Value("a"), json::Value(json::Object()), json::Value(json::Array())});
  o.emplace_back("TYPE", "again");
  return json::Value(std::move(o));
}

TEST(JsonWrite, CompactTextIsExactWithRawUtf8) {
  std::string text;
  ASSERT_TRUE(json::Write(Sample(), text));
  const std::string expected =
      "{\"TYPE\":\"REQ\",\"Text\":\"\xed\x95\x9c\xea\xb8\x80 caf\xc3\xa9 \xf0\x9f\x98\x80\","
      "\"Escapes\":\"q\\\"b\\\\s/t\\tn\\n\\u0001\\u0000\",\"Big\":18446744073709551615,"
      "\"Min\":-9223372036854775808,\"Real\":1.5,\"Whole\":10.0,\"Flag\":false,\"None\":null,"
      "\"Resolution\":{\"Width\":1080,\"Height\":-5},\"List\":[\"a\",{},[]],\"TYPE\":\"again\"}";
  EXPECT_EQ(expected, text);
}

TEST(JsonWrite, PythonRereadsBothLayoutsInOrder) {
  std::string compact, pretty;
  ASSERT_TRUE(json::Write(Sample(), compact));
  ASSERT_TRUE(json::Write(Sample(), pretty, json::Layout::Pretty));
  EXPECT_NE(compact, pretty);
  EXPECT_NE(std::string::npos, pretty.find('\n'));
  EXPECT_EQ((std::vector<std::string>{compact, compact, "<error>"}),
            PythonReread({compact, pretty, "{\"a\":\"\xff\"}"}));
}

TEST(JsonWrite, ReadBackGivesTheSameTree) {
  std::string first, second;
  ASSERT_TRUE(json::Write(Sample(), first, json::Layout::Pretty));
  json::Value back;
  ASSERT_TRUE(json::Read(first, back));
  ASSERT_TRUE(json::Write(back, second, json::Layout::Pretty));
  EXPECT_EQ(first, second);
}

TEST(JsonWrite, RefusesRealsThatJsonCannotHold) {
  for (double d :
       {std::nan(""), std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()}) {
    json::Object o;
    o.emplace_back("SettingNum", d);
    std::string text = "old";
    EXPECT_FALSE(json::Write(o, text));
    EXPECT_TRUE(text.empty());
  }
}

}  // namespace
