// Framework threads with thread message maps, a hook installed from one, menus from their
// resource files, and resources found by number.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <vector>

#include "platform/afx/AfxTest.h"
#include "platform/afx/Menu.h"
#include "platform/afx/Resources.h"
#include "platform/afx/WinApp.h"
#include "platform/fs/Fs.h"
#include "platform/input/Hooks.h"
#include "platform/input/InputTest.h"
#include "platform/sync/Clock.h"
#include "platform/sync/Sync.h"
#include "platform/win/WinTest.h"

using namespace win;

namespace {

std::atomic<DWORD> gRanOn{0};
std::atomic<int> gHookedKeys{0};
HANDLE gHooked = nullptr;

// A hook thread as the system's screen-sharing keyboard handler is: 1734 installs the
// hook, 1735 removes it.
class HookThread : public CWinThread {
 public:
  BOOL InitInstance() override { return TRUE; }
  int ExitInstance() override {
    if (_hook) UnhookWindowsHookEx(_hook);
    return CWinThread::ExitInstance();
  }
  void OnRunHook(WPARAM, LPARAM) {
    gRanOn = GetCurrentThreadId();
    _hook = SetWindowsHookExW(WH_KEYBOARD_LL, &HookThread::KeyboardProc, nullptr, 0);
    SetEvent(gHooked);
  }
  void OnUnHook(WPARAM, LPARAM) {
    UnhookWindowsHookEx(_hook);
    _hook = nullptr;
    SetEvent(gHooked);
  }
  static LRESULT KeyboardProc(int code, WPARAM w, LPARAM l) {
    ++gHookedKeys;
    return CallNextHookEx(nullptr, code, w, l);
  }
  DECLARE_MESSAGE_MAP()

 private:
  HHOOK _hook = nullptr;
};

BEGIN_MESSAGE_MAP(HookThread, CWinThread)
ON_THREAD_MESSAGE(1734, &HookThread::OnRunHook)
ON_THREAD_MESSAGE(1735, &HookThread::OnUnHook)
END_MESSAGE_MAP()

TEST(FrameworkThreadTest, ThreadMessageRunsOnTheThreadPostedToAtOnce) {
  win::test::ResetInput();
  gHooked = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  auto* thread = AfxBeginThread<HookThread>(THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
  ASSERT_NE(nullptr, thread);
  thread->m_bAutoDelete = FALSE;
  thread->ResumeThread();
  const DWORD id = thread->m_nThreadID;
  // Posted right after the start: never lost.
  ASSERT_TRUE(PostThreadMessageW(id, 1734, 0, 0));
  ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(gHooked, 10000));
  EXPECT_EQ(id, gRanOn.load());
  EXPECT_NE(GetCurrentThreadId(), gRanOn.load());
  win::test::KeyPress('A');
  EXPECT_EQ(2, gHookedKeys.load());
  PostThreadMessageW(id, 1735, 0, 0);
  ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(gHooked, 10000));
  win::test::KeyPress('A');
  EXPECT_EQ(2, gHookedKeys.load());
  PostThreadMessageW(id, WM_QUIT, 4, 0);
  ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(thread->m_hThread, 10000));
  DWORD code = 0;
  GetExitCodeThread(thread->m_hThread, &code);
  EXPECT_EQ(4u, code);  // ExitInstance's answer: the quit's code
  delete thread;
  CloseHandle(gHooked);
}

class MenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    _folder = fs::FolderPath(fs::Folder::Temp) + "/resources";
    fs::MakeDirectories(_folder + "/menu");
    fs::MakeDirectories(_folder + "/png");
    win::test::SetResourceFolder(_folder);
  }
  void TearDown() override { win::test::SetResourceFolder(""); }
  void Write(const std::string& name, const std::string& text) {
    const int fd = open((_folder + "/" + name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ssize_t(text.size()), write(fd, text.data(), text.size()));
    close(fd);
  }
  std::string _folder;
};

