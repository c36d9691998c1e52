#include "toolkit/core/SThreadBase.h"

#include "corvex/Log.h"
#include "platform/sync/Thread.h"

SThreadBase::SThreadBase(const wchar_t* name) : _name(name ? name : L"") {
  win::InitializeCriticalSectionEx(&_lock, 0, 0);
}

SThreadBase::~SThreadBase() {
  // Freeing the object under a running thread would leave it working on freed memory.
  if (!Stop()) win::WaitForSingleObject(_thread.load(), INFINITE);
  {
    win::CriticalSectionLock hold(&_lock);
    if (HANDLE thread = _thread.exchange(nullptr)) win::CloseHandle(thread);
    if (_stopEvent) win::CloseHandle(_stopEvent);
    _stopEvent = nullptr;
  }
  win::DeleteCriticalSection(&_lock);
}

bool SThreadBase::Start() {
  win::CriticalSectionLock hold(&_lock);
  if (IsRunning()) return false;
  // The previous thread has ended: nothing uses its handles any more.
  if (HANDLE previous = _thread.exchange(nullptr)) win::CloseHandle(previous);
  if (_stopEvent) win::CloseHandle(_stopEvent);
  _stopEvent = win::CreateEventW(nullptr, FALSE, FALSE, nullptr);
  if (!_stopEvent) return false;
  const uintptr_t thread = win::_beginthreadex(nullptr, 0, ThreadProc, this, 0, nullptr);
  if (thread == 0 || thread == uintptr_t(-1)) return false;
  _thread.store(reinterpret_cast<HANDLE>(thread));
  return true;
}

bool SThreadBase::Stop() {
  win::CriticalSectionLock hold(&_lock);
  if (!IsRunning()) return true;
  const DWORD timeout = GetStopTimeout();
  if (win::SetEvent(_stopEvent) && win::WaitForSingleObject(_thread.load(), timeout) == win::WAIT_OBJECT_0)
    return true;
  if (!IsRunning()) return true;
  _Log(3, L"SThreadBase::Stop", __LINE__, L"The thread %s has not stopped within %u ms; it keeps running.",
       _name.c_str(), timeout);
  return false;
}

bool SThreadBase::IsRunning() const {
  const HANDLE thread = _thread.load();
  DWORD code = 0;
  return thread && win::GetExitCodeThread(thread, &code) && code == win::STILL_ACTIVE;
}

unsigned SThreadBase::ThreadProc(void* self) {
  auto* thread = static_cast<SThreadBase*>(self);
  DWORD code = DWORD(-1);
  if (thread->OnThreadStart()) {
    code = thread->Run();
    thread->OnThreadEnd();
  }
  return code;
}
