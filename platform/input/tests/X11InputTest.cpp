// Low-level hooks over a real X display: xdotool plays the keyboard and mouse (through XTest,
// so its events are injected ones), x11_peer another program; the hooks run on their own
// threads as the system's do.
#include "platform/input/tests/X11InputFixture.h"

#include <optional>

#include "platform/input/Keys.h"

using namespace win;
using win::test::HookThread;
using win::test::MessageLog;

namespace {

using Clock = std::chrono::steady_clock;

// What the hooks saw, and what they are told to swallow.
struct Seen {
  WPARAM message;
  KBDLLHOOKSTRUCT key;
  MSLLHOOKSTRUCT mouse;
};
std::mutex gLock;
std::condition_variable gChanged;
std::vector<Seen> gSeen;
std::atomic<DWORD> gSwallowVk{0};
std::atomic<bool> gSwallowMoves{false};

LRESULT KeyHook(int code, WPARAM w, LPARAM l) {
  const auto* k = reinterpret_cast<const KBDLLHOOKSTRUCT*>(l);
  {
    std::lock_guard<std::mutex> lock(gLock);
    gSeen.push_back(Seen{w, *k, {}});
  }
  gChanged.notify_all();
  if (gSwallowVk && k->vkCode == gSwallowVk) return 1;
  return CallNextHookEx(nullptr, code, w, l);
}

LRESULT MouseHook(int code, WPARAM w, LPARAM l) {
  const auto* m = reinterpret_cast<const MSLLHOOKSTRUCT*>(l);
  {
    std::lock_guard<std::mutex> lock(gLock);
    gSeen.push_back(Seen{w, {}, *m});
  }
  gChanged.notify_all();
  if (w == WM_MOUSEMOVE && gSwallowMoves) return 1;
  return CallNextHookEx(nullptr, code, w, l);
}

// The first record (after `from`) that satisfies the test, waited for.
std::optional<Seen> WaitSeen(const std::function<bool(const Seen&)>& test, size_t from = 0,
                             std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
  std::unique_lock<std::mutex> lock(gLock);
  std::optional<Seen> found;
  gChanged.wait_for(lock, timeout, [&] {
    for (size_t i = from; i < gSeen.size(); ++i)
      if (test(gSeen[i])) {
        found = gSeen[i];
        return true;
      }
    return false;
  });
  return found;
}

size_t SeenCount() {
  std::lock_guard<std::mutex> lock(gLock);
  return gSeen.size();
}

bool WaitCapture(test::CaptureState state, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
  const auto deadline = Clock::now() + timeout;
  while (test::InputCapture() != state) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

class X11HookTest : public win::test::X11InputFixture {
 protected:
  void SetUp() override {
    X11InputFixture::SetUp();
    std::lock_guard<std::mutex> lock(gLock);
    gSeen.clear();
    gSwallowVk = 0;
    gSwallowMoves = false;
  }
};
class X11CaptureTest : public X11HookTest {};

TEST_F(X11HookTest, XdotoolKeysReachAKeyboardHookWithTheirWindowsCodes) {
  HookThread hooks(WH_KEYBOARD_LL, KeyHook);
  ASSERT_TRUE(hooks.Installed());
  struct Case {
    const char* what;
    std::vector<std::string> before, after;  // keys that set up and restore the state
    const char* key;
    DWORD vk, scan, flags;
  } cases[] = {
      {"a letter", {}, {}, "a", 0x41, 0x1E, LLKHF_INJECTED},
      {"an E0 key", {}, {}, "Up", VK_UP, 0x48, LLKHF_INJECTED | LLKHF_EXTENDED},
      {"a numpad key, Num Lock on", {"Num_Lock"}, {"Num_Lock"}, "KP_Home", VK_NUMPAD7, 0x47, LLKHF_INJECTED},
      {"a numpad key, Num Lock off", {}, {}, "KP_Home", VK_HOME, 0x47, LLKHF_INJECTED},
  };
  for (const Case& c : cases) {
    for (const auto& k : c.before) Xdotool({"key", k});
    const size_t from = SeenCount();
    Xdotool({"key", c.key});
    // The press of the key itself, whatever came before it.
    auto down =
        WaitSeen([&](const Seen& s) { return s.message == WM_KEYDOWN && s.key.scanCode == c.scan; }, from);
    ASSERT_TRUE(down) << c.what;
    EXPECT_EQ(c.vk, down->key.vkCode) << c.what;
    EXPECT_EQ(c.flags, down->key.flags) << c.what;
    auto up =
        WaitSeen([&](const Seen& s) { return s.message == WM_KEYUP && s.key.scanCode == c.scan; }, from);
    ASSERT_TRUE(up) << c.what;
    EXPECT_EQ(c.flags | LLKHF_UP, up->key.flags) << c.what;
    for (const auto& k : c.after) Xdotool({"key", k});
  }
}

TEST_F(X11HookTest, SendInputGoesThroughTheServerAndComesBackInjected) {
  HookThread keys(WH_KEYBOARD_LL, KeyHook);
  HookThread mouse(WH_MOUSE_LL, MouseHook);
  INPUT in[4] = {};
  in[0].type = in[1].type = INPUT_KEYBOARD;
  in[0].ki.wVk = in[1].ki.wVk = 'B';
  in[1].ki.dwFlags = KEYEVENTF_KEYUP;
  in[2].type = in[3].type = INPUT_MOUSE;
  in[2].mi.dwFlags = MOUSEEVENTF_RIGHTDOWN;
  in[3].mi.dwFlags = MOUSEEVENTF_RIGHTUP;
  ASSERT_EQ(4u, SendInput(4, in, sizeof(INPUT)));
  auto b = WaitSeen([](const Seen& s) { return s.message == WM_KEYDOWN && s.key.vkCode == 'B'; });
  ASSERT_TRUE(b);
  EXPECT_EQ(0x30u, b->key.scanCode);
  EXPECT_EQ(LLKHF_INJECTED, b->key.flags);
  auto right = WaitSeen([](const Seen& s) { return s.message == WM_RBUTTONUP; });
  ASSERT_TRUE(right);
  EXPECT_EQ(LLMHF_INJECTED, right->mouse.flags);
  // The position a button reports is the pointer's.
  POINT at{};
  GetCursorPos(&at);
  EXPECT_EQ(at.x, right->mouse.pt.x);
  EXPECT_EQ(at.y, right->mouse.pt.y);
}

TEST_F(X11HookTest, OurWindowGetsExactlyTheKeysNoHookSwallowed) {
  MessageLog log;
  HWND w = log.Create(L"keys", WS_POPUP | WS_VISIBLE, RECT{100, 100, 400, 300});
  log.Only({WM_KEYDOWN, WM_KEYUP});
  ASSERT_TRUE(SetForegroundWindow(w));
  PumpUntil([] { return false; }, std::chrono::milliseconds(100));
  // On this very thread, which also waits for the verdicts.
  HHOOK hook = SetWindowsHookExW(WH_KEYBOARD_LL, KeyHook, nullptr, 0);
  ASSERT_NE(nullptr, hook);
  gSwallowVk = 'X';
  Xdotool({"key", "x", "y", "x", "z"});
  ASSERT_TRUE(PumpUntil([&] { return log.Of(WM_KEYUP).size() >= 2; }));
  std::vector<WPARAM> downs, ups;
  for (const auto& e : log.Of(WM_KEYDOWN)) downs.push_back(e.wParam);
  for (const auto& e : log.Of(WM_KEYUP)) ups.push_back(e.wParam);
  EXPECT_EQ((std::vector<WPARAM>{'Y', 'Z'}), downs);
  EXPECT_EQ((std::vector<WPARAM>{'Y', 'Z'}), ups);
  // Without hooks, keys go straight through again.
  UnhookWindowsHookEx(hook);
  log.Clear();
  Xdotool({"key", "x"});
  ASSERT_TRUE(PumpUntil([&] { return !log.Of(WM_KEYUP).empty(); }));
  EXPECT_EQ(WPARAM('X'), log.Of(WM_KEYDOWN).at(0).wParam);
  DestroyWindow(w);
}

TEST_F(X11HookTest, OurWindowGetsItsKeyWhenTheHookDoesNotAnswerInTime) {
  SetHookTimeout(300);
  MessageLog log;
  HWND w = log.Create(L"keys", WS_POPUP | WS_VISIBLE, RECT{100, 100, 400, 300});
  log.Only({WM_KEYDOWN});
  ASSERT_TRUE(SetForegroundWindow(w));
  PumpUntil([] { return false; }, std::chrono::milliseconds(100));
  gSwallowVk = 'X';  // what it would do, had it answered
  HookThread keys(WH_KEYBOARD_LL, KeyHook);
  keys.Stall();
  Xdotool({"key", "x"});
  ASSERT_TRUE(PumpUntil([&] { return !log.Of(WM_KEYDOWN).empty(); })) << "the key waited for the hung hook";
  EXPECT_EQ(WPARAM('X'), log.Of(WM_KEYDOWN).at(0).wParam);
  EXPECT_EQ(0u, SeenCount()) << "the hook thread did not run while stalled";
  keys.Resume();
  DestroyWindow(w);
}

TEST_F(X11CaptureTest, FullCaptureHoldsThePointerAndKeepsKeysFromOtherPrograms) {
  HookThread mouse(WH_MOUSE_LL, MouseHook);
  ASSERT_TRUE(mouse.Installed());
  auto keylog = Peer({"keylog"});
  Xdotool({"mousemove", "0", "500"});
  ASSERT_TRUE(PumpUntil([] {
    POINT p{};
    GetCursorPos(&p);
    return p.x == 0 && p.y == 500;
  }));

  gSwallowMoves = true;
  size_t from = SeenCount();
  Xdotool({"mousemove_relative", "--", "-100", "0"});
  auto pushed = WaitSeen([](const Seen& s) { return s.message == WM_MOUSEMOVE; }, from);
  ASSERT_TRUE(pushed);
  EXPECT_EQ(-100, pushed->mouse.pt.x) << "beyond the screen's edge";
  EXPECT_EQ(500, pushed->mouse.pt.y);
  EXPECT_EQ(LLMHF_INJECTED, pushed->mouse.flags);
  ASSERT_TRUE(WaitCapture(test::CaptureState::FullCapture));

  // Held: moves are measured from where the pointer stays, and no program gets keys.
  from = SeenCount();
  Xdotool({"mousemove_relative", "--", "40", "-30"});
  auto held = WaitSeen([](const Seen& s) { return s.message == WM_MOUSEMOVE; }, from);
  ASSERT_TRUE(held);
  EXPECT_EQ(40, held->mouse.pt.x);
  EXPECT_EQ(470, held->mouse.pt.y);
  POINT at{};
  GetCursorPos(&at);
  EXPECT_EQ(0, at.x);
  EXPECT_EQ(500, at.y);
  Xdotool({"key", "x"});

  // A passed move gives everything back.
  gSwallowMoves = false;
  Xdotool({"mousemove_relative", "--", "5", "0"});
  ASSERT_TRUE(WaitCapture(test::CaptureState::Observe));
  Xdotool({"key", "y"});
  std::string line;
  ASSERT_TRUE(keylog->WaitForLine([](const std::string& l) { return l.rfind("key ", 0) == 0; }, line));
  EXPECT_EQ("key y", line) << "the key typed while captured reached the other program";
}

TEST_F(X11CaptureTest, FocusGrabKeepsSuperFromAProgramThatGrabsIt) {
  auto super = Peer({"supergrab"});
  MessageLog log;
  HWND w = log.Create(L"phone screen", WS_POPUP | WS_VISIBLE, RECT{200, 200, 500, 500});
  ASSERT_TRUE(SetForegroundWindow(w));
  PumpUntil([] { return false; }, std::chrono::milliseconds(100));
  gSwallowVk = VK_LWIN;
  auto hooks = std::make_unique<HookThread>(WH_KEYBOARD_LL, KeyHook);
  // The first swallow may still reach the other program; it makes us take the keyboard.
  Xdotool({"key", "shift+super"});
  ASSERT_TRUE(WaitCapture(test::CaptureState::FocusGrab));
  // With Control held, to tell this one apart from the others.
  const size_t from = SeenCount();
  Xdotool({"key", "ctrl+super"});
  ASSERT_TRUE(WaitSeen([](const Seen& s) { return s.message == WM_KEYUP && s.key.vkCode == VK_LWIN; }, from));
  // The hook goes: the keyboard is free again, and the next Super reaches the program.
  hooks.reset();
  ASSERT_TRUE(WaitCapture(test::CaptureState::Observe));
  Xdotool({"key", "super"});
  std::string line;
  bool last = false;
  while (!last && super->ReadLine(line, std::chrono::seconds(10))) {
    EXPECT_NE("grabbed Super_L 4", line) << "Ctrl+Super reached the program while we held the keyboard";
    last = line == "grabbed Super_L 0";
  }
  EXPECT_TRUE(last) << "the Super typed after the hook went did not arrive";
  DestroyWindow(w);
}

TEST_F(X11CaptureTest, APassedShortcutIsReplayedToTheProgramThatGrabsItAndItsEchoReachesNoHook) {
  auto switcher = Peer({"tabgrab"});
  MessageLog log;
  HWND w = log.Create(L"phone screen", WS_POPUP | WS_VISIBLE, RECT{200, 200, 500, 500});
  log.Only({WM_KEYDOWN, WM_SYSKEYDOWN, WM_KEYUP, WM_SYSKEYUP});
  ASSERT_TRUE(SetForegroundWindow(w));
  PumpUntil([] { return false; }, std::chrono::milliseconds(100));
  gSwallowVk = VK_LWIN;
  HookThread hooks(WH_KEYBOARD_LL, KeyHook);
  Xdotool({"key", "super"});
  ASSERT_TRUE(WaitCapture(test::CaptureState::FocusGrab));

  // Alt+Tab while we hold the keyboard: the hook passes it, so the switcher must get it, once
  // Tab is up again (the server takes no second press of a key that is down).
  const size_t from = SeenCount();
  Xdotool({"keydown", "alt"});
  Xdotool({"keydown", "Tab"});
  ASSERT_TRUE(WaitSeen([](const Seen& s) { return s.key.vkCode == VK_TAB; }, from));
  Xdotool({"keyup", "Tab"});
  std::string line;
  ASSERT_TRUE(switcher->WaitForLine([](const std::string& l) { return l.rfind("grabbed ", 0) == 0; }, line));
  EXPECT_EQ("grabbed Tab 8", line);
  Xdotool({"keyup", "alt"});
  ASSERT_TRUE(WaitSeen([](const Seen& s) { return s.key.vkCode == VK_LMENU && (s.key.flags & LLKHF_UP); },
                       from));
  size_t downs = 0, ups = 0;
  {
    std::lock_guard<std::mutex> lock(gLock);
    for (size_t i = from; i < gSeen.size(); ++i)
      if (gSeen[i].key.vkCode == VK_TAB) ++((gSeen[i].key.flags & LLKHF_UP) ? ups : downs);
  }
  EXPECT_EQ(1u, downs) << "the replay came back to the hook";
  EXPECT_EQ(1u, ups);
  EXPECT_EQ(test::CaptureState::FocusGrab, test::InputCapture()) << "the keyboard is ours again";

  // Our window had Alt, but not the Tab that went to the switcher.
  ASSERT_TRUE(PumpUntil([&] {
    for (UINT m : {WM_KEYUP, WM_SYSKEYUP})
      for (const auto& e : log.Of(m))
        if (e.wParam == VK_MENU) return true;
    return false;
  }));
  for (UINT m : {WM_KEYDOWN, WM_SYSKEYDOWN})
    for (const auto& e : log.Of(m)) EXPECT_NE(WPARAM(VK_TAB), e.wParam);
  DestroyWindow(w);
}

TEST_F(X11CaptureTest, AStalledHookThreadLosesTheGrabsAtTheWatchdogsTime) {
  SetHookTimeout(5000);
  test::SetInputWatchdog(std::chrono::milliseconds(400));
  HookThread mouse(WH_MOUSE_LL, MouseHook);
  gSwallowMoves = true;
  Xdotool({"mousemove_relative", "--", "5", "0"});
  ASSERT_TRUE(WaitCapture(test::CaptureState::FullCapture));

  mouse.Stall();
  const auto start = Clock::now();
  Xdotool({"mousemove_relative", "--", "5", "0"});
  ASSERT_TRUE(WaitCapture(test::CaptureState::Observe));
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
  EXPECT_GE(took.count(), 350);
  EXPECT_LT(took.count(), 4000) << "released by the hook's time-out, not the watchdog";
  // Really let go: another program can take the pointer now.
  EXPECT_EQ(GrabSuccess, XGrabPointer(_x, DefaultRootWindow(_x), False, ButtonPressMask, GrabModeAsync,
                                      GrabModeAsync, None, None, CurrentTime));
  XUngrabPointer(_x, CurrentTime);
  XSync(_x, False);
  mouse.Resume();
  test::SetInputWatchdog(std::chrono::milliseconds(2000));
}

}  // namespace
