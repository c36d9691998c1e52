// The mouse hook on the headless input road: mouse events injected as the hardware's go
// through the real low-level hook on the handler's thread, over monitors laid out for the
// test; a recording link shows what reached the phone, a recording manager what it heard, and
// the injection's answer whether Windows got the event.
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "app/kms/Monitor.h"
#include "app/kms/MouseHandler.h"
#include "app/kms/PhoneInfo.h"
#include "corvex/SHotKeyManager.h"
#include "platform/input/Inject.h"
#include "platform/sync/Clock.h"
#include "platform/text/DebugOutput.h"
#include "platform/win/Input.h"
#include "platform/win/WinTest.h"

using namespace win;

namespace {

struct Sent {
  enum Kind { Mouse, Key, Switch } kind;
  int a;  // mouse type, key action, or the switch (1 phone, 0 PC)
  int x;  // mouse x or key code
  int y;
  bool operator==(const Sent&) const = default;
};

class Link : public IKmsInputLink {
 public:
  int sendKeyboardEvent(int, int action, int, char* keyBytes) override {
    const auto* b = reinterpret_cast<const unsigned char*>(keyBytes);
    Add({Sent::Key, action, int(b[0] | b[1] << 8 | b[2] << 16 | unsigned(b[3]) << 24), 0});
    return 0;
  }
  int sendMouseEvent(int, int type, int x, int y) override {
    Add({Sent::Mouse, type, x, y});
    return type == MouseHandler::kMove ? moveResult.load() : 0;
  }
  int changeWorkingDevice(bool working) override {
    Add({Sent::Switch, working ? 1 : 0, 0, 0});
    return working ? switchResult.load() : 0;
  }
  std::vector<Sent> Take() {
    std::lock_guard<std::mutex> lock(_lock);
    return std::exchange(_sent, {});
  }
  // Moves leave on the move thread: the last one, once there.
  bool WaitForMove(int x, int y) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (;;) {
      {
        std::lock_guard<std::mutex> lock(_lock);
        for (const Sent& s : _sent)
          if (s == Sent{Sent::Mouse, MouseHandler::kMove, x, y}) return true;
      }
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::yield();
    }
  }
  std::atomic<int> switchResult{0};
  std::atomic<int> moveResult{0};

 private:
  void Add(const Sent& s) {
    std::lock_guard<std::mutex> lock(_lock);
    _sent.push_back(s);
  }
  std::mutex _lock;
  std::vector<Sent> _sent;
};

// The manager's part: the side the edge test finds goes into the phone record, as the manager
// does.
class Manager : public IInputObserver, public IKMSCallbackInterface {
 public:
  explicit Manager(PhoneInfo& phone) : _phone(phone) {}
  void OnMessage(CString) override {}
  void OnActivePhone() override { ++activePhone; }
  void OnActivePC() override { ++activePc; }
  void OnDragToPc() override { ++dragToPc; }
  void OnMouseDownInPc(bool) override {}
  void OnError(int code) override {
    std::lock_guard<std::mutex> lock(_lock);
    errors.push_back(code);
  }
  void OnDropManyFile() override {}
  void OnLongFileName() override {}
  void ChangeSwitchSideType(int side) override { _phone._side = SwitchSideType(side); }
  void ClipboardFileCopyUploadEvent_PasteEvent() override {}
  void SetToggleKMS() override {}
  void SetTogglePSS() override {}
  std::vector<int> Errors() {
    std::lock_guard<std::mutex> lock(_lock);
    return errors;
  }

  std::atomic<int> activePhone{0}, activePc{0}, dragToPc{0};

 private:
  PhoneInfo& _phone;
  std::mutex _lock;
  std::vector<int> errors;
};

