// The framework: message maps and their order, commands, the framework's handling through
// Default(), pre-translation, objects that delete themselves, the command line and the
// application's life.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "platform/afx/Dialog.h"
#include "platform/afx/MessageBox.h"
#include "platform/afx/AfxTest.h"
#include "platform/afx/WinApp.h"
#include "platform/afx/Wnd.h"
#include "platform/input/GlobalMemory.h"
#include "platform/input/InputTest.h"
#include "platform/text/DebugOutput.h"
#include "platform/win/WinTest.h"

using namespace win;

namespace {

std::vector<std::string> gCalls;

class BaseFrame : public CWnd {
 public:
  BOOL Make(DWORD style = WS_POPUP) {
    return CreateEx(0, AfxRegisterWndClass(CS_DBLCLKS, LoadCursorW(nullptr, IDC_ARROW)), L"Base", style, 0, 0,
                    300, 200, nullptr, nullptr);
  }
  afx_msg void OnSize(UINT type, int cx, int cy) {
    gCalls.push_back("base size " + std::to_string(cx));
    CWnd::OnSize(type, cx, cy);
  }
  afx_msg void OnTimer(UINT_PTR id) { gCalls.push_back("base timer " + std::to_string(id)); }
  LRESULT OnCustom(WPARAM w, LPARAM) {
    gCalls.push_back("base custom " + std::to_string(w));
    return 7;
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(BaseFrame, CWnd)
ON_WM_SIZE()
ON_WM_TIMER()
ON_MESSAGE(WM_APP + 1, &BaseFrame::OnCustom)
END_MESSAGE_MAP()

UINT gRegistered = 0;

class DerivedFrame : public BaseFrame {
 public:
  afx_msg void OnSize(UINT type, int cx, int cy) {
    gCalls.push_back("derived size " + std::to_string(cx));
    BaseFrame::OnSize(type, cx, cy);  // the base's handling, asked for explicitly
  }
  afx_msg void OnOpen() { gCalls.push_back("open"); }
  afx_msg void OnRange(UINT id) { gCalls.push_back("range " + std::to_string(id)); }
  LRESULT OnRegisteredMessage(WPARAM, LPARAM) {
    gCalls.push_back("registered");
    return 1;
  }
  BOOL OnCommand(WPARAM w, LPARAM l) override {
    gCalls.push_back("command " + std::to_string(LOWORD(w)) + "/" + std::to_string(HIWORD(w)));
    return BaseFrame::OnCommand(w, l);
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(DerivedFrame, BaseFrame)
ON_WM_SIZE()
ON_COMMAND(1001, &DerivedFrame::OnOpen)
ON_COMMAND_RANGE(2000, 2009, &DerivedFrame::OnRange)
ON_REGISTERED_MESSAGE(gRegistered, &DerivedFrame::OnRegisteredMessage)
END_MESSAGE_MAP()

class FrameworkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    win::test::ResetInput();
    gCalls.clear();
  }
  void TearDown() override { win::test::ResetInput(); }
  void Pump() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
      if (!AfxPreTranslateMessage(&msg)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
      }
  }
};

TEST_F(FrameworkTest, DerivedMapWinsAndCallsItsBaseExplicitly) {
  gRegistered = WM_APP + 0x3000;
  DerivedFrame frame;
  ASSERT_TRUE(frame.Make());
  EXPECT_EQ(&frame, CWnd::FromHandlePermanent(frame.m_hWnd));
  EXPECT_EQ((std::vector<std::string>{"derived size 300", "base size 300"}), gCalls);
  gCalls.clear();
  frame.SendMessage(WM_TIMER, 5);                  // only the base maps it
  EXPECT_EQ(7, frame.SendMessage(WM_APP + 1, 3));  // ON_MESSAGE with its answer
  EXPECT_EQ(1, frame.SendMessage(gRegistered));    // an id known only at run time
  frame.SendMessage(WM_COMMAND, MAKEWPARAM(1001, 0));
  frame.SendMessage(WM_COMMAND, MAKEWPARAM(2004, 1));
  frame.SendMessage(WM_COMMAND, MAKEWPARAM(3000, 0));  // nobody's: the framework's handling
  EXPECT_EQ((std::vector<std::string>{"base timer 5", "base custom 3", "registered", "command 1001/0", "open",
                                      "command 2004/1", "range 2004", "command 3000/0"}),
            gCalls);
  // WM_GETTEXT is nobody's in the maps: the framework's handling answers it.
  wchar_t title[16];
  EXPECT_EQ(4, frame.GetWindowText(title, 16));
  EXPECT_STREQ(L"Base", title);
  frame.DestroyWindow();
  EXPECT_EQ(nullptr, frame.m_hWnd);
}

// A frame that deletes itself when its window goes, from inside its own close handler.
class SelfDeleting : public CWnd {
 public:
  explicit SelfDeleting(std::atomic<int>* deleted) : _deleted(deleted) {}
  ~SelfDeleting() override { ++*_deleted; }
  afx_msg void OnClose() {
    DestroyWindow();
    gCalls.push_back("closed");  // the object still lives here: it goes after this handler
  }
  void PostNcDestroy() override { delete this; }
  DECLARE_MESSAGE_MAP()

