// The base of a worker thread object: one thread at a time, started and stopped by its owner,
// with a stop event that the thread's Run waits on.
//
// A thread is never ended from outside: Stop signals the stop event and waits
// GetStopTimeout() milliseconds; a thread that is still running then is logged by name and
// Stop answers false. The destructor waits for the thread, however long it takes, before it
// frees what the thread uses. A derived class whose Run uses the derived object's own members
// calls Stop (and waits) in its own destructor, since those members are gone by the time
// this base's destructor runs.
//
// Threads: Start, Stop and IsRunning may be called from any thread; one lock serialises them.
// OnThreadStart, Run and OnThreadEnd run on the new thread.
#pragma once

#include <atomic>
#include <string>

#include "platform/sync/Sync.h"

class SThreadBase {
 public:
  // name: how the log calls the thread when it does not stop.
  explicit SThreadBase(const wchar_t* name = L"SThreadBase");
  virtual ~SThreadBase();
  SThreadBase(const SThreadBase&) = delete;
  SThreadBase& operator=(const SThreadBase&) = delete;

  // True when a new thread was started; false when one is already running or the start failed.
  bool Start();
  // True when no thread runs afterwards; false when it is still running after the stop time-out.
  bool Stop();
  // True while a thread started by Start has not ended. Takes no lock, so the thread itself
  // may ask while its owner waits in Stop.
  bool IsRunning() const;

 protected:
  // False ends the thread at once with exit code -1, without Run or OnThreadEnd.
  virtual bool OnThreadStart() { return true; }
  // The thread's work; its result is the thread's exit code. Expected to return once the stop
  // event is signalled.
  virtual DWORD Run() = 0;
  // After Run has returned.
  virtual void OnThreadEnd() {}
  // How long Stop waits for the thread, in milliseconds.
  virtual DWORD GetStopTimeout() { return 1000; }

  // The stop event (auto-reset) of the running thread; it exists for the thread's whole life.
  HANDLE GetStopEvent() const { return _stopEvent; }
  // The running or last thread, for its exit code; null before the first Start. It stays
  // valid until the next Start or the destructor.
  HANDLE GetThreadHandle() const { return _thread.load(); }

 private:
  static unsigned ThreadProc(void* self);

  // Made by Start before the thread exists and closed only after it has ended, so that the
  // thread and Stop never see it come or go.
  HANDLE _stopEvent = nullptr;
  win::CRITICAL_SECTION _lock;
  std::atomic<HANDLE> _thread{nullptr};
  std::wstring _name;
};