bool Mouse(UINT message, POINT at, DWORD data = 0) {
  return input::InjectMouse(core::MouseInput{message, at, data, 0, 0}, false);
}
bool MoveTo(int x, int y) { return Mouse(WM_MOUSEMOVE, POINT{x, y}); }
POINT Cursor() {
  POINT at{};
  GetCursorPos(&at);
  return at;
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

class MouseHandlerTest : public ::testing::Test {
 protected:
  void SetUp() override { Start("0,0,1920,1080"); }
  void Start(const char* layout, std::shared_ptr<win::Clock> clock = nullptr) {
    ASSERT_TRUE(test::SetMonitors(layout));
    test::ResetInput();
    Monitor::GetInstance()->Refresh();
    _phone.SetPhoneSize(PhoneInfo::kDefaultWidth, PhoneInfo::kDefaultHeight);
    _phone._margin = PhoneInfo::kDefaultMargin;
    _handler = MouseHandler::GetInstance(std::move(clock));
    ASSERT_NE(nullptr, _handler);
    _handler->SetLink(&_link);
    _handler->SetPhoneInfo(&_phone);
    _handler->SetCallback(&_manager);
    _handler->SetObserver(&_manager);
    _handler->SetHotKeyManager(&_hotKeys);
    _handler->SetKmsEnabled(true);
    _handler->SetMoveInterval(1);
    _handler->SetMouseSpeed(1.0);
    _handler->StartMouseMoveThread();
    EXPECT_EQ(2, _handler->GetStatus());
    _handler->RunHook();
    ASSERT_TRUE(WaitFor([&] { return _handler->GetStatus() == 0; }));
  }
  void TearDown() override {
    if (_handler) _handler->Release();
    test::ResetInput();
  }
  // Into the phone on the right of the one monitor, from (1900, 540).
  void EnterOnTheRight() {
    EXPECT_FALSE(MoveTo(1900, 540));
    EXPECT_TRUE(MoveTo(1920, 540));
    ASSERT_TRUE(_phone.IsActived());
    _link.Take();
  }

  PhoneInfo _phone;
  Link _link;
  Manager _manager{_phone};
  SHotKeyManager _hotKeys;
  MouseHandler* _handler = nullptr;
};

TEST_F(MouseHandlerTest, PushingOffTheLeftOrRightEdgeSwitchesAndTheEntryPointFacesThePc) {
  struct Case {
    POINT from, push;
    bool switches;
    int side;
    POINT entry;
  } cases[] = {
      {{1900, 540}, {1920, 540}, true, 3, {-20000, -19360}},
      {{20, 540}, {-1, 540}, true, 1, {-19281, -19360}},
      {{1900, 30}, {1920, 30}, false, 0, {}},      // within the margin at the top of the edge
      {{1900, 1060}, {1920, 1060}, false, 0, {}},  // and at its bottom
      {{960, 1070}, {960, 1080}, false, 0, {}},    // nothing below, and the bottom never switches
      {{960, 10}, {960, -1}, false, 0, {}},        // nor the top
  };
  for (const Case& c : cases) {
    _phone._side = SwitchSideType(0);
    EXPECT_FALSE(MoveTo(c.from.x, c.from.y));
    _link.Take();
    EXPECT_EQ(c.switches, MoveTo(c.push.x, c.push.y)) << c.push.x << "," << c.push.y;
    EXPECT_EQ(c.switches, _phone.IsActived());
    if (c.switches) {
      EXPECT_EQ(c.side, int(_phone._side.load()));
      const POINT cursor = _phone._cursor.load();
      EXPECT_EQ(c.entry.x, cursor.x);
      EXPECT_EQ(c.entry.y, cursor.y);
      EXPECT_EQ((std::vector<Sent>{{Sent::Switch, 1, 0, 0}}), _link.Take());
      EXPECT_EQ(c.from.x, Cursor().x);  // the PC cursor stays where it crossed
      _handler->SetInactive();
    }
    _link.Take();
  }
  EXPECT_EQ(2, _manager.activePhone.load());
}

TEST_F(MouseHandlerTest, OnlyTheOuterEdgeOfTwoMonitorsLeadsToThePhone) {
  _handler->Release();
  _handler = nullptr;
  Start("0,0,1920,1080;1920,0,1920,1080");
  EXPECT_FALSE(MoveTo(1900, 540));
  EXPECT_FALSE(MoveTo(1925, 540));  // onto the right monitor
  EXPECT_FALSE(_phone.IsActived());
  EXPECT_FALSE(MoveTo(3830, 1040));
  EXPECT_FALSE(MoveTo(3840, 1040));  // within 50 pixels of the bottom
  EXPECT_FALSE(_phone.IsActived());
  EXPECT_FALSE(MoveTo(3830, 540));
  EXPECT_TRUE(MoveTo(3840, 540));
  EXPECT_TRUE(_phone.IsActived());
  EXPECT_EQ(3, int(_phone._side.load()));
  const RECT pc = _phone._pcRect.load();
  EXPECT_EQ(1920, pc.left);
  EXPECT_EQ(3840, pc.right);
}

TEST_F(MouseHandlerTest, WithoutTheLinkOrWhenTheSwitchFailsTheMouseStaysOnThePc) {
  _handler->SetKmsEnabled(false);
  EXPECT_FALSE(MoveTo(1900, 540));
  EXPECT_FALSE(MoveTo(1920, 540));
  EXPECT_FALSE(_phone.IsActived());
  EXPECT_TRUE(_link.Take().empty());

  _handler->SetKmsEnabled(true);
  _link.switchResult = -999;
  EXPECT_FALSE(MoveTo(1920, 540));
  EXPECT_FALSE(_phone.IsActived());
  EXPECT_EQ((std::vector<int>{-999}), _manager.Errors());
  _link.switchResult = 0;
  EXPECT_TRUE(MoveTo(1920, 540));  // the next push tries again
  EXPECT_TRUE(_phone.IsActived());
}

TEST_F(MouseHandlerTest, MovesInThePhoneAreScaledKeptInsideAndLeaveThroughTheEdgeFacingThePc) {
  _handler->SetMouseSpeed(1.3);
  EnterOnTheRight();
  // The phone cursor entered at its left edge, 640 down; the PC cursor stays at (1900, 540).
  EXPECT_TRUE(MoveTo(1910, 540));
  EXPECT_TRUE(_link.WaitForMove(13, 640));
  EXPECT_EQ(1900, Cursor().x);
  // Past the far edge it stops at the last column.
  EXPECT_TRUE(MoveTo(1900 + 2000, 540));
  EXPECT_TRUE(_link.WaitForMove(719, 640));
  // Back past the edge facing the PC: the mouse is the PC's again.
  EXPECT_TRUE(MoveTo(1900 - 1000, 540));
  EXPECT_FALSE(_phone.IsActived());
  EXPECT_EQ(1, _manager.activePc.load());
  bool switchedBack = false;
  for (const Sent& s : _link.Take()) switchedBack |= s == Sent{Sent::Switch, 0, 0, 0};
  EXPECT_TRUE(switchedBack);
  EXPECT_FALSE(MoveTo(1800, 540));  // the PC has its mouse back
}

TEST_F(MouseHandlerTest, ButtonsInThePhone) {
  EnterOnTheRight();
  const POINT at = Cursor();
  // Left presses and releases reach the phone and Windows.
  EXPECT_FALSE(Mouse(WM_LBUTTONDOWN, at));
  EXPECT_FALSE(Mouse(WM_LBUTTONUP, at));
  EXPECT_TRUE(_handler->IsLastClickInPhone());
  EXPECT_EQ((std::vector<Sent>{{Sent::Mouse, MouseHandler::kLeftDown, 0, 640},
                               {Sent::Mouse, MouseHandler::kLeftUp, 0, 640}}),
            _link.Take());
  // The right click is the configured phone key.
  _hotKeys.SetMouseHotkey(SHotKeyManager::RIGHT_CLICK, SHotKeyManager::HOTKEY_BACK);
  EXPECT_TRUE(Mouse(WM_RBUTTONDOWN, at));
  EXPECT_TRUE(Mouse(WM_RBUTTONUP, at));
  EXPECT_EQ((std::vector<Sent>{{Sent::Key, 0, 158, 0}, {Sent::Key, 1, 158, 0}}), _link.Take());
  // Without one the release sends nothing; the press goes as a mouse event.
  _hotKeys.SetMouseHotkey(SHotKeyManager::RIGHT_CLICK, SHotKeyManager::HOTKEY_NONE);
  EXPECT_TRUE(Mouse(WM_RBUTTONDOWN, at));
  EXPECT_TRUE(Mouse(WM_RBUTTONUP, at));
  EXPECT_EQ((std::vector<Sent>{{Sent::Mouse, MouseHandler::kRightDown, 0, 640}}), _link.Take());
  // The wheel by its direction.
  EXPECT_TRUE(Mouse(WM_MOUSEWHEEL, at, DWORD(WORD(120)) << 16));
  EXPECT_TRUE(Mouse(WM_MOUSEWHEEL, at, DWORD(WORD(-120)) << 16));
  EXPECT_EQ((std::vector<Sent>{{Sent::Mouse, MouseHandler::kWheelUp, 0, 640},
                               {Sent::Mouse, MouseHandler::kWheelDown, 0, 640}}),
            _link.Take());
}

TEST_F(MouseHandlerTest, UnHookWhileThePhoneIsActiveGivesTheMouseBackFirst) {
  EnterOnTheRight();
  _handler->UnHook();
  EXPECT_FALSE(_phone.IsActived());
  EXPECT_EQ(1, _manager.activePc.load());
  EXPECT_EQ((std::vector<Sent>{{Sent::Switch, 0, 0, 0}}), _link.Take());
  ASSERT_TRUE(WaitFor([&] { return _handler->GetStatus() == 2; }));
  EXPECT_FALSE(MoveTo(1920, 540));  // no hook: no switch
  EXPECT_TRUE(_link.Take().empty());
}

TEST_F(MouseHandlerTest, AFailedMoveEndsTheMoveThreadAndTheNextMoveStartsAnother) {
  EnterOnTheRight();
  _link.moveResult = -995;
  EXPECT_TRUE(MoveTo(1905, 540));
  ASSERT_TRUE(WaitFor([&] { return !_handler->IsMouseMoveThreadRunning(); }));
  EXPECT_EQ((std::vector<int>{-995}), _manager.Errors());
  _link.moveResult = 0;
  EXPECT_TRUE(MoveTo(1906, 540));  // starts the thread; this move itself is not sent
  EXPECT_TRUE(_handler->IsMouseMoveThreadRunning());
  EXPECT_TRUE(MoveTo(1907, 540));
  // Each move counts from the PC cursor, which stayed at 1900: 5 + 6 + 7 to the right.
  EXPECT_TRUE(_link.WaitForMove(18, 640));
}

}  // namespace

