#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>

#include "app/messages/ServiceProtocolLog.h"
#include "app/messages/tests/MessageTestSupport.h"
#include "platform/sync/Clock.h"
#include "platform/text/CString.h"

namespace {

// 2021-12-03 07:15:59 UTC.
constexpr uint64_t kNow = 132829893590000000ULL;
const std::wstring kTime = L"Fri Dec  3 07:15:59 2021";

class ServiceProtocolLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TZ", "UTC", 1);
    tzset();
    win::test::SetClock(std::make_shared<win::test::FakeClock>(0, kNow));
    _wasAvailable = service_protocol_log::PrivateLogAvailable();
  }
  void TearDown() override {
    win::test::SetClock(nullptr);
    service_protocol_log::SetPrivateLogAvailableForTest(_wasAvailable);
  }

  std::wstring OnlyLine() {
    const auto lines = _log.Lines();
    EXPECT_EQ(1u, lines.size());
    return lines.empty() ? std::wstring() : lines[0];
  }

  messages_test::LogCapture _log;
  bool _wasAvailable = false;
};

TEST_F(ServiceProtocolLogTest, LinesByLevelPrivacyAndPath) {
  const struct {
    const wchar_t* path;
    int level;
    bool privateAvailable;
    const wchar_t* expected;
  } cases[] = {
      {L"D:\\Build\\QirService\\Messages\\FileTransfer.cpp", PROTOCOL_ERROR, false,
       L"\r\n[Morvane Kelda] [ERROR][%T][qirservice\\messages\\filetransfer.cpp(42)] count 7 of "
       L"\u00e9t\u00e9"},
      {L"/src/A.cpp", PROTOCOL_DEBUG, false,
       L"\r\n[Morvane Kelda] [DEBUG][%T][/src/a.cpp(42)] count 7 of \u00e9t\u00e9"},
      {L"/src/A.cpp", PROTOCOL_WARN, false,
       L"\r\n[Morvane Kelda] [WARN][%T][/src/a.cpp(42)] count 7 of \u00e9t\u00e9"},
      {L"/SRC/NO/MARKER/X.CPP", PROTOCOL_INFO, false,
       L"\r\n[Morvane Kelda] [INFO][%T][/src/no/marker/x.cpp(42)] count 7 of \u00e9t\u00e9"},
      // Cut at the first of two markers.
      {L"/a/qirservice/b/QIRSERVICE/c.cpp", PROTOCOL_ERROR, false,
       L"\r\n[Morvane Kelda] [ERROR][%T][qirservice/b/qirservice/c.cpp(42)] count 7 of \u00e9t\u00e9"},
      {L"/src/a.cpp", 7, false, L"\r\n[Morvane Kelda] [%T][/src/a.cpp(42)] count 7 of \u00e9t\u00e9"},
      {L"", PROTOCOL_ERROR, false, L"\r\n[Morvane Kelda] [ERROR][%T] count 7 of \u00e9t\u00e9"},
      {nullptr, PROTOCOL_ERROR, false, L"\r\n[Morvane Kelda] [ERROR][%T] count 7 of \u00e9t\u00e9"},
      // Private texts: hidden unless private logging is available; path, line and time stay.
      {L"/src/a.cpp", PROTOCOL_INFO | LOG_PRIVATE, false,
       L"\r\n[Morvane Kelda] [PRIVACY][%T][/src/a.cpp(42)] ###### Privacy protection ######"},
      {L"/src/a.cpp", PROTOCOL_INFO | LOG_PRIVATE, true,
       L"\r\n[Morvane Kelda] [INFO][%T][/src/a.cpp(42)] count 7 of \u00e9t\u00e9"},
      {L"/src/a.cpp", PROTOCOL_ERROR, true,
       L"\r\n[Morvane Kelda] [ERROR][%T][/src/a.cpp(42)] count 7 of \u00e9t\u00e9"},
  };
  for (const auto& c : cases) {
    service_protocol_log::SetPrivateLogAvailableForTest(c.privateAvailable);
    _log.Clear();
    ServiceProtocolLog(c.path, 42, c.level, L"count %d of %S", 7, "\xc3\xa9t\xc3\xa9");
    std::wstring expected = c.expected;
    expected.replace(expected.find(L"%T"), 2, kTime);
    EXPECT_EQ(expected, OnlyLine()) << (c.path ? c.path : L"(null)") << " level " << c.level;
  }
}

TEST_F(ServiceProtocolLogTest, ArgumentsAreNeverReadAsFormats) {
  service_protocol_log::SetPrivateLogAvailableForTest(true);
  ServiceProtocolLog(L"/src/a.cpp", 1, PROTOCOL_DEBUG, L"Message : %s", L"{\"a\":\"%s%n%d\"}");
  EXPECT_TRUE(_log.HasLineEndingWith(L"] Message : {\"a\":\"%s%n%d\"}"));
}

TEST_F(ServiceProtocolLogTest, LongTextsAreWrittenWhole) {
  const std::wstring text(100000, L'x');
  ServiceProtocolLog(L"/src/a.cpp", 1, PROTOCOL_DEBUG, L"%s", text.c_str());
  EXPECT_TRUE(_log.HasLineEndingWith(L"] " + text));
}

TEST_F(ServiceProtocolLogTest, MacroPassesTheCallersFileAndLine) {
  const int line = __LINE__ + 1;
  PROTOCOL_LOG(PROTOCOL_ERROR, L"here");
  CString file(L"" __FILE__);
  file.MakeLower();
  EXPECT_TRUE(_log.HasLineEndingWith(L"[" + file.str() + L"(" + std::to_wstring(line) + L")] here"));
}

}  // namespace
