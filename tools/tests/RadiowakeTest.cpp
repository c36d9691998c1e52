// The radio switch-on tool: the switches it unblocks, what nmcli is asked, and the one
// message it posts to the main window.
#include <gtest/gtest.h>
#include <linux/rfkill.h>

#include <cstring>

#include "platform/registry/Registry.h"
#include "platform/text/Convert.h"
#include "platform/win/Queue.h"
#include "platform/win/WinTest.h"
#include "platform/win/Window.h"
#include "tests/support/ChildProcess.h"
#include "tools/tests/ToolsTestSupport.h"

namespace {

using namespace tools_test;

struct Record {
  uint32_t idx;
  uint8_t type, op, soft, hard;
  bool operator==(const Record&) const = default;
};

std::string Encode(const std::vector<Record>& records) {
  std::string bytes;
  for (const Record& r : records) {
    // The kernel's layout: a little-endian index, then type, operation and the two blocks.
    const unsigned char b[8] = {
        uint8_t(r.idx), uint8_t(r.idx >> 8), uint8_t(r.idx >> 16), uint8_t(r.idx >> 24), r.type, r.op, r.soft,
        r.hard};
    bytes.append(reinterpret_cast<const char*>(b), 8);
  }
  return bytes;
}

std::vector<Record> Decode(const std::string& bytes) {
  std::vector<Record> records;
  for (size_t at = 0; at + 8 <= bytes.size(); at += 8) {
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data() + at);
    records.push_back(
        Record{uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24, b[4], b[5],
               b[6], b[7]});
  }
  return records;
}

void SetWindowName(const std::wstring& name) {
  HKEY key = nullptr;
  ASSERT_EQ(win::ERROR_SUCCESS,
            win::RegCreateKeyExW(win::HKEY_CURRENT_USER, L"Software\\Morvane\\Morvane Kelda", 0, nullptr, 0,
                                 win::KEY_ALL_ACCESS, nullptr, &key, nullptr));
  const std::string bytes = win::WideToUtf16LeBytes(name, true);
  win::RegSetValueExW(key, L"WindowName", 0, win::REG_SZ, reinterpret_cast<const BYTE*>(bytes.data()),
                      DWORD(bytes.size()));
  win::RegCloseKey(key);
}

class RadiowakeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    _switches = Root() + "/rfkill";
    // A Wi-Fi radio blocked in software and a Bluetooth one blocked by its hardware key.
    std::ofstream(_switches, std::ios::binary) << Encode(
        {{0, RFKILL_TYPE_WLAN, RFKILL_OP_ADD, 1, 0}, {1, RFKILL_TYPE_BLUETOOTH, RFKILL_OP_ADD, 0, 1}});
    _standIns.Add("nmcli");
  }
  void TearDown() override {
    for (HWND h : _windows)
      if (win::IsWindow(h)) win::DestroyWindow(h);
  }
  kelda_test::RunResult Radiowake() {
    kelda_test::RunOptions options;
    options.env = {{"KELDA_RFKILL_DEVICE", _switches}, {"KELDA_DEBUG_OUTPUT", "1"}};
    options.captureErrors = true;
    return kelda_test::Run({Program("radiowake")}, options);
  }
  HWND Window(const std::wstring& title) {
    HWND h = _log.Create(title.c_str(), win::WS_POPUP);
    _windows.push_back(h);
    _log.Only({win::WM_COMMAND, win::WM_USER});
    return h;
  }
  static void Pump() {
    win::MSG msg;
    while (win::PeekMessageW(&msg, nullptr, 0, 0, win::PM_REMOVE)) win::DispatchMessageW(&msg);
  }
  template <typename F>
  static bool PumpUntil(F done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      win::MsgWaitForMultipleObjects(0, nullptr, win::FALSE, 5, win::QS_ALLINPUT);
      Pump();
    }
    return true;
  }
  // Another process sends the window a message and waits for the answer: what radiowake
  // posted before it ended has been handled by then.
  void SendFromAnotherProcess(const std::wstring& title) {
    kelda_test::ChildProcess peer(
        {Program("win_ipc_peer"), win::WideToUtf8(title), "send", std::to_string(win::WM_USER), "0", "0"});
    ASSERT_TRUE(peer.Started());
    EXPECT_TRUE(PumpUntil([&] { return !_log.Of(win::WM_USER).empty(); }));
    EXPECT_EQ(0, peer.Wait(std::chrono::seconds(30)));
  }

  std::string _switches;
  StandIns _standIns{Root() + "/bin"};
  win::test::MessageLog _log;
  std::vector<HWND> _windows;
};