namespace {

class RecordingDrag : public IKmsPhoneDrag {
 public:
  void RunDragToPc(HICON cursor) override {
    _cursor = cursor;
    ++drags;
  }
  void CancelDragOut() override { ++cancels; }
  std::atomic<HICON> _cursor{nullptr};
  std::atomic<int> drags{0}, cancels{0};
};

TEST_F(MouseHandlerTest, AHeldButtonLeavesThePhoneOnlyWithADragAndTheDragRunsWhileANewThreadHooks) {
  RecordingDrag drag;
  _handler->SetPhoneDrag(&drag);
  _handler->SetDragCursor(reinterpret_cast<HICON>(0x51));
  EnterOnTheRight();
  // The phone lies above: its bottom edge faces the PC.
  _phone._side = SwitchSideType(2);
  const RECT r = _phone._phoneRect.load();
  _phone._cursor = POINT{r.left + 360, r.bottom - 10};
  const POINT at = Cursor();
  EXPECT_FALSE(Mouse(WM_LBUTTONDOWN, at));
  EXPECT_TRUE(MoveTo(at.x, at.y + 20));
  EXPECT_TRUE(_link.WaitForMove(360, 1279));  // held without a drag: stopped at the edge
  EXPECT_TRUE(_phone.IsActived());

  _handler->SetDragReady(true);
  EXPECT_TRUE(MoveTo(at.x, at.y + 20));
  EXPECT_FALSE(_phone.IsActived());
  EXPECT_EQ(1, _manager.dragToPc.load());
  // The next event on the PC takes the drag over.
  EXPECT_FALSE(MoveTo(at.x, at.y - 5));
  ASSERT_TRUE(WaitFor([&] { return drag.drags.load() == 1; }));
  EXPECT_EQ(reinterpret_cast<HICON>(0x51), drag._cursor.load());
  // The hook goes on, on its new thread, once that thread has installed it.
  EXPECT_TRUE(WaitFor([&] {
    MoveTo(1900, 540);
    return MoveTo(1920, 540);
  }));
  EXPECT_TRUE(_phone.IsActived());
  // Taking the hook away also ends a drag of phone files into a folder.
  _handler->UnHook();
  ASSERT_TRUE(WaitFor([&] { return drag.cancels.load() == 1; }));
}

}  // namespace

