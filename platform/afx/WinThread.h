// The framework's threads. A user-interface thread (a class derived from CWinThread, started
// with AfxBeginThread<T>) has its message queue before AfxBeginThread returns, so a
// PostThreadMessage right after is never lost; it runs InitInstance, then (when that answers
// TRUE) its message loop, whose thread messages go to the ON_THREAD_MESSAGE entries of its
// message map; ExitInstance ends it. The worker form runs one function on a plain thread.
#pragma once

#include "platform/afx/CmdTarget.h"
#include "platform/sync/Thread.h"
#include "platform/win/Queue.h"
#include "platform/base/Export.h"

PLATFORM_API_BEGIN

namespace win {

class CWnd;

using AFX_THREADPROC = UINT (*)(void* parameter);

class CWinThread : public CCmdTarget {
 public:
  CWinThread();
  CWinThread(AFX_THREADPROC proc, void* parameter);
  ~CWinThread() override;
  CWinThread(const CWinThread&) = delete;
  CWinThread& operator=(const CWinThread&) = delete;

  CWnd* m_pMainWnd = nullptr;
  DWORD m_nThreadID = 0;
  HANDLE m_hThread = nullptr;
  // Deletes the object when its thread ends.
  BOOL m_bAutoDelete = TRUE;
  // The message the loop retrieved last.
  MSG m_msgCur{};

  // Starts the thread; with CREATE_SUSPENDED it waits for ResumeThread. Answers once the
  // new thread's queue exists.
  BOOL CreateThread(DWORD flags = 0, UINT stackSize = 0, void* security = nullptr);
  DWORD ResumeThread();
  BOOL SetThreadPriority(int priority) { return ::win::SetThreadPriority(m_hThread, priority); }
  int GetThreadPriority() { return ::win::GetThreadPriority(m_hThread); }
  BOOL PostThreadMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    return PostThreadMessageW(m_nThreadID, message, wParam, lParam);
  }
  operator HANDLE() const { return m_hThread; }

  // FALSE: the thread ends without its loop (after ExitInstance).
  virtual BOOL InitInstance();
  // The message loop: OnIdle while the queue is empty and it answers TRUE, then the next
  // message through PreTranslateMessage, TranslateMessage and DispatchMessage; WM_QUIT ends
  // it with ExitInstance's answer.
  virtual int Run();
  // Answers the exit code: the wParam of the WM_QUIT that ended the loop.
  virtual int ExitInstance();
  // 0: WM_IDLEUPDATECMDUI to the main window; 1: the temporary wrappers are freed. More is
  // wanted while lCount < 1.
  virtual BOOL OnIdle(LONG lCount);
  // Thread messages go to the thread's message map; window messages to the windows' own
  // PreTranslateMessage up the parent chain, then to the main window's when the message is
  // for another top-level window.
  virtual BOOL PreTranslateMessage(MSG* msg);
  virtual BOOL ProcessMessageFilter(int code, MSG* msg);
  virtual BOOL PumpMessage();
  virtual CWnd* GetMainWnd();

 protected:
  const MessageMap* GetMessageMap() const override;

 public:
  static const MessageMap* GetThisMessageMap();

 private:
  static DWORD ThreadEntry(void* self);
  AFX_THREADPROC _proc = nullptr;
  void* _parameter = nullptr;
  HANDLE _started = nullptr;
  HANDLE _go = nullptr;
};

// The calling thread's framework thread (the application object on the main thread).
CWinThread* AfxGetThread();

namespace afx {
// The pre-translation of a window message: its window and parents, then the main window.
BOOL WalkPreTranslate(MSG* msg);
// Starts the thread object at its priority (it runs only once the priority is set); FALSE
// when the thread cannot be made, and the object is then the caller's to delete.
BOOL StartThread(CWinThread* thread, int priority, UINT stackSize, DWORD flags, void* security);
}  // namespace afx

// A user-interface thread of class T (default-constructed). NULL when it cannot start.
template <typename T>
T* AfxBeginThread(int priority = THREAD_PRIORITY_NORMAL, UINT stackSize = 0, DWORD flags = 0,
                  void* security = nullptr) {
  T* thread = new T();
  if (!afx::StartThread(thread, priority, stackSize, flags, security)) {
    delete thread;
    return nullptr;
  }
  return thread;
}

CWinThread* AfxBeginThread(AFX_THREADPROC proc, void* parameter, int priority = THREAD_PRIORITY_NORMAL,
                           UINT stackSize = 0, DWORD flags = 0, void* security = nullptr);

}  // namespace win

PLATFORM_API_END
