#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "app/messages/MainCheckConnect.h"
#include "app/messages/tests/MainMessageTestSupport.h"
#include "platform/sync/Clock.h"

using namespace MorvaneKeldaMain;
using main_messages_test::EncodeCase;
using main_messages_test::Envelope;
using main_messages_test::RunDecodeRows;
using main_messages_test::RunEncodeCases;
using main_messages_test::Sent;

namespace {

// 2021-12-03 07:04:09.005 UTC.
constexpr uint64_t kMorning = 132829886490050000ULL;
// 2021-12-03 23:59:59.999 UTC and a millisecond later.
constexpr uint64_t kLastMs = 132830495999990000ULL;
constexpr uint64_t kMidnight = 132830496000000000ULL;

class CheckConnectEncode : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* zone = std::getenv("TZ");
    _zone = zone ? zone : "";
    _hadZone = zone != nullptr;
    UseZone("UTC");
    win::test::SetClock(_clock);
  }
  void TearDown() override {
    win::test::SetClock(nullptr);
    if (_hadZone)
      setenv("TZ", _zone.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }
  static void UseZone(const char* zone) {
    setenv("TZ", zone, 1);
    tzset();
  }
  static std::unique_ptr<MainServiceMessage> Make(int kind, bool result = false) {
    auto m = std::make_unique<MainMsgCheckConnect>(kind);
    m->result = result;
    m->code = 4;
    m->reason = L"closing";
    return m;
  }

  std::shared_ptr<win::test::FakeClock> _clock = std::make_shared<win::test::FakeClock>(0, kMorning);
  std::string _zone;
  bool _hadZone = false;
};

TEST_F(CheckConnectEncode, RequestsAndResponsesWithoutASentLine) {
  RunEncodeCases(
      {
          {[] { return Make(KIND_REQ); },
           R"({"TYPE":"REQ","MSG":"CheckConnect","PARAM":{"PcTime":"07:04:09.005"}})"},
          {[] { return Make(KIND_RESP, true); }, R"({"TYPE":"RESP","MSG":"CheckConnect","RESULT":true})"},
          {[] { return Make(KIND_RESP, false); },
           R"({"TYPE":"RESP","MSG":"CheckConnect","RESULT":false,"REASON":{"CODE":4,"Message":"closing"}})"},
          {[] { return Make(KIND_NOTI); }, nullptr, L"Invalid message type."},
          {[] { return Make(KIND_AUTH); }, nullptr, L"Invalid message type."},
          {[] { return Make(KIND_NONE); }, nullptr, L"Invalid message type."},
      },
      Sent::None);
  EXPECT_EQ(3, MainMsgCheckConnect().id);
  EXPECT_EQ(KIND_NONE, MainMsgCheckConnect().kind);
}

TEST_F(CheckConnectEncode, PcTimeIsTheLocalTimeWithFixedWidth) {
  const struct {
    uint64_t now;
    const char* zone;
    const char* expected;
  } cases[] = {
      {kMorning, "UTC", "07:04:09.005"},
      {kLastMs, "UTC", "23:59:59.999"},
      {kMidnight, "UTC", "00:00:00.000"},
      // The local clock, not UTC.
      {kMorning, "JST-9", "16:04:09.005"},
      {kMorning, "<-0330>3:30", "03:34:09.005"},
  };
  for (const auto& c : cases) {
    UseZone(c.zone);
    _clock->SetNow(c.now);
    MainMsgCheckConnect m(KIND_REQ);
    const std::string text = messages_test::EncodeText(m);
    EXPECT_EQ(std::string(R"({"TYPE":"REQ","MSG":"CheckConnect","PARAM":{"PcTime":")") + c.expected + "\"}}",
              text)
        << c.zone;
  }
}

TEST_F(CheckConnectEncode, ClockMovingBetweenTheTwoCallsKeepsTheLength) {
  MainMsgCheckConnect m(KIND_REQ);
  int length = 0;
  ASSERT_EQ(-1, m.Encode(nullptr, &length));
  _clock->SetNow(kLastMs);
  std::vector<char> buffer(size_t(length) + 1);
  int size = length + 1;
  EXPECT_EQ(length, m.Encode(buffer.data(), &size));
  EXPECT_EQ(R"({"TYPE":"REQ","MSG":"CheckConnect","PARAM":{"PcTime":"23:59:59.999"}})",
            std::string(buffer.data()));
}

using Row = main_messages_test::DecodeRow;

TEST(CheckConnectDecode, Cases) {
  const Envelope unset;
  const Envelope resp{KIND_RESP};
  const std::vector<Row> rows = {
      {R"({"TYPE":"RESP","MSG":"CheckConnect","RESULT":true,"DeviceTime":"12:00:01.250"})",
       true,
       {},
       {KIND_RESP, true}},
      {R"({"DeviceTime":"","TYPE":"RESP","MSG":"CheckConnect","RESULT":true})", true, {}, {KIND_RESP, true}},
      {R"({"TYPE":"RESP","MSG":"CheckConnect","RESULT":false,"REASON":{"CODE":9,"Message":"bye"}})",
       true,
       {},
       {KIND_RESP, false, 9, L"bye"}},
      // Without "RESULT" the answer is a refusal.
      {R"({"TYPE":"RESP","MSG":"CheckConnect"})", true, {}, resp},
      {R"({"TYPE":"REQ","MSG":"CheckConnect","PARAM":null})", true, {}, {KIND_REQ}},
      {R"({})", true, {}, unset},
      {R"({"TYPE":"RESP","MSG":"CheckConnect","RESULT":true,"DeviceTime":5})",
       false,
       {L"Invalid JSON type(Tag : DeviceTime)"},
       {KIND_RESP, true}},
      // The first failure ends the walk.
      {R"({"DeviceTime":null,"TYPE":1})", false, {L"Invalid JSON type(Tag : DeviceTime)"}, unset},
      {R"({"TYPE":"RESP","PARAM":{"PcTime":"07:04:09.005"}})",
       false,
       {L"Invalid JSON type.(type : 0)", L"DecodeParam() failed."},
       resp},
      {R"({"TYPE":"REQ","MSG":"CheckConnect","PARAM":{}})",
       false,
       {L"Invalid JSON type.(type : 0)", L"DecodeParam() failed."},
       {KIND_REQ}},
      {R"({"TYPE":"NOTI","MSG":"CheckConnect"})", false, {L"Invalid JSON tag(Tag : TYPE)"}, unset},
      {R"({"TYPE":"AUTH","MSG":"CheckConnect"})", false, {L"Invalid JSON tag(Tag : TYPE)"}, unset},
      {R"({"MSG":"checkconnect"})", false, {L"Invalid JSON tag(Tag : MSG)"}, unset},
      {R"({"MSG":"CheckConnect","devicetime":"x"})", false, {L"Invalid message tag : devicetime"}, unset},
      {R"({"MSG":"CheckConnect","PcTime":"x"})", false, {L"Invalid message tag : PcTime"}, unset},
      {R"({"TYPE":"RESP","RESULT":1})", false, {L"Invalid JSON type(Tag : RESULT)"}, resp},
      {R"([{"MSG":"CheckConnect"}])", false, {L"Invalid JSON type(Tag : CheckConnect)"}, unset},
  };
  RunDecodeRows<MainMsgCheckConnect>(rows, [](const Row&, const MainMsgCheckConnect&) {});
}

}  // namespace
