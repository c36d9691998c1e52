#include "platform/crash/core/Tracee.h"

#include <dirent.h>
#include <elf.h>
#include <sys/ptrace.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <set>
#include <string>

namespace win::crash {
namespace {

using Clock = std::chrono::steady_clock;

// A process that starts threads as fast as they are seized is given up on after this many
// passes over its thread list.
constexpr int kSeizePasses = 100;

std::vector<pid_t> ListThreads(pid_t pid) {
  std::vector<pid_t> tids;
  const std::string folder = "/proc/" + std::to_string(pid) + "/task";
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return tids;
  while (dirent* entry = ::readdir(dir)) {
    char* end = nullptr;
    const long tid = std::strtol(entry->d_name, &end, 10);
    if (end != entry->d_name && *end == '\0' && tid > 0) tids.push_back(pid_t(tid));
  }
  ::closedir(dir);
  std::sort(tids.begin(), tids.end());
  // The main thread first: it is the one a debugger shows as current.
  auto main = std::find(tids.begin(), tids.end(), pid);
  if (main != tids.end()) std::rotate(tids.begin(), main, main + 1);
  return tids;
}

void PauseBriefly() {
  const timespec pause{0, 1000000};
  ::nanosleep(&pause, nullptr);
}

enum class Stop { Stopped, Gone, TimedOut };

// Waits for the interrupted thread's stop; a signal that reached it first is kept for the
// detach, so that the process still receives it.
Stop AwaitStop(ThreadState& thread, Clock::time_point deadline) {
  for (;;) {
    int status = 0;
    const pid_t got = ::waitpid(thread.tid, &status, __WALL | WNOHANG);
    if (got == thread.tid) {
      if (WIFEXITED(status) || WIFSIGNALED(status)) return Stop::Gone;
      if (WIFSTOPPED(status)) {
        if ((status >> 16) == 0) thread.stopSignal = WSTOPSIG(status);
        return Stop::Stopped;
      }
    } else if (got < 0 && errno != EINTR) {
      return Stop::Gone;
    }
    if (Clock::now() >= deadline) return Stop::TimedOut;
    PauseBriefly();
  }
}

bool ReadRegisters(ThreadState& thread) {
  iovec general{&thread.regs, sizeof(thread.regs)};
  if (::ptrace(PTRACE_GETREGSET, thread.tid, reinterpret_cast<void*>(NT_PRSTATUS), &general) != 0)
    return false;
  iovec floating{&thread.fpregs, sizeof(thread.fpregs)};
  thread.haveFpregs =
      ::ptrace(PTRACE_GETREGSET, thread.tid, reinterpret_cast<void*>(NT_PRFPREG), &floating) == 0;
  return true;
}

}  // namespace

Tracee::~Tracee() { DetachAll(); }

void Tracee::DetachAll() {
  for (const ThreadState& thread : _threads)
    ::ptrace(PTRACE_DETACH, thread.tid, nullptr, reinterpret_cast<void*>(intptr_t(thread.stopSignal)));
  _threads.clear();
}

DWORD Tracee::Attach(pid_t pid, std::chrono::milliseconds wait) {
  DetachAll();
  _pid = pid;
  if (pid <= 0 || (::kill(pid, 0) != 0 && errno == ESRCH)) return ERROR_INVALID_PARAMETER;
  const auto deadline = Clock::now() + wait;
  std::set<pid_t> seized;
  std::vector<ThreadState> stopped;
  for (int pass = 0;; ++pass) {
    std::vector<pid_t> fresh;
    for (pid_t tid : ListThreads(pid))
      if (!seized.count(tid)) fresh.push_back(tid);
    if (fresh.empty()) break;
    if (pass == kSeizePasses) {
      _threads = std::move(stopped);
      return ERROR_TIMEOUT;
    }
    for (pid_t tid : fresh) {
      if (::ptrace(PTRACE_SEIZE, tid, nullptr, nullptr) != 0) {
        if (errno == ESRCH) continue;  // ended between the listing and now
        const int error = errno;
        _threads = std::move(stopped);
        return error == EPERM || error == EACCES ? ERROR_ACCESS_DENIED : ERROR_INVALID_PARAMETER;
      }
      seized.insert(tid);
      ThreadState thread;
      thread.tid = tid;
      // Held in _threads from here on, so that a failure below still lets it go.
      stopped.push_back(thread);
      ::ptrace(PTRACE_INTERRUPT, tid, nullptr, nullptr);
    }
    // Each new thread is stopped before the list is read again: a stopped thread starts
    // no further ones.
    for (auto it = stopped.begin(); it != stopped.end();) {
      if (it->ready) {
        ++it;
        continue;
      }
      const Stop stop = AwaitStop(*it, deadline);
      if (stop == Stop::TimedOut) {
        _threads = std::move(stopped);
        return ERROR_TIMEOUT;
      }
      if (stop == Stop::Gone || !ReadRegisters(*it)) {
        if (stop != Stop::Gone) ::ptrace(PTRACE_DETACH, it->tid, nullptr, nullptr);
        it = stopped.erase(it);
        continue;
      }
      it->ready = true;
      ++it;
    }
  }
  _threads = std::move(stopped);
  if (_threads.empty()) return ERROR_INVALID_PARAMETER;
  if (_threads.front().tid != pid) {
    auto main =
        std::find_if(_threads.begin(), _threads.end(), [pid](const ThreadState& t) { return t.tid == pid; });
    if (main != _threads.end()) std::rotate(_threads.begin(), main, main + 1);
  }
  return ERROR_SUCCESS;
}

}  // namespace win::crash
