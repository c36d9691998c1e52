// Thousands of corrupted variants of valid keyboard-and-mouse channel texts go through the
// factory under the sanitizers: nothing may crash, throw or leak, and every message that comes
// back must encode or refuse to encode cleanly. The seed is fixed, so each run feeds the same
// variants.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/messages/ServiceMessageHandler.h"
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

using namespace MorvaneKelda;

namespace {

// One valid text for every name the factory knows, most with the members their class reads.
const char* const kSeeds[] = {
    R"({"TYPE":"REQ","MSG":"InitFileTransfer","PARAM":{"TransferID":3,"DragDropID":-1,"FileOperation":1,)"
    R"("FileTransferErrorCodeFromPC":0,"FileInfo":[{"Name":"a.txt","Size":12,"CompletePath":"/sdcard/a.txt",)"
    R"("ParentFolder":"sdcard"}],"EmptyFolderInfo":["x"]}})",
    R"({"TYPE":"RESP","MSG":"InitFileTransfer","RESULT":false,"REASON":{"CODE":409,"Message":"Conflict"},)"
    R"("PARAM":{"TransferID":4}})",
    R"({"TYPE":"RESP","MSG":"TerminalInfo","RESULT":true,"PARAM":{"IMEI":"356938035643809","IMSI":"450051234567890",)"
    R"("ModelName":"X1","DeviceName":"phone","Display":{"Resolution":{"Width":1080,"Height":2340},)"
    R"("Orientation":"V"},"MouseSpeed":{"SettingNum":0.5}}})",
    R"({"TYPE":"NOTI","MSG":"DisplayChanged","PARAM":{"Display":{"Resolution":{"Width":2340,"Height":1080},)"
    R"("Orientation":"H"}}})",
    R"({"TYPE":"NOTI","MSG":"MouseSpeed","PARAM":{"SettingNum":3}})",
    R"({"TYPE":"NOTI","MSG":"EventNotification","PARAM":{"EventType":"Call","CallerInfo":"Mum","CallState":"1",)"
    R"("CallNumber":"+8210","CallName":"Mum","CallCodec":"AMR","CallSlot":"1","CallType":"v","CallImg":1}})",
    R"({"TYPE":"RESP","MSG":"FeatureList","RESULT":true,"PARAM":{"Version":"2.1","Feature":["KMS_FT_SUPPORTED","X"]}})",
    R"({"TYPE":"NOTI","MSG":"DragStart","PARAM":{"TransferID":1,"FileInfo":[{"Name":"p/q.jpg","Size":4096}]}})",
    R"({"TYPE":"NOTI","MSG":"DragReady"})",
    R"({"TYPE":"NOTI","MSG":"ClipboardFileCopyStart","PARAM":{"TransferID":2,"FileInfo":[{"Name":"r"}]}})",
    R"({"TYPE":"NOTI","MSG":"SendFileBrowserList","PARAM":{"TransferID":5,"FileInfo":[]}})",
    R"({"TYPE":"NOTI","MSG":"DEVICE_MESSAGECOUNT_EVENT","PARAM":{"Count":4}})",
    R"({"TYPE":"NOTI","MSG":"DEVICE_CALLCOUNT_EVENT","PARAM":{"Count":1}})",
    R"({"TYPE":"NOTI","MSG":"DEVICE_NOTIFICATION_EVENT","PARAM":{"NotiType":2,"PkgName":"com.x","NotiCount":3,)"
    R"("MainText":"hello \uc548\ub155","SubText":"s","NotiTime":"12:00","Snooze":true,"Icon":false}})",
    R"({"TYPE":"NOTI","MSG":"DEVICE_NOTIFICATION_IMG_EVENT","PARAM":{"PkgName":"com.x","Uri":"content://i/1"}})",
    R"({"TYPE":"RESP","MSG":"ENABLE_INSTANCEHOTSPOT","PARAM":{"HOTSPOT_SSID":"AAAAAAAAAAA=","HOTSPOT_PW":"QUJD",)"
    R"("HOTSPOT_MAC_ADDR":"x"}})",
    R"({"TYPE":"RESP","MSG":"DISABLE_INSTANCEHOTSPOT"})",
    R"({"TYPE":"NOTI","MSG":"DEVICE_ACTION_EVENT","PARAM":{"ActionType":0,"PhoneNumber":"1","Message":""}})",
    R"({"TYPE":"NOTI","MSG":"TASK_SHR","PARAM":{"OFFICE_NOTI_STATE":1,"OFFICE_NOTI_TITLE":"report.docx"}})",
    R"({"TYPE":"NOTI","MSG":"OFFICE_SHR_START"})",
    R"({"TYPE":"NOTI","MSG":"OFFICE_SHR_REQUEST"})",
    R"({"TYPE":"NOTI","MSG":"SHR_INFO","PARAM":{"OFFICE_SHR_INFO":7}})",
    R"({"TYPE":"NOTI","MSG":"SEND_FILE_NOTIFICATION","PARAM":{"Sender":"phone"}})",
    R"({"TYPE":"NOTI","MSG":"MOUSE_CURSOR_CHANGE","PARAM":{"MOUSE_CURSOR_ID":1002,"IS_NIGHT_MODE":true}})",
    R"({"TYPE":"REQ","MSG":"FILE_SHR","Info":"aHR0cDovLzEwLjAuMC4yOjgwODA="})",
    R"({"TYPE":"REQ","MSG":"StartStreaming","PARAM":{"info":2}})",
    R"({"TYPE":"REQ","MSG":"UIBC_RESUME"})",
};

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
const char* const kTokens[] = {
    "{",    "}",     "[",         "]",          ",",      ":",        "\"",         "\\",
    "null", "true",  "false",     "0",          "-1",     "1e999",    "4294967297", "-9223372036854775809",
    "1.5",  "\"\"",  "\"\\u0000\"", "\"\\ud800\"", "\xff",   "\xc3",     "\"MSG\"",    "\"PARAM\"",
    "\"TYPE\"", "\"RESULT\"", "\"REASON\"", "{}", "[]", "\"NOTI\"", "\"RESP\"", "\"%s%s%n%d\"",
};

// A variant of the text with a few byte-level changes.
std::string MutateBytes(const std::string& text, Random& random, const std::string& other) {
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
json::Value OddValue(Random& random) {
  switch (random.Below(14)) {
    case 0: return json::Value();
    case 1: return json::Value(random.Below(2) == 0);
    case 2: return json::Value(0);
    case 3: return json::Value(-1);
    case 4: return json::Value(int64_t(4294967297));
    case 5: return json::Value(uint64_t(18446744073709551615ull));
    case 6: return json::Value(1.5);
    case 7: return json::Value("");
    case 8: return json::Value(std::string("\xff\xfe%s%n", 6));
    case 9: return json::Value(std::string("NOTI"));
    case 10: return json::Value(json::Array());
    case 11: return json::Value(json::Object());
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
void CollectValues(json::Value& value, std::vector<json::Value*>& values) {
  values.push_back(&value);
  if (value.IsObject())
    for (json::Pair& p : value.GetObject()) CollectValues(p.value, values);
  else if (value.IsArray())
    for (json::Value& e : value.GetArray()) CollectValues(e, values);
}

// A variant that is still JSON: a value replaced by one of another type, a member removed,
// repeated or renamed.
std::string MutateTree(const json::Value& parsed, Random& random) {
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
      case 0: members.erase(members.begin() + long(i)); break;
      case 1: members.push_back(members[i]); break;
      case 2: members[i].name = random.Below(2) ? "MSG" : members[i].name + "x"; break;
      default: members[i].value = OddValue(random); break;
    }
  }
  std::string text;
  json::Write(root, text);
  return text;
}

struct Outcome {
  size_t decoded = 0;
  size_t refused = 0;
};

void Feed(const ServiceMessageHandler& handler, const std::string& text, Outcome& outcome) {
  std::unique_ptr<ServiceMessage> message = handler.Decode(text.data(), int(text.size()));
  if (!message) {
    ++outcome.refused;
    return;
  }
  ++outcome.decoded;
  // Whatever was decoded must encode, or refuse to, without harm.
  int length = 0;
  if (message->Encode(nullptr, &length) == -1 && length > 0 && length < (1 << 24)) {
    std::vector<char> buffer(size_t(length) + 1);
    int size = length + 1;
    message->Encode(buffer.data(), &size);
  }
}

TEST(ServiceMessageHandlerMutation, CorruptedTextsNeitherCrashNorLeak) {
  constexpr uint64_t kSeed = 0x4B454C4441u;
  constexpr size_t kVariantsPerSeed = 400;  // half byte-level, half still JSON

  size_t lines = 0;
  win::test::SetDebugOutputSink([&lines](const std::wstring&) { ++lines; });
  const ServiceMessageHandler handler;
  Random random(kSeed);
  Outcome outcome;
  const size_t seedCount = std::size(kSeeds);
  for (size_t s = 0; s < seedCount; ++s) {
    const std::string seed = kSeeds[s];
    std::unique_ptr<ServiceMessage> valid = handler.Decode(seed.data(), int(seed.size()));
    ASSERT_NE(nullptr, valid) << seed;
    const json::Value parsed = messages_test::Parse(seed);
    const std::string other = kSeeds[(s + 1 + random.Below(seedCount - 1)) % seedCount];
    for (size_t v = 0; v < kVariantsPerSeed; ++v) {
      // Both forms of the private lines are built.
      service_protocol_log::SetPrivateLogAvailableForTest(v % 2 == 0);
      const std::string text = v % 2 ? MutateBytes(seed, random, other) : MutateTree(parsed, random);
      Feed(handler, text, outcome);
    }
  }
  service_protocol_log::SetPrivateLogAvailableForTest(false);
  win::test::SetDebugOutputSink({});

  EXPECT_EQ(seedCount * kVariantsPerSeed, outcome.decoded + outcome.refused);
  // The variants reach both ends: some still decode, many are refused.
  EXPECT_GT(outcome.decoded, seedCount * kVariantsPerSeed / 20);
  EXPECT_GT(outcome.refused, seedCount * kVariantsPerSeed / 4);
  EXPECT_GT(lines, 0u);
#ifdef KELDA_HAS_LSAN
  EXPECT_EQ(0, __lsan_do_recoverable_leak_check());
#endif
}

}  // namespace