TEST_F(RadiowakeTest, UnblocksTheSoftBlockedRadioAndTurnsNetworkManagerOn) {
  const kelda_test::RunResult run = Radiowake();
  EXPECT_EQ(0, run.exitCode);
  const std::vector<Record> records = Decode(ReadFile(_switches));
  ASSERT_EQ(3u, records.size());
  EXPECT_EQ((Record{0, RFKILL_TYPE_WLAN, RFKILL_OP_CHANGE, 0, 0}), records[2])
      << "one unblock, of the Wi-Fi radio";
  EXPECT_EQ((std::vector<std::vector<std::string>>{{"networking", "on"}, {"radio", "wifi", "on"}}),
            _standIns.Runs("nmcli"));
  for (const char* line :
       {"* name : rfkill0\n* device name : wlan\n      Enabling adapter: rfkill0",
        "* name : rfkill1\n* device name : bluetooth\n      Enabling adapter: rfkill1",
        "* name : NetworkManager\n* device name : nmcli\n", "\nradiowake FindWindow prevWnd = %p \n"})
    EXPECT_NE(std::string::npos, run.out.find(line)) << line << "\n" << run.out;
  EXPECT_EQ(std::string::npos, run.out.find("Could not enable")) << run.out;
  // A second run finds nothing blocked in software and writes nothing.
  EXPECT_EQ(0, Radiowake().exitCode);
  EXPECT_EQ(3u, Decode(ReadFile(_switches)).size());
}

// Only the last connection's result counts, and a radio held off by hardware is no failure.
TEST_F(RadiowakeTest, TheLastConnectionsFailureIsReported) {
  struct Case {
    const char* nmcli;  // the stand-in's body; empty: there is no nmcli
    bool reported;
  };
  const Case cases[] = {{"exit 0", false}, {"exit 1", true}, {"", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.nmcli);
    if (*c.nmcli)
      _standIns.Add("nmcli", c.nmcli);
    else
      unlink((Root() + "/bin/nmcli").c_str());
    kelda_test::RunResult run;
    if (*c.nmcli) {
      run = Radiowake();
    } else {
      // Without nmcli the hard-blocked Bluetooth radio comes last.
      const char* path = std::getenv("PATH");
      const std::string kept = path ? path : "";
      setenv("PATH", (Root() + "/bin").c_str(), 1);
      run = Radiowake();
      setenv("PATH", kept.c_str(), 1);
    }
    EXPECT_EQ(0, run.exitCode);
    EXPECT_EQ(c.reported, run.out.find("\nCould not enable or disable connection\n") != std::string::npos)
        << run.out;
  }
}

TEST_F(RadiowakeTest, TheMainWindowGetsExactlyOneCommand) {
  const std::wstring title = L"Kelda radiowake target";
  Window(title);
  SetWindowName(title);
  EXPECT_EQ(0, Radiowake().exitCode);
  ASSERT_TRUE(PumpUntil([&] { return !_log.Of(win::WM_COMMAND).empty(); }));
  SendFromAnotherProcess(title);
  const auto commands = _log.Of(win::WM_COMMAND);
  ASSERT_EQ(1u, commands.size());
  EXPECT_EQ(2039u, commands[0].wParam);
  EXPECT_EQ(0, commands[0].lParam);
}

TEST_F(RadiowakeTest, WithoutTheWindowNameNothingIsPosted) {
  const std::wstring title = L"Kelda radiowake bystander";
  for (const std::wstring& stored : {std::wstring(L"-"), std::wstring(L""), std::wstring(130, L'x')}) {
    SCOPED_TRACE(win::WideToUtf8(stored.substr(0, 3)));
    if (stored != L"-") SetWindowName(stored);
    // An untitled window, and one whose title is the value's start, would be found by mistake.
    Window(L"");
    Window(std::wstring(129, L'x'));
    Window(title);
    EXPECT_EQ(0, Radiowake().exitCode);
    SendFromAnotherProcess(title);
    EXPECT_TRUE(_log.Of(win::WM_COMMAND).empty());
    _log.Clear();
  }
}

}  // namespace