TEST_F(MenuTest, FixtureGivesSubmenuSeparatorAndCommandIds) {
  Write("menu/128.json", R"({"items": [{"text": "Tray", "items": [
      {"text": "Open Kelda", "id": 32771},
      {"separator": true},
      {"text": "Mode", "items": [{"text": "Screen", "id": 40001, "checked": true}]},
      {"text": "Exit", "id": 32772, "grayed": true}]}]})");
  CMenu menu;
  ASSERT_TRUE(menu.LoadMenu(128));
  ASSERT_EQ(1u, menu.GetMenuItemCount());
  CMenu* tray = menu.GetSubMenu(0);
  ASSERT_NE(nullptr, tray);
  ASSERT_EQ(4u, tray->GetMenuItemCount());
  struct Case {
    int position;
    UINT id;
  } cases[] = {{0, 32771}, {1, 0}, {2, UINT(-1)}, {3, 32772}, {4, UINT(-1)}};
  for (const Case& c : cases) EXPECT_EQ(c.id, tray->GetMenuItemID(c.position)) << c.position;
  CString text;
  EXPECT_EQ(4, tray->GetMenuString(3, text, MF_BYPOSITION));
  EXPECT_EQ(CString(L"Exit"), text);
  EXPECT_EQ(MF_GRAYED, tray->GetMenuState(32772, MF_BYCOMMAND));
  EXPECT_EQ(MF_CHECKED, menu.GetMenuState(40001, MF_BYCOMMAND));  // found inside the submenus
  EXPECT_EQ(MF_GRAYED, tray->EnableMenuItem(32772, MF_ENABLED));
  EXPECT_EQ(0u, tray->GetMenuState(32772, MF_BYCOMMAND));
  EXPECT_EQ(UINT(-1), tray->GetMenuState(999, MF_BYCOMMAND));
}

TEST_F(MenuTest, BadFilesAndNamesGiveNoMenu) {
  std::string deep = R"({"text": "leaf", "id": 1})";
  for (int i = 0; i < 9; ++i) deep = R"({"text": "level", "items": [)" + deep + "]}";
  std::string many = R"({"items": [)";
  for (int i = 0; i < 1100; ++i) many += std::string(i ? "," : "") + R"({"text": "x", "id": 1})";
  many += "]}";
  struct Case {
    const char* what;
    std::string text;
  } cases[] = {
      {"not JSON", "{items: ["},
      {"no items", R"({"entries": []})"},
      {"an item without id", R"({"items": [{"text": "x"}]})"},
      {"an id too large", R"({"items": [{"text": "x", "id": 70000}]})"},
      {"too deep", R"({"items": [)" + deep + "]}"},
      {"too many items", many},
      {"too large", R"({"items": []})" + std::string(300 * 1024, ' ')},
  };
  for (const Case& c : cases) {
    Write("menu/119.json", c.text);
    win::test::SetResourceFolder(_folder);  // forget what was read before
    EXPECT_EQ(nullptr, LoadMenuW(nullptr, MAKEINTRESOURCEW(119))) << c.what;
  }
  EXPECT_EQ(nullptr, LoadMenuW(nullptr, L"IDR_TRAY"));
  EXPECT_EQ(DWORD(ERROR_RESOURCE_NAME_NOT_FOUND), GetLastError());
}

TEST_F(MenuTest, ResourcesAreFoundByNumberInTheirTypesFolder) {
  Write("png/17930.png", "PNG bytes");
  Write("png/179301.png", "another");
  Write("png/340.hotspot", "112 112");
  HRSRC found = FindResourceW(nullptr, MAKEINTRESOURCEW(17930), L"PNG");
  ASSERT_NE(nullptr, found);
  EXPECT_EQ(9u, SizeofResource(nullptr, found));
  const char* bytes = static_cast<const char*>(LockResource(LoadResource(nullptr, found)));
  EXPECT_EQ(std::string("PNG bytes"), std::string(bytes, 9));
  EXPECT_EQ(found, FindResourceW(nullptr, MAKEINTRESOURCEW(17930), L"png"));  // loaded once
  struct Case {
    const wchar_t* name;
    const wchar_t* type;
    LONG error;
  } cases[] = {
      {L"17930", L"PNG", ERROR_RESOURCE_NAME_NOT_FOUND},
      {MAKEINTRESOURCEW(340), L"PNG", ERROR_RESOURCE_NAME_NOT_FOUND},  // only its hot spot is there
      {MAKEINTRESOURCEW(17930), L"../png", ERROR_RESOURCE_TYPE_NOT_FOUND},
      {MAKEINTRESOURCEW(17930), MAKEINTRESOURCEW(99), ERROR_RESOURCE_TYPE_NOT_FOUND},
      {MAKEINTRESOURCEW(1), L"PNG", ERROR_RESOURCE_NAME_NOT_FOUND},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(nullptr, FindResourceW(nullptr, c.name, c.type));
    EXPECT_EQ(DWORD(c.error), GetLastError());
  }
}

}  // namespace
