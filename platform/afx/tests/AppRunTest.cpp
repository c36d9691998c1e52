// A whole headless program on the framework: the application's InitInstance makes its main
// frame and a hook thread, the user drags the frame's corner (the size loop keeps the
// frame's 16:9 rule while the hook sees every move), and closing the frame ends the program
// with ExitInstance's code.
#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <functional>
#include <vector>

#include "platform/afx/WinApp.h"
#include "platform/input/Hooks.h"
#include "platform/input/InputTest.h"
#include "platform/sync/Sync.h"
#include "platform/win/ModalLoop.h"
#include "platform/win/WinTest.h"

using namespace win;

namespace {

std::atomic<int> gMoves{0};

class MouseHookThread : public CWinThread {
 public:
  BOOL InitInstance() override { return TRUE; }
  int ExitInstance() override {
    if (_hook) UnhookWindowsHookEx(_hook);
    return CWinThread::ExitInstance();
  }
  void OnRunHook(WPARAM, LPARAM event) {
    _hook = SetWindowsHookExW(
        WH_MOUSE_LL,
        [](int code, WPARAM w, LPARAM l) -> LRESULT {
          if (w == WM_MOUSEMOVE) ++gMoves;
          return CallNextHookEx(nullptr, code, w, l);
        },
        nullptr, 0);
    SetEvent(reinterpret_cast<HANDLE>(event));
  }
  DECLARE_MESSAGE_MAP()

 private:
  HHOOK _hook = nullptr;
};

BEGIN_MESSAGE_MAP(MouseHookThread, CWinThread)
ON_THREAD_MESSAGE(1534, &MouseHookThread::OnRunHook)
END_MESSAGE_MAP()

// The main window's rule: 16:9 for the width plus a 34-pixel title bar, at least 770 x 467;
// its bottom-right corner sizes it.
class Frame : public CWnd {
 public:
  afx_msg LRESULT OnNcHitTest(CPoint p) {
    CRect r;
    GetWindowRect(&r);
    if (p.x >= r.right - 15 && p.y >= r.bottom - 15) return HTBOTTOMRIGHT;
    return CWnd::OnNcHitTest(p);
  }
  afx_msg void OnGetMinMaxInfo(MINMAXINFO* info) { info->ptMinTrackSize = POINT{770, 467}; }
  afx_msg void OnSizing(UINT side, RECT* r) {
    CWnd::OnSizing(side, r);
    r->bottom = r->top + (r->right - r->left) * 9 / 16 + 34;
  }
  afx_msg void OnExitSizeMove() {
    GetWindowRect(&sized);
    PostMessage(WM_CLOSE);
  }
  void PostNcDestroy() override {
    PostQuitMessage(5);
    delete this;
  }
  static inline CRect sized;
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(Frame, CWnd)
ON_WM_NCHITTEST()
ON_WM_GETMINMAXINFO()
ON_WM_SIZING()
ON_WM_EXITSIZEMOVE()
END_MESSAGE_MAP()

class DragApp : public CWinAppEx {
 public:
  BOOL InitInstance() override {
    auto* frame = new Frame();
    if (!frame->CreateEx(0, AfxRegisterWndClass(CS_DBLCLKS), L"Vesk Frame", WS_POPUP | WS_VISIBLE, 100, 100,
                         800, 484, nullptr, nullptr))
      return FALSE;
    m_pMainWnd = frame;
    _hooks = AfxBeginThread<MouseHookThread>(THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
    _hooks->m_bAutoDelete = FALSE;
    _hooks->ResumeThread();
    HANDLE hooked = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    _hooks->PostThreadMessage(1534, 0, LPARAM(hooked));
    WaitForSingleObject(hooked, 10000);
    CloseHandle(hooked);
    // The user's hand, one step each time the size loop has nothing to do.
    SetModalLoopIdleHook([this] {
      if (_script.empty()) return;
      auto step = _script.front();
      _script.pop_front();
      step();
    });
    win::test::MouseMove(POINT{895, 580});
    win::test::MouseDown();
    return TRUE;
  }
  int ExitInstance() override {
    SetModalLoopIdleHook(nullptr);
    m_pMainWnd = nullptr;
    _hooks->PostThreadMessage(WM_QUIT, 0, 0);
    WaitForSingleObject(_hooks->m_hThread, 10000);
    delete _hooks;
    return CWinAppEx::ExitInstance();
  }

 private:
  MouseHookThread* _hooks = nullptr;
  std::deque<std::function<void()>> _script{[] {
                                              win::test::MouseMove(POINT{1000, 550});
                                            },
                                            [] {
                                              win::test::MouseMove(POINT{1057, 560});
                                            },
                                            [] { win::test::MouseUp(); }};
};

TEST(AppRunTest, FrameHookThreadAndSizeLoopRunUnderTheApplication) {
  win::test::ResetInput();
  win::test::SetMonitors("0,0,1920,1080");
  DragApp app;
  char name[] = "MorvaneKelda";
  char* argv[] = {name, nullptr};
  EXPECT_EQ(5, AfxWinMain(1, argv));
  const CRect expected(100, 100, 1062, 675);
  EXPECT_TRUE(Frame::sized == expected) << Frame::sized.left << "," << Frame::sized.top << ","
                                        << Frame::sized.right << "," << Frame::sized.bottom;
  EXPECT_EQ(3, gMoves.load());  // the hook saw the press's move and both drags
}

// A second user-interface thread idles while the application's thread waits for it: its idle
// update must not wait on the main window's thread.
class IdleThread : public CWinThread {
 public:
  BOOL InitInstance() override { return TRUE; }
  BOOL OnIdle(LONG count) override {
    const BOOL more = CWinThread::OnIdle(count);
    if (count == 0) SetEvent(idled);
    return more;
  }
  HANDLE idled = nullptr;
};

class WaitingApp : public CWinAppEx {
 public:
  BOOL InitInstance() override {
    auto* frame = new Frame();
    if (!frame->CreateEx(0, AfxRegisterWndClass(CS_DBLCLKS), L"Vesk Frame", WS_POPUP | WS_VISIBLE, 100, 100,
                         800, 484, nullptr, nullptr))
      return FALSE;
    m_pMainWnd = frame;
    auto* thread = AfxBeginThread<IdleThread>(THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
    thread->m_bAutoDelete = FALSE;
    thread->idled = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    thread->ResumeThread();
    idledInTime = WaitForSingleObject(thread->idled, 3000) == WAIT_OBJECT_0;
    // Had it waited on us, answering its message lets it go on to its end.
    for (int i = 0; !idledInTime && i < 1000 && WaitForSingleObject(thread->idled, 10) != WAIT_OBJECT_0; ++i) {
      MSG msg;
      while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    }
    thread->PostThreadMessage(WM_QUIT, 0, 0);
    WaitForSingleObject(thread->m_hThread, 10000);
    CloseHandle(thread->idled);
    delete thread;
    frame->DestroyWindow();
    return FALSE;
  }
  int ExitInstance() override {
    m_pMainWnd = nullptr;
    return CWinAppEx::ExitInstance();
  }
  static inline bool idledInTime = false;
};

TEST(AppRunTest, AnotherUiThreadsIdleDoesNotWaitForTheMainWindowsThread) {
  win::test::ResetInput();
  win::test::SetMonitors("0,0,1920,1080");
  WaitingApp app;
  char name[] = "MorvaneKelda";
  char* argv[] = {name, nullptr};
  AfxWinMain(1, argv);
  EXPECT_TRUE(WaitingApp::idledInTime);
}

}  // namespace