namespace {

TEST_F(MouseHandlerTest, AHookLeftWithoutEventsForTheHooksTimeOutIsInstalledAgainAndWorks) {
  _handler->Release();
  _handler = nullptr;
  // Counted once an install is done.
  std::atomic<int> installs{0};
  test::SetDebugOutputSink([&](const std::wstring& line) {
    if (line.find(L"KMS Mouse RunHook Process (-)") != std::wstring::npos) ++installs;
  });
  auto clock = std::make_shared<test::FakeClock>(1000);
  Start("0,0,1920,1080", clock);
  ASSERT_TRUE(WaitFor([&] { return installs.load() == 1; }));
  const DWORD timeout = EnvironVar::GetLowLevelHooksTimeout();
  clock->Advance(timeout - 1);
  EXPECT_FALSE(MoveTo(1900, 540));  // an event re-arms the watchdog
  clock->Advance(timeout - 1);
  EXPECT_EQ(1, installs.load());
  clock->Advance(1);
  EXPECT_TRUE(WaitFor([&] { return installs.load() == 2; }));
  ASSERT_TRUE(WaitFor([&] { return _handler->GetStatus() == 0; }));
  EXPECT_FALSE(MoveTo(1900, 540));
  EXPECT_TRUE(MoveTo(1920, 540));
  EXPECT_TRUE(_phone.IsActived());
  EXPECT_EQ(2, installs.load());
  test::SetDebugOutputSink(nullptr);
}

}  // namespace
