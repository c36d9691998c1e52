// The keyboard: key messages and their lParam bits, system keys, TranslateMessage's
// characters, Alt+F4, and the two views of the keys' state.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "platform/input/InputTest.h"
#include "platform/win/Input.h"
#include "platform/win/Queue.h"
#include "platform/win/WinTest.h"
#include "platform/win/Window.h"

using namespace win;
using win::test::MessageLog;

namespace {

class KeyInputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    win::test::ResetInput();
    _window = _log.Create(L"", WS_POPUP | WS_VISIBLE);
    Drain();
    _log.Clear();
  }
  void TearDown() override {
    DestroyWindow(_window);
    win::test::ResetInput();
  }
  // Retrieves every queued message, translating key downs as a message loop does.
  std::vector<MSG> Drain() {
    std::vector<MSG> got;
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      got.push_back(msg);
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    return got;
  }
  MessageLog _log;
  HWND _window = nullptr;
};

TEST_F(KeyInputTest, KeyMessagesCarryTheScanCodeAndTheirKind) {
  struct Case {
    UINT vk;
    bool alt;
    UINT message;
    WPARAM wParam;
    DWORD scan;
    bool extended;
  } cases[] = {
      {VK_F10, false, WM_SYSKEYDOWN, VK_F10, 0x44, false},
      {'A', false, WM_KEYDOWN, 'A', 0x1E, false},
      {'A', true, WM_SYSKEYDOWN, 'A', 0x1E, false},
      {VK_F11, false, WM_KEYDOWN, VK_F11, 0x57, false},
      {VK_RCONTROL, false, WM_KEYDOWN, VK_CONTROL, 0x1D, true},
      {VK_DELETE, false, WM_KEYDOWN, VK_DELETE, 0x53, true},
      {VK_NUMPAD7, false, WM_KEYDOWN, VK_NUMPAD7, 0x47, false},
      {VK_LWIN, false, WM_KEYDOWN, VK_LWIN, 0x5B, true},
  };
  for (const Case& c : cases) {
    if (c.alt) win::test::Key(VK_MENU, true);
    Drain();
    win::test::Key(c.vk, true);
    win::test::Key(c.vk, true);  // held: the repeat has its previous state set
    win::test::Key(c.vk, false);
    if (c.alt) win::test::Key(VK_MENU, false);
    std::vector<MSG> keys;
    for (const MSG& m : Drain())
      if (m.wParam == c.wParam && m.message >= WM_KEYFIRST && m.message <= WM_SYSKEYUP &&
          m.message != WM_CHAR && m.message != WM_SYSCHAR)
        keys.push_back(m);
    ASSERT_EQ(3u, keys.size()) << c.vk;
    EXPECT_EQ(c.message, keys[0].message) << c.vk;
    EXPECT_EQ(c.message + 1, keys[2].message) << c.vk;  // the matching up
    const DWORD down = DWORD(keys[0].lParam), repeat = DWORD(keys[1].lParam), up = DWORD(keys[2].lParam);
    EXPECT_EQ(c.scan, (down >> 16) & 0xFF) << c.vk;
    EXPECT_EQ(c.extended, bool(down & (1u << 24))) << c.vk;
    EXPECT_EQ(c.alt, bool(down & (1u << 29))) << c.vk;
    EXPECT_EQ(1u, down & 0xFFFF) << c.vk;
    EXPECT_FALSE(down & (1u << 30)) << c.vk;
    EXPECT_TRUE(repeat & (1u << 30)) << c.vk;
    EXPECT_TRUE(up & (1u << 31)) << c.vk;
    EXPECT_TRUE(up & (1u << 30)) << c.vk;
  }
}

TEST_F(KeyInputTest, TranslateMessageTypesTheKeysText) {
  struct Case {
    std::vector<UINT> held;
    UINT vk;
    UINT message;  // 0: no character
    char16_t ch;
  } cases[] = {
      {{}, 'A', WM_CHAR, u'a'},
      {{VK_SHIFT}, 'A', WM_CHAR, u'A'},
      {{VK_CONTROL}, 'V', WM_CHAR, 0x16},
      {{VK_MENU}, 'X', WM_SYSCHAR, u'x'},
      {{}, VK_F10, 0, 0},
      {{VK_SHIFT}, '1', WM_CHAR, u'!'},
      {{}, VK_RETURN, WM_CHAR, u'\r'},
      {{}, VK_NUMPAD4, WM_CHAR, u'4'},
  };
  for (const Case& c : cases) {
    for (UINT k : c.held) win::test::Key(k, true);
    Drain();
    _log.Clear();
    win::test::Key(c.vk, true);
    Drain();
    std::vector<MessageLog::Entry> chars;
    for (const auto& e : _log.Entries())
      if (e.msg == WM_CHAR || e.msg == WM_SYSCHAR) chars.push_back(e);
    if (c.message) {
      ASSERT_EQ(1u, chars.size()) << c.vk;
      EXPECT_EQ(c.message, chars[0].msg) << c.vk;
      EXPECT_EQ(WPARAM(c.ch), chars[0].wParam) << c.vk;
    } else {
      EXPECT_TRUE(chars.empty()) << c.vk;
    }
    win::test::Key(c.vk, false);
    for (UINT k : c.held) win::test::Key(k, false);
    Drain();
  }
}

TEST_F(KeyInputTest, AltF4ClosesTheWindow) {
  win::test::Key(VK_MENU, true);
  win::test::Key(VK_F4, true);
  Drain();
  EXPECT_FALSE(IsWindow(_window));
  ASSERT_EQ(1u, _log.Of(WM_SYSCOMMAND).size());
  EXPECT_EQ(SC_CLOSE, _log.Of(WM_SYSCOMMAND)[0].wParam);
  win::test::Key(VK_F4, false);
  win::test::Key(VK_MENU, false);
}

TEST_F(KeyInputTest, ThreadStateFollowsRetrievalAsyncStateFollowsTheKeys) {
  win::test::Key(VK_SHIFT, true);
  EXPECT_LT(GetAsyncKeyState(VK_SHIFT), 0);
  EXPECT_LT(GetAsyncKeyState(VK_LSHIFT), 0);
  EXPECT_GE(GetKeyState(VK_SHIFT), 0);  // not retrieved yet
  Drain();
  EXPECT_LT(GetKeyState(VK_SHIFT), 0);
  EXPECT_LT(GetKeyState(VK_LSHIFT), 0);
  EXPECT_GE(GetKeyState(VK_RSHIFT), 0);
  win::test::Key(VK_SHIFT, false);
  Drain();
  EXPECT_GE(GetKeyState(VK_SHIFT), 0);
  // Each press of a lock key toggles its low bit.
  win::test::KeyPress(VK_CAPITAL);
  Drain();
  EXPECT_EQ(1, GetKeyState(VK_CAPITAL) & 1);
  win::test::KeyPress(VK_CAPITAL);
  Drain();
  EXPECT_EQ(0, GetKeyState(VK_CAPITAL) & 1);
}

}  // namespace
