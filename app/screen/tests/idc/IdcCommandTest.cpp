// The inter-device command text and frame: the builder's fields, the sequence counter, the
// parameter lists, and the payload cipher checked against openssl.
#include <gtest/gtest.h>

#include <set>

#include "app/screen/tests/idc/IdcTestSupport.h"

namespace {

using namespace idc_test;

struct BuildCase {
  const char* what;
  int sequence;
  int mainCmd, subCmd, cmdType;
  std::wstring param;
  std::string text;
};

TEST(IdcCommandTest, BuiltTextsCountParameterBytesAndCarrySequenceAndWords) {
  const BuildCase cases[] = {
      {"no parameter: five fields", 7, CMD_MAIN_SKIN_ACT, CMD_SUB_URL_REQUEST, CMD_TYPE_EVENT, L"",
       "  00 7 SKIN_ACT URL_REQUEST EVENT"},
      {"idle sink state", 8, CMD_MAIN_STATE, CMD_SUB_SINK_STATE_CHANGE, CMD_TYPE_EVENT, L"4",
       "  01 8 STATE SINK_STATE_CHANGE EVENT 4"},
      {"alive check", 12, CMD_MAIN_ALIVE, CMD_SUB_ALIVE_CHECK, CMD_TYPE_REQUEST, L"null",
       "  04 12 ALIVE ALIVE_CHECK REQUEST null"},
      {"multibyte parameter counts UTF-8 bytes", 1, CMD_MAIN_EVENT_SHR, CMD_SUB_DEVICE_CLIPBOARD_EVENT,
       CMD_TYPE_EVENT, L"Gr\u00fc\u00dfe \u65e5\u672c", "  14 1 EVENT_SHR DEVICE_CLIPBOARD_EVENT EVENT Gr\xc3\xbc\xc3\x9f"
                                                       "e \xe6\x97\xa5\xe6\x9c\xac"},
      {"a parameter of 100 bytes has three digits", 2, CMD_MAIN_FILE_SHR, CMD_SUB_FILE_SHR_FINISH, CMD_TYPE_EVENT,
       std::wstring(100, L'x'), "  100 2 FILE_SHR FILE_SHR_FINISH EVENT " + std::string(100, 'x')},
      {"the last word of each table", 3, CMD_MAIN_MOUSE_CONTROL, CMD_SUB_KELDA_APP_CLOSED, CMD_TYPE_EVENT, L"1",
       "  01 3 MOUSE_CONTROL KELDA_APP_CLOSED EVENT 1"},
  };
  for (const BuildCase& c : cases) {
    SCOPED_TRACE(c.what);
    CInterDevicesCommand idc;
    std::wstring text;
    for (int i = 1; i < c.sequence; ++i) idc.MakeCommand(text, CMD_MAIN_HOLD, CMD_SUB_HOLD_SET, CMD_TYPE_EVENT, L"");
    idc.MakeCommand(text, c.mainCmd, c.subCmd, c.cmdType, c.param);
    EXPECT_EQ(win::WideToUtf8(text), c.text);
  }
}

TEST(IdcCommandTest, SequenceWrapsAfter999AndNeverRepeatsAcrossThreads) {
  CInterDevicesCommand idc;
  std::wstring text;
  for (int i = 0; i < 999; ++i) idc.MakeCommand(text, CMD_MAIN_HOLD, CMD_SUB_HOLD_SET, CMD_TYPE_EVENT, L"");
  EXPECT_EQ(win::WideToUtf8(text), "  00 999 HOLD HOLD_SET EVENT");
  idc.MakeCommand(text, CMD_MAIN_HOLD, CMD_SUB_HOLD_SET, CMD_TYPE_EVENT, L"");
  EXPECT_EQ(win::WideToUtf8(text), "  00 1 HOLD HOLD_SET EVENT");

  // 800 commands from four threads at once take 2 to 801, each number once.
  std::mutex lock;
  std::multiset<int> seen;
  std::vector<std::thread> senders;
  for (int t = 0; t < 4; ++t)
    senders.emplace_back([&] {
      for (int i = 0; i < 200; ++i) {
        std::wstring own;
        idc.MakeCommand(own, CMD_MAIN_HOLD, CMD_SUB_HOLD_SET, CMD_TYPE_EVENT, L"");
        std::lock_guard<std::mutex> l(lock);
        seen.insert(std::stoi(own.substr(5)));
      }
    });
  for (std::thread& t : senders) t.join();
  ASSERT_EQ(seen.size(), 800u);
  EXPECT_EQ(std::set<int>(seen.begin(), seen.end()).size(), 800u);
  EXPECT_EQ(*seen.begin(), 2);
  EXPECT_EQ(*seen.rbegin(), 801);
}

TEST(IdcCommandTest, ListsJoinWithSeparatorAndLoseSeparatorCharactersAtTheEnds) {
  const struct {
    std::vector<std::wstring> items;
    std::wstring joined;
  } cases[] = {
      {{L"a", L"b", L"c"}, L"a/&%b/&%c"},
      {{L"a", L"b", L"c%"}, L"a/&%b/&%c"},
      {{L"/&x", L"y/"}, L"x/&%y"},
      {{L"38001", L"", L"false"}, L"38001/&%/&%false"},
      {{L"one"}, L"one"},
      {{}, L""},
  };
  for (const auto& c : cases) EXPECT_EQ(CInterDevicesCommand::JoinParameterList(c.items), c.joined);
  CInterDevicesCommand idc;
  std::wstring text;
  idc.MakeCommandFromList(text, CMD_MAIN_SCR_SHR, CMD_SUB_ENABLE_SCR_SHR, CMD_TYPE_EVENT, {L"0", L"0", L"1920", L"1080"});
  EXPECT_EQ(text, L"  19 1 SCR_SHR ENABLE_SCR_SHR EVENT 0/&%0/&%1920/&%1080");
  idc.MakeCommandFromList(text, CMD_MAIN_TASK_SHR, CMD_SUB_OFFICE_SHR_START, CMD_TYPE_EVENT, {});
  EXPECT_EQ(text, L"  00 2 TASK_SHR OFFICE_SHR_START EVENT");
}

TEST(IdcCommandTest, UnknownWordsGiveTheTableSize) {
  EXPECT_EQ(CInterDevicesCommand::GetIndex(L"MOUSE_CONTROL", IdcMainCmdString.data(), IDC_MAIN_CMD_COUNT), 13);
  EXPECT_EQ(CInterDevicesCommand::GetIndex(L"-UNKNOWN-", IdcMainCmdString.data(), IDC_MAIN_CMD_COUNT), 14);
  EXPECT_EQ(CInterDevicesCommand::GetIndex(L"alive", IdcMainCmdString.data(), IDC_MAIN_CMD_COUNT), 14);
  EXPECT_EQ(CInterDevicesCommand::GetIndex(L"KELDA_APP_CLOSED", IdcSubCmdString.data(), IDC_SUB_CMD_COUNT), 88);
  EXPECT_EQ(CInterDevicesCommand::GetIndex(L"EVENT", IdcCmdTypeString.data(), IDC_CMD_TYPE_COUNT), 2);
  EXPECT_EQ(CInterDevicesCommand::GetIndex(L"", IdcCmdTypeString.data(), IDC_CMD_TYPE_COUNT), 3);
}

TEST(IdcCommandTest, AliveFramesGoInClearEverythingElseAsCipherOpensslReads) {
  UseSessionKey();
  const std::string alive = CInterDevicesCommand::FrameCommand(L"  04 12 ALIVE ALIVE_CHECK REQUEST null");
  ASSERT_EQ(alive.size(), 38u);
  EXPECT_EQ(Hex(alive.substr(0, 2)), "0024");
  EXPECT_EQ(alive.substr(2), "04 12 ALIVE ALIVE_CHECK REQUEST null");

  const char* const encrypted[] = {
      "  00 7 SKIN_ACT URL_REQUEST EVENT",
      // The word in a clipboard text is not the main command: it may not go in clear.
      "  05 3 EVENT_SHR DEVICE_CLIPBOARD_EVENT EVENT ALIVE",
      "  17 4 EVENT_SHR DEVICE_CLIPBOARD_EVENT EVENT ALIVE ALIVE ALIVE",
      "  14 1 EVENT_SHR DEVICE_CLIPBOARD_EVENT EVENT Gr\xc3\xbc\xc3\x9f" "e \xe6\x97\xa5\xe6\x9c\xac",
  };
  for (const char* text : encrypted) {
    SCOPED_TRACE(text);
    bool isEncrypted = false;
    const std::string frame = CInterDevicesCommand::FrameCommand(win::Utf8ToWide(text), &isEncrypted);
    EXPECT_TRUE(isEncrypted);
    ASSERT_GT(frame.size(), 2u);
    EXPECT_EQ(size_t(uint8_t(frame[0])) << 8 | uint8_t(frame[1]), frame.size() - 2);
    EXPECT_EQ(frame.find('\n'), std::string::npos);
    const kelda_test::RunResult plain = Openssl(frame.substr(2), true);
    EXPECT_EQ(plain.exitCode, 0);
    EXPECT_EQ(plain.out, std::string(text).substr(2));
  }
}

TEST(IdcCommandTest, WithoutSessionKeyOnlyAliveFramesAreMade) {
  SCryptoPPOperator::GetInstance().ClearSessionKey();
  EXPECT_EQ(CInterDevicesCommand::FrameCommand(L"  00 7 SKIN_ACT URL_REQUEST EVENT"), "");
  EXPECT_EQ(CInterDevicesCommand::FrameCommand(L"  04 1 ALIVE ALIVE_CHECK REQUEST null").size(), 37u);
  UseSessionKey();
}

}  // namespace
