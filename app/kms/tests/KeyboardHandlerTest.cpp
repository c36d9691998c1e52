// The keyboard hook on the headless input road: keys injected as the hardware's go through
// the real low-level hook on the handler's own thread; the test sees what reached the phone
// (a recording link), what the manager heard and whether Windows got the key.
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "app/kms/KeyboardHandler.h"
#include "app/kms/IKmsRequestHosts.h"
#include "app/kms/PhoneInfo.h"
#include "corvex/SHotKeyManager.h"
#include "platform/input/Inject.h"
#include "platform/input/Keys.h"
#include "platform/win/WinTest.h"

using namespace win;

namespace {

struct SentKey {
  int action;
  unsigned code;
  bool operator==(const SentKey&) const = default;
};

class KeyLink : public IKmsInputLink {
 public:
  int sendKeyboardEvent(int, int action, int, char* keyBytes) override {
    const auto* b = reinterpret_cast<const unsigned char*>(keyBytes);
    std::lock_guard<std::mutex> lock(_lock);
    _keys.push_back({action, unsigned(b[0] | b[1] << 8 | b[2] << 16 | unsigned(b[3]) << 24)});
    return result;
  }
  int sendMouseEvent(int, int, int, int) override { return 0; }
  int changeWorkingDevice(bool) override { return 0; }
  std::vector<SentKey> Take() {
    std::lock_guard<std::mutex> lock(_lock);
    return std::exchange(_keys, {});
  }
  int result = 0;

 private:
  std::mutex _lock;
  std::vector<SentKey> _keys;
};

class Manager : public IInputObserver, public IKMSCallbackInterface {
 public:
  void OnMessage(CString text) override {
    std::lock_guard<std::mutex> lock(_lock);
    messages.push_back(text);
  }
  void OnActivePhone() override {}
  void OnActivePC() override {}
  void OnDragToPc() override {}
  void OnMouseDownInPc(bool) override {}
  void OnError(int code) override {
    std::lock_guard<std::mutex> lock(_lock);
    errors.push_back(code);
  }
  void OnDropManyFile() override {}
  void OnLongFileName() override {}
  void ChangeSwitchSideType(int) override {}
  void ClipboardFileCopyUploadEvent_PasteEvent() override { ++pastes; }
  void SetToggleKMS() override { ++toggleKms; }
  void SetTogglePSS() override { ++togglePss; }

  std::mutex _lock;
  std::vector<CString> messages;
  std::vector<int> errors;
  std::atomic<int> pastes{0}, toggleKms{0}, togglePss{0};
};

// A key as the keyboard makes it; answers whether a hook swallowed it.
bool Key(UINT vk, bool down, bool extended = false) {
  const auto row = input::KeyByVk(vk, extended);
  EXPECT_TRUE(row) << vk;
  core::KeyInput event;
  event.vk = row->vk;
  event.scan = row->scan;
  event.extended = row->extended;
  event.up = !down;
  return input::InjectKey(event, false);
}
bool RawKey(UINT vk, UINT scan, bool down) {
  core::KeyInput event;
  event.vk = vk;
  event.scan = scan;
  event.up = !down;
  return input::InjectKey(event, false);
}

template <typename F>
bool WaitFor(F condition) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::yield();
  }
  return true;
}

class KeyboardHandlerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::ResetInput();
    _hotKeys.SetKeyboardHotkey(SHotKeyManager::KEYBOARD_F1, SHotKeyManager::HotKeyEvent(1000));
    _hotKeys.SetKeyboardHotkey(SHotKeyManager::KeyboardAction(0x3C), SHotKeyManager::HotKeyEvent(1001));
    _hotKeys.SetKeyboardHotkey(SHotKeyManager::KeyboardAction(0x3D), SHotKeyManager::HOTKEY_BACK);
    _phone.SetPhoneSize(PhoneInfo::kDefaultWidth, PhoneInfo::kDefaultHeight);
    _handler = KeyboardHandler::GetInstance();
    ASSERT_NE(nullptr, _handler);
    _handler->SetLink(&_link);
    _handler->SetPhoneInfo(&_phone);
    _handler->SetCallback(&_manager);
    _handler->SetObserver(&_manager);
    _handler->SetHotKeyManager(&_hotKeys);
    EXPECT_EQ(2, _handler->GetStatus());
    _handler->RunHook();
    ASSERT_TRUE(WaitFor([&] { return _handler->GetStatus() == 0; }));
  }
  void TearDown() override {
    if (_handler) _handler->Release();
    IsKMSFileTransferHooking = 0;
    test::ResetInput();
  }
  void Press(UINT vk, bool expectSwallowed, bool extended = false) {
    EXPECT_EQ(expectSwallowed, Key(vk, true, extended)) << vk;
    EXPECT_EQ(expectSwallowed, Key(vk, false, extended)) << vk;
  }

  KeyLink _link;
  Manager _manager;
  SHotKeyManager _hotKeys;
  PhoneInfo _phone;
  KeyboardHandler* _handler = nullptr;
};

TEST_F(KeyboardHandlerTest, PhoneNotActiveEveryKeyPassesButTheToggleHotKeys) {
  Press('A', false);
  Press(VK_LEFT, false, true);
  Press(VK_F3, false);  // a phone key event, only for the phone
  EXPECT_TRUE(_link.Take().empty());
  // The key-down of a toggle reaches Windows, its key-up is the command.
  EXPECT_FALSE(Key(VK_F1, true));
  EXPECT_TRUE(Key(VK_F1, false));
  EXPECT_FALSE(Key(VK_F2, true));
  EXPECT_TRUE(Key(VK_F2, false));
  EXPECT_EQ(1, _manager.toggleKms.load());
  EXPECT_EQ(1, _manager.togglePss.load());
  EXPECT_TRUE(_link.Take().empty());
}