 private:
  std::atomic<int>* _deleted;
};

BEGIN_MESSAGE_MAP(SelfDeleting, CWnd)
ON_WM_CLOSE()
END_MESSAGE_MAP()

TEST_F(FrameworkTest, ObjectThatDeletesItselfIsNotTouchedAfterPostNcDestroy) {
  std::atomic<int> deleted{0};
  auto* frame = new SelfDeleting(&deleted);
  ASSERT_TRUE(frame->CreateEx(0, AfxRegisterWndClass(0), L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));
  HWND hwnd = frame->m_hWnd;
  PostMessageW(hwnd, WM_CLOSE, 0, 0);
  Pump();
  EXPECT_EQ(1, deleted.load());
  EXPECT_FALSE(IsWindow(hwnd));
  EXPECT_EQ(nullptr, CWnd::FromHandlePermanent(hwnd));
  EXPECT_EQ(std::vector<std::string>{"closed"}, gCalls);
}

// The main window's pre-translation sees what is posted to another top-level window.
class MainFrame : public CWnd {
 public:
  BOOL PreTranslateMessage(MSG* msg) override {
    if (msg->message == WM_APP + 106) {
      seen.push_back(msg->lParam);
      return TRUE;
    }
    return FALSE;
  }
  std::vector<LPARAM> seen;
};

class TestApp : public CWinAppEx {
 public:
  BOOL ProcessMessageFilter(int code, MSG* msg) override {
    if (msg->message == WM_SYSKEYDOWN) filtered.push_back(msg->wParam);
    return CWinAppEx::ProcessMessageFilter(code, msg);
  }
  std::vector<WPARAM> filtered;
};

class KeyFrame : public CWnd {
 public:
  BOOL PreTranslateMessage(MSG* msg) override {
    if (msg->message == WM_SYSKEYDOWN) order.push_back("window");
    return FALSE;
  }
  afx_msg void OnSysKeyDown(UINT key, UINT repeat, UINT flags) {
    if (key == VK_F4) order.push_back("handler");
    CWnd::OnSysKeyDown(key, repeat, flags);
  }
  std::vector<std::string> order;
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(KeyFrame, CWnd)
ON_WM_SYSKEYDOWN()
END_MESSAGE_MAP()

TEST_F(FrameworkTest, PreTranslationOrderFilterThenWindowThenMainWindow) {
  TestApp app;
  MainFrame main;
  ASSERT_TRUE(
      main.CreateEx(0, AfxRegisterWndClass(0), L"Vesk Frame", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));
  app.m_pMainWnd = &main;
  KeyFrame player;
  ASSERT_TRUE(player.CreateEx(0, AfxRegisterWndClass(0), L"player", WS_POPUP | WS_VISIBLE, 0, 0, 10, 10,
                              nullptr, nullptr));
  EXPECT_EQ(&main, AfxGetMainWnd());

  PostMessageW(player.m_hWnd, WM_APP + 106, 0, 1);
  Pump();
  EXPECT_EQ(std::vector<LPARAM>{1}, main.seen);

  win::test::Key(VK_MENU, true);
  win::test::Key(VK_F4, true);
  Pump();
  win::test::Key(VK_F4, false);
  win::test::Key(VK_MENU, false);
  // The filter saw Alt+F4 before the window's pre-translation and its handler.
  EXPECT_EQ((std::vector<WPARAM>{VK_MENU, VK_F4}), app.filtered);
  EXPECT_EQ((std::vector<std::string>{"window", "window", "handler"}), player.order);
  EXPECT_EQ(nullptr, player.m_hWnd);  // the framework's handling of Alt+F4 closed it
  app.m_pMainWnd = nullptr;
}

TEST_F(FrameworkTest, CenterWindowCentresOverTheOwnerInsideItsWorkArea) {
  win::test::SetMonitors("0,0,1920,1080;1920,0,1280,1024");
  struct Case {
    const char* what;
    RECT owner;  // empty: no owner
    POINT expected;
  } cases[] = {
      {"over the owner", {100, 100, 900, 600}, {300, 250}},
      {"kept inside the work area", {1600, 900, 1900, 1040}, {1520, 840}},
      {"on the owner's monitor", {2000, 100, 2400, 400}, {2000, 150}},
      {"without an owner, on its own monitor", {0, 0, 0, 0}, {760, 420}},
  };
  for (const Case& c : cases) {
    CWnd owner;
    const bool owned = !IsRectEmpty(&c.owner);
    if (owned) {
      ASSERT_TRUE(owner.CreateEx(0, AfxRegisterWndClass(0), L"owner", WS_POPUP | WS_VISIBLE, c.owner.left,
                                 c.owner.top, c.owner.right - c.owner.left, c.owner.bottom - c.owner.top,
                                 nullptr, nullptr));
    }
    CWnd popup;
    ASSERT_TRUE(popup.CreateEx(WS_EX_TOOLWINDOW, AfxRegisterWndClass(0), L"popup", WS_POPUP, 0, 0, 400, 200,
                               owned ? owner.m_hWnd : nullptr, nullptr));
    popup.CenterWindow();
    CRect r;
    popup.GetWindowRect(&r);
    EXPECT_EQ(c.expected.x, r.left) << c.what;
    EXPECT_EQ(c.expected.y, r.top) << c.what;
    popup.DestroyWindow();
    if (owned) owner.DestroyWindow();
  }
  win::test::SetMonitors("0,0,1920,1080");
}

TEST_F(FrameworkTest, CommandLineJoinsArgumentsAndQuotesTheOnesWithBlanks) {
  struct Case {
    std::vector<std::wstring> arguments;
    std::wstring expected;
  } cases[] = {
      {{}, L""},
      {{L"--autorun"}, L"--autorun"},
      {{L"/v", L"1.2.3", L"/u", L"https://host/a b.exe"}, L"/v 1.2.3 /u \"https://host/a b.exe\""},
      {{L"a b", L"c"}, L"\"a b\" c"},
      {{L""}, L"\"\""},
      {{L"say \"hi\""}, L"\"say \\\"hi\\\"\""},
      {{L"C:\\dir with blanks\\"}, L"\"C:\\dir with blanks\\\\\""},
  };
  for (const Case& c : cases) {
    TestApp app;
    app.SetCommandLine(c.arguments);
    EXPECT_EQ(c.expected, std::wstring(app.m_lpCmdLine));
  }
}

class LifeApp : public CWinApp {
 public:
  explicit LifeApp(bool start) : _start(start) {}
  BOOL InitInstance() override {
    steps.push_back("init");
    if (_start) PostQuitMessage(3);
    return _start ? TRUE : FALSE;
  }
  int ExitInstance() override {
    steps.push_back("exit");
    return _start ? CWinApp::ExitInstance() : 9;
  }
  std::vector<std::string> steps;

