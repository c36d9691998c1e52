// Low-level hooks: the chain's order, swallowing, the time-out of a hook that does not
// answer, the point a hook sees beyond the screen, and what injected input looks like.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/input/Hooks.h"
#include "platform/input/InputTest.h"
#include "platform/input/Keys.h"
#include "platform/registry/Registry.h"
#include "platform/sync/Clock.h"
#include "platform/sync/Sync.h"
#include "platform/text/Convert.h"
#include "platform/text/DebugOutput.h"
#include "platform/win/Input.h"
#include "platform/win/Queue.h"
#include "platform/win/WinTest.h"
#include "platform/win/Window.h"

using namespace win;
using win::test::MessageLog;

namespace {

// What the hooks of a test saw, by hook number.
struct Seen {
  int hook;
  WPARAM message;
  DWORD vkOrX;
  LONG y;
  DWORD flags;
};
std::mutex gSeenLock;
std::vector<Seen> gSeen;
std::vector<int> gSwallowers;
DWORD gSwallowVk = 0;

template <int N>
LRESULT KeyHook(int code, WPARAM w, LPARAM l) {
  const auto* k = reinterpret_cast<const KBDLLHOOKSTRUCT*>(l);
  std::lock_guard<std::mutex> lock(gSeenLock);
  gSeen.push_back({N, w, k->vkCode, LONG(k->scanCode), k->flags});
  for (int s : gSwallowers)
    if (s == N && k->vkCode == gSwallowVk) return 1;
  return CallNextHookEx(nullptr, code, w, l);
}

template <int N>
LRESULT MouseHook(int code, WPARAM w, LPARAM l) {
  const auto* m = reinterpret_cast<const MSLLHOOKSTRUCT*>(l);
  std::lock_guard<std::mutex> lock(gSeenLock);
  gSeen.push_back({N, w, DWORD(m->pt.x), m->pt.y, m->flags});
  for (int s : gSwallowers)
    if (s == N && w == gSwallowVk) return 1;
  return CallNextHookEx(nullptr, code, w, l);
}

class HookTest : public ::testing::Test {
 protected:
  void SetUp() override {
    win::test::ResetInput();
    std::lock_guard<std::mutex> lock(gSeenLock);
    gSeen.clear();
    gSwallowers.clear();
    _window = _log.Create(L"", WS_POPUP | WS_VISIBLE, RECT{0, 0, 400, 400});
    Pump();
    _log.Only({WM_KEYDOWN, WM_LBUTTONDOWN, WM_MOUSEMOVE});
  }
  void TearDown() override {
    for (HHOOK h : _hooks) UnhookWindowsHookEx(h);
    DestroyWindow(_window);
    win::test::ResetInput();
  }
  HHOOK Install(int kind, HOOKPROC proc) {
    HHOOK h = SetWindowsHookExW(kind, proc, nullptr, 0);
    EXPECT_NE(nullptr, h);
    _hooks.push_back(h);
    return h;
  }
  void Pump() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  }
  std::vector<Seen> TakeSeen() {
    std::lock_guard<std::mutex> lock(gSeenLock);
    return std::exchange(gSeen, {});
  }
  MessageLog _log;
  HWND _window = nullptr;
  std::vector<HHOOK> _hooks;
};

TEST_F(HookTest, NewestRunsFirstAndASwallowStopsTheChainAndTheWindow) {
  Install(WH_KEYBOARD_LL, KeyHook<1>);
  Install(WH_KEYBOARD_LL, KeyHook<2>);
  Install(WH_KEYBOARD_LL, KeyHook<3>);
  gSwallowers = {2};
  gSwallowVk = 'B';
  struct Case {
    UINT vk;
    std::vector<int> order;
    bool delivered;
  } cases[] = {{'A', {3, 2, 1}, true}, {'B', {3, 2}, false}};
  for (const Case& c : cases) {
    _log.Clear();
    win::test::Key(c.vk, true);
    Pump();
    std::vector<int> order;
    for (const Seen& s : TakeSeen()) order.push_back(s.hook);
    EXPECT_EQ(c.order, order) << c.vk;
    EXPECT_EQ(c.delivered ? 1u : 0u, _log.Of(WM_KEYDOWN).size()) << c.vk;
    win::test::Key(c.vk, false);
    TakeSeen();
  }
  // A swallowed press of a button never reaches the window either.
  Install(WH_MOUSE_LL, MouseHook<4>);
  gSwallowers = {4};
  gSwallowVk = WM_LBUTTONDOWN;
  win::test::Click(POINT{10, 10});
  Pump();
  EXPECT_TRUE(_log.Of(WM_LBUTTONDOWN).empty());
  EXPECT_EQ(1u, _log.Of(WM_MOUSEMOVE).size());
  EXPECT_TRUE(UnhookWindowsHookEx(_hooks.back()));
  EXPECT_FALSE(UnhookWindowsHookEx(_hooks.back()));
  EXPECT_EQ(DWORD(ERROR_INVALID_HOOK_HANDLE), GetLastError());
  _hooks.pop_back();
}