TEST_F(KeyboardHandlerTest, PhoneActiveKeysGoToThePhoneAndOnlyTheLockKeysReachWindows) {
  _phone._isActived = true;
  struct Case {
    UINT vk;
    bool extended;
    unsigned code;   // what the phone gets
    bool toWindows;  // whether Windows sees it as well
  } cases[] = {
      {'A', false, 30, false},          // its scan code
      {VK_LEFT, true, 105, false},      // remapped
      {VK_NUMPAD7, false, 8, false},    // keypad 7 with Num Lock on
      {VK_HOME, true, 71, false},       // an extended key the phone knows, by its scan code
      {VK_RMENU, true, 100, false},     // the right Alt (AltGr)
      {VK_F3, false, 158, false},       // the configured phone key event
      {VK_CAPITAL, false, 58, true},
      {VK_NUMLOCK, false, 69, true},
      {VK_SCROLL, false, 70, true},
  };
  for (const Case& c : cases) {
    Press(c.vk, !c.toWindows, c.extended);
    EXPECT_EQ((std::vector<SentKey>{{0, c.code}, {1, c.code}}), _link.Take()) << c.vk;
  }
  // Keys the phone has no use for are neither sent nor passed.
  Press(VK_LWIN, true, true);
  Press(VK_INSERT, true, true);
  EXPECT_TRUE(RawKey(VK_LCONTROL, KeyboardHandler::kAltGrCtrlScanCode, true));
  EXPECT_TRUE(_link.Take().empty());
  std::lock_guard<std::mutex> lock(_manager._lock);
  EXPECT_TRUE(_manager.errors.empty());
}

TEST_F(KeyboardHandlerTest, AFailedSendIsReportedAndTheKeyStillSwallowed) {
  _phone._isActived = true;
  _link.result = -999;
  Press('B', true);
  EXPECT_EQ(2u, _link.Take().size());
  std::lock_guard<std::mutex> lock(_manager._lock);
  EXPECT_EQ((std::vector<int>{-999, -999}), _manager.errors);
}

TEST_F(KeyboardHandlerTest, PausedKeysPassUntouchedAndHotKeysStillWork) {
  _phone._isActived = true;
  _handler->Pause();
  EXPECT_EQ(1, _handler->GetStatus());
  Press('A', false);
  EXPECT_FALSE(Key(VK_F1, true));
  EXPECT_TRUE(Key(VK_F1, false));
  EXPECT_TRUE(_link.Take().empty());
  EXPECT_EQ(1, _manager.toggleKms.load());
  _handler->Resume();
  Press('A', true);
  EXPECT_EQ(2u, _link.Take().size());
}

TEST_F(KeyboardHandlerTest, CtrlVCompletesAWaitingFileCopyAndStillReachesWindows) {
  // Without a waiting copy and with the phone away, Ctrl+V is not watched.
  EXPECT_FALSE(Key(VK_LCONTROL, true));
  Press('V', false);
  EXPECT_FALSE(Key(VK_LCONTROL, false));
  EXPECT_EQ(0, _manager.pastes.load());

  IsKMSFileTransferHooking = 1;
  EXPECT_FALSE(Key(VK_LCONTROL, true));
  Press('V', false);
  EXPECT_FALSE(Key(VK_LCONTROL, false));
  EXPECT_EQ(1, _manager.pastes.load());
  // Ctrl+Shift+V and a V alone are not the paste.
  EXPECT_FALSE(Key(VK_LCONTROL, true));
  EXPECT_FALSE(Key(VK_LSHIFT, true));
  Press('V', false);
  EXPECT_FALSE(Key(VK_LSHIFT, false));
  EXPECT_FALSE(Key(VK_LCONTROL, false));
  Press('V', false);
  EXPECT_EQ(1, _manager.pastes.load());
  EXPECT_TRUE(_link.Take().empty());
}

TEST_F(KeyboardHandlerTest, RunHookTwiceLeavesOneHookAndUnHookRemovesIt) {
  _handler->UnHook();
  ASSERT_TRUE(WaitFor([&] { return _handler->GetStatus() == 2; }));
  _handler->RunHook();
  _handler->RunHook();
  ASSERT_TRUE(WaitFor([&] { return _handler->GetStatus() == 0; }));
  _phone._isActived = true;
  for (int i = 0; i < 2; ++i) {
    Press('A', true);
    EXPECT_EQ(2u, _link.Take().size()) << i;  // one hook: each key sent once
  }
  _handler->UnHook();
  ASSERT_TRUE(WaitFor([&] { return _handler->GetStatus() == 2; }));
  Press('A', false);
  EXPECT_TRUE(_link.Take().empty());
}

TEST_F(KeyboardHandlerTest, GetInstanceGivesTheOneHandlerAndReleaseMakesWayForANewOne) {
  EXPECT_EQ(_handler, KeyboardHandler::GetInstance());
  _handler->Release();
  _handler = nullptr;
  _phone._isActived = true;
  Press('A', false);  // the released handler's hook is gone
  EXPECT_TRUE(_link.Take().empty());
  KeyboardHandler* next = KeyboardHandler::GetInstance();
  ASSERT_NE(nullptr, next);
  EXPECT_EQ(2, next->GetStatus());
  next->Release();
}

}  // namespace