 private:
  bool _start;
};

TEST_F(FrameworkTest, InitInstanceFalseStillRunsExitInstance) {
  for (bool start : {false, true}) {
    LifeApp app(start);
    char name[] = "MorvaneKelda";
    char flag[] = "--autorun";
    char* argv[] = {name, flag, nullptr};
    EXPECT_EQ(start ? 3 : 9, AfxWinMain(2, argv)) << start;
    EXPECT_EQ((std::vector<std::string>{"init", "exit"}), app.steps) << start;
    EXPECT_STREQ(L"--autorun", app.m_lpCmdLine);
    EXPECT_EQ(&app, AfxGetApp());
  }
}

// A library's application object, built as the test program loads, before any program's.
class LibraryApp : public CWinApp {
 public:
  LibraryApp() : CWinApp(LibraryModule{}) {}
  BOOL InitInstance() override {
    ++inits;
    return CWinApp::InitInstance();
  }
  int ExitInstance() override {
    ++exits;
    return CWinApp::ExitInstance();
  }
  int inits = 0, exits = 0;
};
LibraryApp gLibraryApp;

TEST_F(FrameworkTest, ALibrarysApplicationIsNeverTheProgramsAndRunsAtLoadAndUnload) {
  EXPECT_EQ(nullptr, AfxGetApp()) << "built first, the library's object did not become the program's";
  EXPECT_STREQ(L"platform_afx_tests", gLibraryApp.m_pszAppName) << "named after the file that holds it";
  {
    AfxLibraryApp load(gLibraryApp);
    EXPECT_TRUE(load.Initialized());
    EXPECT_EQ(1, gLibraryApp.inits);
    EXPECT_EQ(0, gLibraryApp.exits);
  }
  EXPECT_EQ(1, gLibraryApp.exits);
  CWinApp program(L"MorvaneKelda");
  EXPECT_EQ(&program, AfxGetApp());
}

TEST_F(FrameworkTest, EscapeInADialogIsCancelAndReturnIsOk) {
  struct Case {
    UINT key;
    int result;
  } cases[] = {{VK_ESCAPE, IDCANCEL}, {VK_RETURN, IDOK}};
  for (const Case& c : cases) {
    CDialog dialog;
    // The dialog host's template: style 0x80C808C8 and nothing else.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 36);
    auto* t = static_cast<DLGTEMPLATE*>(GlobalLock(block));
    t->style = 0x80C808C8;
    GlobalUnlock(block);
    ASSERT_TRUE(dialog.CreateIndirect(block, nullptr));
    GlobalFree(block);
    EXPECT_EQ(DWORD(0x80C808C8), dialog.GetStyle());
    wchar_t cls[16];
    GetClassNameW(dialog.m_hWnd, cls, 16);
    EXPECT_STREQ(L"#32770", cls);
    dialog.ShowWindow(SW_SHOW);
    EXPECT_EQ(dialog.m_hWnd, GetFocus());
    win::test::KeyPress(c.key);
    Pump();
    EXPECT_EQ(c.result, dialog.m_nModalResult) << c.key;
    EXPECT_FALSE(dialog.IsWindowVisible()) << c.key;  // ended: hidden, not destroyed
    EXPECT_TRUE(dialog.IsWindow()) << c.key;
    dialog.DestroyWindow();
  }
}

TEST_F(FrameworkTest, HeadlessMessageBoxWritesItsLineAndAnswersTheTestsChoice) {
  std::vector<std::wstring> lines;
  win::test::SetDebugOutputSink([&](const std::wstring& line) { lines.push_back(line); });
  EXPECT_EQ(IDOK, MessageBoxW(nullptr, L"GDI+ 초기화 실패", L"Kelda", MB_OK));
  win::test::SetMessageBoxAnswer(IDNO);
  TestApp app;
  EXPECT_EQ(IDNO, AfxMessageBox(L"Update now?", MB_YESNO));
  win::test::SetMessageBoxAnswer(IDOK);
  win::test::SetDebugOutputSink(nullptr);
  ASSERT_EQ(2u, lines.size());
  EXPECT_EQ(L"MessageBox: Kelda: GDI+ 초기화 실패\n", lines[0]);
  EXPECT_EQ(std::wstring(L"MessageBox: ") + app.m_pszAppName + L": Update now?\n", lines[1]);
}

}  // namespace