TEST_F(HookTest, HooksSeeThePointBeyondTheScreenAndTheInjectedFlag) {
  win::test::SetMonitors("0,0,1920,1080");
  Install(WH_MOUSE_LL, MouseHook<1>);
  struct Case {
    const char* what;
    std::function<void()> move;
    DWORD flags;
  } cases[] = {
      {"the mouse itself", [] { win::test::MouseMoveBy(-100, 0); }, 0},
      {"SendInput",
       [] {
         INPUT in{};
         in.type = INPUT_MOUSE;
         in.mi.dx = -100;
         in.mi.dwFlags = MOUSEEVENTF_MOVE;
         EXPECT_EQ(1u, SendInput(1, &in, sizeof(in)));
       },
       LLMHF_INJECTED},
  };
  for (const Case& c : cases) {
    SetCursorPos(0, 500);
    TakeSeen();
    c.move();
    const auto seen = TakeSeen();
    ASSERT_EQ(1u, seen.size()) << c.what;
    EXPECT_EQ(WPARAM(WM_MOUSEMOVE), seen[0].message) << c.what;
    EXPECT_EQ(-100, LONG(seen[0].vkOrX)) << c.what;
    EXPECT_EQ(500, seen[0].y) << c.what;
    EXPECT_EQ(c.flags, seen[0].flags) << c.what;
    POINT p;
    GetCursorPos(&p);
    EXPECT_EQ(0, p.x) << c.what;
    EXPECT_EQ(500, p.y) << c.what;
  }
  INPUT bad{};
  EXPECT_EQ(0u, SendInput(1, &bad, sizeof(bad) - 1));
  EXPECT_EQ(DWORD(ERROR_INVALID_PARAMETER), GetLastError());
}

TEST_F(HookTest, KeyRecordsCarryScanExtendedAltAndInjectedFlags) {
  Install(WH_KEYBOARD_LL, KeyHook<1>);
  struct Case {
    const char* what;
    std::function<void()> send;
    WPARAM message;
    DWORD vk, scan, flags;
  } cases[] = {
      {"the keyboard's A", [] { win::test::Key('A', true); }, WM_KEYDOWN, 'A', 0x1E, 0},
      {"SendInput's A", [] { keybd_event('A', 0, 0, 0); }, WM_KEYDOWN, 'A', 0x1E, LLKHF_INJECTED},
      {"a scan code alone", [] { keybd_event(0, 0x1E, KEYEVENTF_SCANCODE | KEYEVENTF_KEYUP, 0); }, WM_KEYUP,
       'A', 0x1E, LLKHF_INJECTED | LLKHF_UP},
      {"right Alt", [] { win::test::Key(VK_RMENU, true); }, WM_SYSKEYDOWN, VK_RMENU, 0x38,
       LLKHF_EXTENDED | LLKHF_ALTDOWN},
      {"a key with Alt held", [] { win::test::Key(VK_TAB, true); }, WM_SYSKEYDOWN, VK_TAB, 0x0F,
       LLKHF_ALTDOWN},
      {"Alt let go", [] { win::test::Key(VK_RMENU, false); }, WM_KEYUP, VK_RMENU, 0x38,
       LLKHF_EXTENDED | LLKHF_UP},
      {"the left Alt the system synthesises", [] { keybd_event(VK_LMENU, 56, KEYEVENTF_KEYUP, 0); }, WM_KEYUP,
       VK_LMENU, 56, LLKHF_INJECTED | LLKHF_UP},
  };
  for (const Case& c : cases) {
    TakeSeen();
    c.send();
    const auto seen = TakeSeen();
    ASSERT_EQ(1u, seen.size()) << c.what;
    EXPECT_EQ(c.message, seen[0].message) << c.what;
    EXPECT_EQ(c.vk, seen[0].vkOrX) << c.what;
    EXPECT_EQ(LONG(c.scan), seen[0].y) << c.what;
    EXPECT_EQ(c.flags, seen[0].flags) << c.what;
  }
  win::test::Key(VK_TAB, false);
  win::test::Key('A', false);
}

