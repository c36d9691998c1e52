// A process held still over ptrace while its dump is written: every thread seized and
// interrupted, its registers read, and all let go again when the object goes.
#pragma once

#include <sys/types.h>
#include <sys/user.h>

#include <chrono>
#include <vector>

#include "platform/win/WinDef.h"

namespace win::crash {

struct ThreadState {
  pid_t tid = 0;
  user_regs_struct regs{};
  user_fpregs_struct fpregs{};
  bool haveFpregs = false;
  int stopSignal = 0;  // the signal it was about to take when it stopped; handed back on detach
  bool ready = false;  // stopped and its registers read
};

class Tracee {
 public:
  Tracee() = default;
  ~Tracee();
  Tracee(const Tracee&) = delete;
  Tracee& operator=(const Tracee&) = delete;

  // Stops every thread of pid, threads started meanwhile included. ERROR_SUCCESS with every
  // thread stopped and read; ERROR_INVALID_PARAMETER for no such process, ERROR_ACCESS_DENIED
  // when tracing is refused, ERROR_TIMEOUT when a thread has not stopped within wait.
  DWORD Attach(pid_t pid, std::chrono::milliseconds wait);

  // The main thread first, then the others in the order the kernel lists them.
  const std::vector<ThreadState>& Threads() const { return _threads; }

 private:
  void DetachAll();

  pid_t _pid = 0;
  std::vector<ThreadState> _threads;
};

}  // namespace win::crash
