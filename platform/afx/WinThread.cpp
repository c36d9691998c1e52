#include "platform/afx/WinThread.h"

#include "platform/afx/Menu.h"
#include "platform/afx/WinApp.h"
#include "platform/afx/Wnd.h"
#include "platform/sync/Sync.h"

namespace win {
namespace {

thread_local CWinThread* tThread = nullptr;

}  // namespace

CWinThread* AfxGetThread() { return tThread ? tThread : AfxGetApp(); }

namespace afx {
void SetCurrentThread(CWinThread* thread) { tThread = thread; }
}  // namespace afx

CWinThread::CWinThread() = default;

CWinThread::CWinThread(AFX_THREADPROC proc, void* parameter) : _proc(proc), _parameter(parameter) {}

CWinThread::~CWinThread() {
  if (m_hThread) CloseHandle(m_hThread);
  if (_started) CloseHandle(_started);
  if (_go) CloseHandle(_go);
}

const MessageMap* CWinThread::GetMessageMap() const { return GetThisMessageMap(); }

const MessageMap* CWinThread::GetThisMessageMap() {
  static constexpr MsgMapEntry none[] = {{0, nullptr, 0, 0, MsgMapEntry::Window, nullptr}};
  static const MessageMap map{&CCmdTarget::GetThisMessageMap, none};
  return &map;
}

BOOL CWinThread::CreateThread(DWORD flags, UINT stackSize, void* security) {
  _started = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  _go = CreateEventW(nullptr, TRUE, (flags & CREATE_SUSPENDED) ? FALSE : TRUE, nullptr);
  m_hThread = ::win::CreateThread(security, stackSize, &CWinThread::ThreadEntry, this, 0, &m_nThreadID);
  if (!m_hThread) return FALSE;
  // The queue is there before anybody can post to the thread.
  WaitForSingleObject(_started, INFINITE);
  return TRUE;
}

DWORD CWinThread::ResumeThread() {
  const bool waiting = WaitForSingleObject(_go, 0) != WAIT_OBJECT_0;
  SetEvent(_go);
  return waiting ? 1 : 0;
}

DWORD CWinThread::ThreadEntry(void* p) {
  auto* self = static_cast<CWinThread*>(p);
  tThread = self;
  MSG msg;
  PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);  // makes the queue
  SetEvent(self->_started);
  WaitForSingleObject(self->_go, INFINITE);
  DWORD code;
  if (self->_proc)
    code = self->_proc(self->_parameter);
  else if (self->InitInstance())
    code = DWORD(self->Run());
  else
    code = DWORD(self->ExitInstance());
  tThread = nullptr;
  DeleteTemporaryWindows();
  DeleteTemporaryMenus();
  if (self->m_bAutoDelete) delete self;
  return code;
}

BOOL CWinThread::InitInstance() { return FALSE; }

int CWinThread::Run() {
  for (LONG idle = 0;;) {
    MSG peek;
    while (!PeekMessageW(&peek, nullptr, 0, 0, PM_NOREMOVE) && OnIdle(idle++)) {
    }
    if (!PumpMessage()) return ExitInstance();
    if (m_msgCur.message != WM_KICKIDLE) idle = 0;
  }
}

BOOL CWinThread::PumpMessage() {
  if (!GetMessageW(&m_msgCur, nullptr, 0, 0)) return FALSE;
  if (m_msgCur.message != WM_KICKIDLE && !AfxPreTranslateMessage(&m_msgCur)) {
    TranslateMessage(&m_msgCur);
    DispatchMessageW(&m_msgCur);
  }
  return TRUE;
}

int CWinThread::ExitInstance() { return int(m_msgCur.wParam); }

BOOL CWinThread::OnIdle(LONG lCount) {
  if (lCount <= 0) {
    // Only this thread's own main window (not the application's, which another thread owns and
    // may delete meanwhile), and only when this thread made it: sending to another thread's
    // window from here would hold this thread's idle on a thread that may be waiting for it.
    if (CWnd* main = m_pMainWnd; main && main->m_hWnd && ::win::IsWindowVisible(main->m_hWnd) &&
                                   ::win::GetWindowThreadProcessId(main->m_hWnd, nullptr) == ::win::GetCurrentThreadId())
      ::win::SendMessageW(main->m_hWnd, WM_IDLEUPDATECMDUI, TRUE, 0);
  } else if (lCount == 1) {
    DeleteTemporaryWindows();
    DeleteTemporaryMenus();
  }
  return lCount < 1;
}

BOOL CWinThread::PreTranslateMessage(MSG* msg) {
  if (!msg->hwnd) {
    if (const MsgMapEntry* e = FindEntry(MsgMapEntry::Thread, msg->message)) {
      e->thunk(this, msg->wParam, msg->lParam);
      return TRUE;
    }
    return FALSE;
  }
  return afx::WalkPreTranslate(msg);
}

BOOL afx::WalkPreTranslate(MSG* msg) {
  // The message's window and its parents, up to its top-level window.
  for (HWND h = msg->hwnd; h;
       h = (GetWindowLongPtrW(h, GWL_STYLE) & WS_CHILD) ? ::win::GetParent(h) : nullptr)
    if (CWnd* w = CWnd::FromHandlePermanent(h); w && w->PreTranslateMessage(msg)) return TRUE;
  // The main window sees what goes to the thread's other top-level windows.
  CWnd* main = AfxGetMainWnd();
  if (main && main->m_hWnd && GetAncestor(msg->hwnd, GA_ROOT) != main->m_hWnd)
    return main->PreTranslateMessage(msg);
  return FALSE;
}

BOOL CWinThread::ProcessMessageFilter(int, MSG*) { return FALSE; }

CWnd* CWinThread::GetMainWnd() {
  if (m_pMainWnd) return m_pMainWnd;
  CWinApp* app = AfxGetApp();
  return app && app != this ? app->m_pMainWnd : nullptr;
}

BOOL afx::StartThread(CWinThread* thread, int priority, UINT stackSize, DWORD flags, void* security) {
  if (!thread->CreateThread(flags | CREATE_SUSPENDED, stackSize, security)) return FALSE;
  thread->SetThreadPriority(priority);
  if (!(flags & CREATE_SUSPENDED)) thread->ResumeThread();
  return TRUE;
}

CWinThread* AfxBeginThread(AFX_THREADPROC proc, void* parameter, int priority, UINT stackSize, DWORD flags,
                           void* security) {
  auto* thread = new CWinThread(proc, parameter);
  if (!afx::StartThread(thread, priority, stackSize, flags, security)) {
    delete thread;
    return nullptr;
  }
  return thread;
}

}  // namespace win
