// The link's log lines (their form, the privacy mask, the private-log switch in the user's
// settings, the host's log thread) and the dispatch of link events to the host's listener.
#include <gtest/gtest.h>

#include <cstdarg>

#include "RecordingHost.h"
#include "framework/FrameworkLog.h"
#include "framework/LinkResult.h"
#include "framework/MorvaneKeldaFramework.h"
#include "notify/NotifyFromNative.h"
#include "platform/registry/Registry.h"

namespace {

using namespace MorvaneKeldaNamespace;
using link_test::RecordingHost;

std::string lineOf(int level, bool privateLog, const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string line = formatLogLine(level, privateLog, "f", 7, format, args);
  va_end(args);
  return line;
}

TEST(LinkLogTest, LinesHaveTheirPrefixAndPersonalDataIsMasked) {
  struct Case {
    int level;
    bool privateLog;
    const char* line;
  };
  const Case cases[] = {
      {0, false, "[f:7]\t###### Privacy protection ######"},
      {0, true, "[f:7]\tip 10.0.0.2\r\n"},
      {1, false, "[f:7]\tip 10.0.0.2\r\n"},
      {2, false, "[f:7]\t<<ERROR>>\tip 10.0.0.2\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    EXPECT_EQ(lineOf(c.level, c.privateLog, "ip %s", "10.0.0.2"), c.line);
  }
  // A long line is cut to the buffer, never inside a character.
  const std::string longText(6000, 'x');
  EXPECT_EQ(lineOf(1, false, "%s", longText.c_str()).size(), kLogLineBuffer - 1);
  std::string accents;
  for (int i = 0; i < 3000; ++i) accents += "\xc3\xa9";
  const std::string cut = lineOf(1, false, "%s", accents.c_str());
  EXPECT_LE(cut.size(), kLogLineBuffer - 1);
  EXPECT_EQ(win::WideToUtf8(win::Utf8ToWide(cut)), cut) << "whole characters only";
}

TEST(LinkLogTest, PrivateLoggingOnlyForExactlyTRUE) {
  win::HKEY key = nullptr;
  ASSERT_EQ(win::RegCreateKeyExW(win::HKEY_CURRENT_USER, L"Software\\Morvane\\Morvane Kelda", 0, nullptr, 0,
                                 win::KEY_ALL_ACCESS, nullptr, &key, nullptr),
            win::ERROR_SUCCESS);
  EXPECT_FALSE(readPrivateLogFlag()) << "no value";
  struct Case {
    const wchar_t* value;
    bool on;
  };
  for (const Case c : {Case{L"TRUE", true}, Case{L"true", false}, Case{L"TRUE ", false}, Case{L"", false}}) {
    const std::string bytes = win::WideToUtf16LeBytes(c.value, true);
    ASSERT_EQ(win::RegSetValueExW(key, L"IsLoggerRunning", 0, win::REG_SZ,
                                  reinterpret_cast<const win::BYTE*>(bytes.data()), win::DWORD(bytes.size())),
              win::ERROR_SUCCESS);
    EXPECT_EQ(readPrivateLogFlag(), c.on) << win::WideToUtf8(c.value);
  }
  win::RegCloseKey(key);
}

TEST(LinkLogTest, TheHostsSinkGetsTheLinesOnTheLogThreadFromItsFirstLine) {
  RecordingHost host;
  MorvaneKeldaAPIManager api;
  LINK_LOG_INFO("before the sink");
  ASSERT_EQ(api.setLogListener(&host), 0);
  ASSERT_EQ(api.setLogListener(&host), 0) << "a second set keeps the running thread";
  LINK_LOG_ERROR("after %d", 1);
  char keys[4] = {};
  api.sendKeyboardEvent(0, 1, 0, keys);  // refused, and logged
  api.setLogListener(nullptr);
  LINK_LOG_INFO("after the sink");
  const std::vector<std::string> lines = host.lines();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0], "bIsLogListenerSet : TRUE");
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "bIsLogListenerSet : TRUE"), 1);
  EXPECT_NE(std::find_if(
                lines.begin(), lines.end(),
                [](const std::string& l) { return l.find("\t<<ERROR>>\tafter 1\r\n") != std::string::npos; }),
            lines.end());
  EXPECT_TRUE(host.logged("send_keyboard_event - No client connected"));
  EXPECT_FALSE(host.logged("before the sink", std::chrono::milliseconds(0)));
  EXPECT_FALSE(host.logged("after the sink", std::chrono::milliseconds(0)));
  api.destroy();
}

TEST(LinkDispatchTest, EventsReachTheirSlots) {
  RecordingHost host;
  NotifyFromNative& notifier = MorvaneKeldaFramework::instance().notifier();
  MorvaneKeldaAPIManager api;
  ASSERT_EQ(api.setEventListener(&host), 0);
  ASSERT_EQ(api.setEventListener(&host), 0);
  const char resolution[] = {1, 0, 0, 4, 0x38, 0, 0, 7, char(0x80)};
  notifier.post(DUETTO_RESOLUTION_RECEIVED, 0, 0, resolution, int(sizeof(resolution)));
  notifier.post(DUETTO_FILE_RECEIVE_CANCELED_BY_PHONE, 0, 0);  // no names: dropped
  EXPECT_FALSE(NotifyFromNative::fileTransferSupported());
  const char features[] = "x;KMS_FT_SUPPORTED;y";
  notifier.post(DUETTO_COMMON_RESPONSE_RECEIVED, 4, int(sizeof(features) - 1), features,
                int(sizeof(features) - 1));
  notifier.post(DUETTO_FILE_RECEIVE_START, 0, 5, "a.txt", 5, 0, "a(1).txt");
  notifier.post(DUETTO_CONNECTED, 0, 0, "127.0.0.1", 0);
  ASSERT_EQ(host.waitFor({"onConnected"}), "onConnected");
  EXPECT_TRUE(NotifyFromNative::fileTransferSupported());
  notifier.post(DUETTO_COMMON_REQUEST_RECEIVED, 4, 2, "no", 2);
  ASSERT_EQ(host.waitFor({"onReceiveCommonRequest"}), "onReceiveCommonRequest");
  EXPECT_TRUE(NotifyFromNative::fileTransferSupported()) << "never cleared";
  const std::vector<std::string> expected = {
      "onReceiveDisplayResolution 1 1080 1920", "onReceiveCommonResponse 4 x;KMS_FT_SUPPORTED;y",
      "onReceiveFileTransmissionStart a.txt 5", "onConnected 0 127.0.0.1", "onReceiveCommonRequest 4 no"};
  EXPECT_EQ(host.calls(), expected);
  EXPECT_EQ(host.threads().size(), 1u);
  api.setEventListener(nullptr);
  EXPECT_EQ(notifier.post(DUETTO_CONNECTED, 0, 0, "127.0.0.1", 0), -1) << "no thread takes it now";
  api.setEventListener(nullptr);  // when none runs: nothing happens
  api.destroy();
}

}  // namespace
