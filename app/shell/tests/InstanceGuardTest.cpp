// The start-up guards: the conflicting phone programs found by their mutexes (in the table's
// order, none kept by the probe) and the popup that names them; one instance per sign-in, a
// second start (in this process and as a program of its own) handing over to the running
// instance's window with exactly one posted message.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/shell/SInstanceGuard.h"
#include "platform/sync/Sync.h"
#include "platform/text/Convert.h"
#include "platform/win/Input.h"
#include "platform/win/Queue.h"
#include "platform/win/Window.h"
#include "platform/win/WinTest.h"
#include "tests/support/RunProgram.h"
#include "toolkit/popups/CorvexPopup.h"
#include "toolkit/popups/tests/PopupsTestSupport.h"

namespace {

using namespace win;
namespace fs = std::filesystem;

constexpr const wchar_t* kWindowName = L"Morvane Kelda Instance Test";

// The mutexes a conflicting program would hold, for as long as the object lives.
class HeldMutexes {
 public:
  explicit HeldMutexes(const std::vector<const wchar_t*>& names) {
    for (const wchar_t* name : names) _handles.push_back(CreateMutexW(nullptr, FALSE, name));
  }
  ~HeldMutexes() {
    for (HANDLE h : _handles) CloseHandle(h);
  }

 private:
  std::vector<HANDLE> _handles;
};

// The running instance's top-level window, titled as start-up titles it.
class RunningWindow {
 public:
  RunningWindow() {
    WNDCLASSW cls{};
    cls.lpfnWndProc = DefWindowProcW;
    cls.lpszClassName = L"Kelda Instance Test";
    RegisterClassW(&cls);
    hwnd = CreateWindowExW(0, cls.lpszClassName, kWindowName, WS_POPUP | WS_VISIBLE, 0, 0, 200, 100, nullptr,
                           nullptr, nullptr, nullptr);
  }
  ~RunningWindow() { DestroyWindow(hwnd); }
  // The hand-over messages that reached the window within the deadline, each (wParam, lParam).
  std::vector<std::pair<WPARAM, LPARAM>> HandOvers(std::chrono::milliseconds deadline) const {
    std::vector<std::pair<WPARAM, LPARAM>> got;
    const auto end = std::chrono::steady_clock::now() + deadline;
    do {
      MSG m{};
      while (PeekMessageW(&m, hwnd, SInstanceGuard::kHandOverMessage, SInstanceGuard::kHandOverMessage, PM_REMOVE))
        got.emplace_back(m.wParam, m.lParam);
      if (!got.empty()) {
        // A second copy would have come with the first.
        while (PeekMessageW(&m, hwnd, SInstanceGuard::kHandOverMessage, SInstanceGuard::kHandOverMessage,
                            PM_REMOVE))
          got.emplace_back(m.wParam, m.lParam);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    } while (std::chrono::steady_clock::now() < end);
    return got;
  }
  HWND hwnd = nullptr;
};

class InstanceGuardTest : public ::testing::Test {
 protected:
  void SetUp() override { test::ResetInput(); }
};

TEST_F(InstanceGuardTest, ConflictingProgramsAreListedInTheTablesOrder) {
  const struct {
    const char* what;
    std::vector<const wchar_t*> held;
    std::wstring list;
  } cases[] = {
      {"the first and the third", {L"WyqFerrylink", L"{BE7E10A7-E13C-450a-9522-09F99F2CB107}"}, L"PELLOW 3, Ferrylink"},
      {"the fourth by its second name",
       {L"UA_Program{3224F479-9594-40eb-8A0F-8FF8B4626FC8}"},
       L"Tessaro Wireless SUA"},
      {"the fourth by both names, once",
       {L"SUA{EE10B098-9980-4724-897E-DCD3B4312354}", L"UA_Program{3224F479-9594-40eb-8A0F-8FF8B4626FC8}"},
       L"Tessaro Wireless SUA"},
      {"every one",
       {L"{BE7E10A7-E13C-450a-9522-09F99F2CB107}", L"Guid(894EF89C-A99A-48fb-BDF9-0D26DB8B825E)", L"WyqFerrylink",
        L"SUA{EE10B098-9980-4724-897E-DCD3B4312354}", L"{E6BEDB7E-F611-4177-AA40-5D0CEAEB3318}"},
       L"PELLOW 3, PELLOW, Ferrylink, Tessaro Wireless SUA, Ferrylink PC"},
  };
  for (const auto& c : cases) {
    HeldMutexes held(c.held);
    EXPECT_EQ(c.list, SInstanceGuard::GetConflictingPrograms()) << c.what;
  }
}

TEST_F(InstanceGuardTest, TwoConflictingProgramsGiveOnePopupNamingBoth) {
  HeldMutexes held({L"{BE7E10A7-E13C-450a-9522-09F99F2CB107}", L"WyqFerrylink"});
  std::vector<std::pair<std::wstring, std::wstring>> shown;
  SInstanceGuard guard;
  ASSERT_TRUE(guard.CheckSingleInstance(kWindowName));
  EXPECT_FALSE(guard.CheckConflictingPrograms(
      [&](const std::wstring& title, const std::wstring& message) { shown.emplace_back(title, message); }));
  ASSERT_EQ(1u, shown.size());
  EXPECT_EQ(L"Morvane Kelda", shown[0].first);
  EXPECT_EQ(L"Morvane Kelda cannot start while PELLOW 3, Ferrylink is running.\nClose it and start Morvane Kelda again.",
            shown[0].second);
  EXPECT_TRUE(guard.IsHeld()) << "the exit path gives the instance's mutex back";
  guard.Release();
  EXPECT_FALSE(guard.IsHeld());
}

// The conflict as the user sees it: the common popup, on the popups' bench.
class ConflictPopupTest : public popups_test::PopupsBench {};

TEST_F(ConflictPopupTest, TheCommonPopupNamesTheProgramsAndTheStartEndsOnceItClosed) {
  HeldMutexes held({L"{E6BEDB7E-F611-4177-AA40-5D0CEAEB3318}"});
  popups_test::Script script(clock);
  std::wstring title, message;
  bool onlyOk = false;
  script.At(300, [&] {
    CorvexPopup* popup = CorvexPopup::s_current;
    ASSERT_NE(nullptr, popup);
    title = popup->titleBar.title;
    message = popup->panel.message;
    onlyOk = popup->panel.rightButton.IsVisible() && !popup->panel.leftButton.IsVisible();
    Click(&popup->panel.rightButton);
  });
  script.Start();
  SInstanceGuard guard;
  EXPECT_FALSE(guard.CheckConflictingPrograms());
  EXPECT_EQ(L"Morvane Kelda", title);
  EXPECT_EQ(L"Morvane Kelda cannot start while Ferrylink PC is running.\nClose it and start Morvane Kelda again.", message);
  EXPECT_TRUE(onlyOk);
  EXPECT_TRUE(CorvexPopup::s_isFree);
}

TEST_F(InstanceGuardTest, WithNoneRunningNoPopupShowsAndNoMutexOfTheTableStays) {
  int popups = 0;
  SInstanceGuard guard;
  EXPECT_TRUE(guard.CheckConflictingPrograms([&](const std::wstring&, const std::wstring&) { ++popups; }));
  EXPECT_EQ(0, popups);
  for (const wchar_t* name : {L"{BE7E10A7-E13C-450a-9522-09F99F2CB107}", L"Guid(894EF89C-A99A-48fb-BDF9-0D26DB8B825E)",
                              L"WyqFerrylink", L"SUA{EE10B098-9980-4724-897E-DCD3B4312354}",
                              L"UA_Program{3224F479-9594-40eb-8A0F-8FF8B4626FC8}",
                              L"{E6BEDB7E-F611-4177-AA40-5D0CEAEB3318}"}) {
    HANDLE h = OpenMutexW(MUTEX_ALL_ACCESS, FALSE, name);
    EXPECT_EQ(nullptr, h) << WideToUtf8(name);
    if (h) CloseHandle(h);
  }
}

TEST_F(InstanceGuardTest, ASecondStartHandsOverToTheRunningWindowAndGivesTheMutexBack) {
  RunningWindow running;
  ASSERT_NE(nullptr, running.hwnd);
  SInstanceGuard first;
  ASSERT_TRUE(first.CheckSingleInstance(kWindowName));
  ASSERT_TRUE(first.IsHeld());

  SInstanceGuard second;
  EXPECT_FALSE(second.CheckSingleInstance(kWindowName));
  EXPECT_FALSE(second.IsHeld());
  const auto handOvers = running.HandOvers(std::chrono::seconds(5));
  ASSERT_EQ(1u, handOvers.size());
  EXPECT_EQ(0u, handOvers[0].first);
  EXPECT_EQ(1, handOvers[0].second);
  EXPECT_EQ(running.hwnd, GetForegroundWindow());

  // Once the first instance ended, the next start is the only one.
  first.Release();
  SInstanceGuard third;
  EXPECT_TRUE(third.CheckSingleInstance(kWindowName));
}

TEST_F(InstanceGuardTest, ASecondStartWithoutTheWindowStillEnds) {
  SInstanceGuard first;
  ASSERT_TRUE(first.CheckSingleInstance(kWindowName));
  SInstanceGuard second;
  EXPECT_FALSE(second.CheckSingleInstance(L"A window name that no window has"));
  EXPECT_FALSE(second.IsHeld());
}

// The second start as a program of its own, in the same sign-in (the same root).
class SecondStartProgram : public InstanceGuardTest {
 protected:
  int Start(const std::wstring& windowName) {
    const std::string program = (fs::read_symlink("/proc/self/exe").parent_path() / "app_shell_instance_child").string();
    kelda_test::RunOptions options;
    options.timeout = std::chrono::seconds(60);
    return kelda_test::Run({program, WideToUtf8(windowName)}, options).exitCode;
  }
};

TEST_F(SecondStartProgram, PostsExactlyOneHandOverAndEnds) {
  RunningWindow running;
  ASSERT_NE(nullptr, running.hwnd);
  SInstanceGuard first;
  ASSERT_TRUE(first.CheckSingleInstance(kWindowName));

  EXPECT_EQ(3, Start(kWindowName));
  const auto handOvers = running.HandOvers(std::chrono::seconds(5));
  ASSERT_EQ(1u, handOvers.size());
  EXPECT_EQ(0u, handOvers[0].first);
  EXPECT_EQ(1, handOvers[0].second);
}

TEST_F(SecondStartProgram, RunsWhenNoInstanceHoldsTheMutex) {
  RunningWindow running;
  EXPECT_EQ(0, Start(kWindowName));
  EXPECT_TRUE(running.HandOvers(std::chrono::milliseconds(0)).empty());
}

}  // namespace