// A hook that does not answer within the setting lets the key through and stays installed.
TEST_F(HookTest, HookPastItsTimeOutLetsTheKeyThrough) {
  struct Case {
    const char* what;
    std::optional<std::pair<DWORD, std::u16string>> setting;  // type and text, or nothing
    uint64_t timeout;
  } cases[] = {
      {"no setting", std::nullopt, 5000},
      {"a number", std::make_pair(REG_DWORD, std::u16string()), 100},
      {"a text", std::make_pair(REG_SZ, std::u16string(u"250")), 250},
  };
  for (const Case& c : cases) {
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, L"Control Panel\\Desktop", 0, nullptr, 0,
                                             KEY_ALL_ACCESS, nullptr, &key, nullptr));
    RegDeleteValueW(key, L"LowLevelHooksTimeout");
    if (c.setting && c.setting->first == REG_DWORD) {
      const DWORD v = DWORD(c.timeout);
      RegSetValueExW(key, L"LowLevelHooksTimeout", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v),
                     sizeof(v));
    } else if (c.setting) {
      const std::string bytes = WideToUtf16LeBytes(Utf16ToWide(c.setting->second), true);
      RegSetValueExW(key, L"LowLevelHooksTimeout", 0, REG_SZ, reinterpret_cast<const BYTE*>(bytes.data()),
                     DWORD(bytes.size()));
    }
    RegCloseKey(key);

    win::test::FakeClock clock(1000);
    win::test::UseFakeClock(clock);
    std::mutex linesLock;
    std::vector<std::wstring> lines;
    std::condition_variable changed;
    win::test::SetDebugOutputSink([&](const std::wstring& line) {
      std::lock_guard<std::mutex> lock(linesLock);
      lines.push_back(line);
      changed.notify_all();
    });

    // The hook's thread blocks inside its hook until released.
    static HANDLE entered, release;
    entered = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::atomic<HHOOK> hook{nullptr};
    std::atomic<DWORD> hookThreadId{0};
    std::atomic<int> calls{0};
    static std::atomic<int>* callCount;
    callCount = &calls;
    std::thread hookThread([&] {
      MSG msg;
      PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);
      hookThreadId = GetCurrentThreadId();
      hook = SetWindowsHookExW(
          WH_KEYBOARD_LL,
          [](int, WPARAM, LPARAM) -> LRESULT {
            ++*callCount;
            SetEvent(entered);
            WaitForSingleObject(release, INFINITE);
            return 1;  // too late to swallow anything
          },
          nullptr, 0);
      SetEvent(entered);
      while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
      }
      UnhookWindowsHookEx(hook);
    });
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(entered, 10000));
    ResetEvent(entered);

    std::atomic<bool> done{false};
    std::thread typist([&] {
      win::test::Key('K', true);
      done = true;
    });
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(entered, 10000)) << c.what;
    clock.Advance(c.timeout - 1);
    EXPECT_FALSE(done.load()) << c.what;
    clock.Advance(1);
    {
      std::unique_lock<std::mutex> lock(linesLock);
      EXPECT_TRUE(changed.wait_for(lock, std::chrono::seconds(20), [&] { return !lines.empty(); })) << c.what;
    }
    typist.join();
    SetEvent(release);
    _log.Clear();
    Pump();
    EXPECT_EQ(1u, _log.Of(WM_KEYDOWN).size()) << c.what;  // the key went through
    {
      std::lock_guard<std::mutex> lock(linesLock);
      ASSERT_EQ(1u, lines.size()) << c.what;
      EXPECT_EQ(0u, lines[0].rfind(L"[input] hook ", 0)) << c.what;
      EXPECT_NE(std::wstring::npos, lines[0].find(L" timed out")) << c.what;
    }
    // Still installed: the next key reaches it again.
    win::test::Key('K', false);
    EXPECT_EQ(2, calls.load()) << c.what;

    PostThreadMessageW(hookThreadId, WM_QUIT, 0, 0);
    hookThread.join();
    win::test::SetDebugOutputSink(nullptr);
    win::test::UseRealClock();
    CloseHandle(entered);
    CloseHandle(release);
  }
}

}  // namespace
