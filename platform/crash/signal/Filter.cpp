#include <sys/syscall.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <exception>

#include "platform/base/Signals.h"
#include "platform/crash/Exception.h"

namespace win {
namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP};

std::atomic<LPTOP_LEVEL_EXCEPTION_FILTER> gFilter{nullptr};
std::atomic<bool> gUncaughtCpp{false};
std::atomic<bool> gTerminateHooked{false};
std::terminate_handler gPreviousTerminate = nullptr;
// The thread that handles a fault right now (0: none).
std::atomic<pid_t> gHandling{0};

// Static, so that the filter gets pointers that stay valid in another process's view of this
// one (the crash helper reads them).
EXCEPTION_RECORD gRecord;
CONTEXT gContext;
EXCEPTION_POINTERS gPointers{&gRecord, &gContext};


// std::terminate's handler: marks the abort that follows as an uncaught C++ exception.
void OnTerminate() {
  gUncaughtCpp.store(true);
  if (gPreviousTerminate) gPreviousTerminate();
  std::abort();
}

void RestoreDefaults() {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  for (int s : kSignals) sigaction(s, &action, nullptr);
}

void OnFatalSignal(int signal, siginfo_t* info, void* ucontext) {
  const pid_t self = pid_t(syscall(SYS_gettid));
  pid_t none = 0;
  if (!gHandling.compare_exchange_strong(none, self)) {
    // A fault inside the filter itself: let the default action end the process.
    if (none == self) {
      RestoreDefaults();
      return;
    }
    // Another thread handles its fault and ends the process when it is done.
    for (;;) {
      const timespec pause{1, 0};
      nanosleep(&pause, nullptr);
    }
  }
  const int savedErrno = errno;
  crash::FillException(*info, ucontext, gUncaughtCpp.load(), gRecord, gContext);
  if (LPTOP_LEVEL_EXCEPTION_FILTER filter = gFilter.load()) filter(&gPointers);
  RestoreDefaults();
  errno = savedErrno;
  // Blocked while this handler runs; taken with the default action as it returns (a fault
  // would also come again at the faulting instruction).
  syscall(SYS_tgkill, getpid(), self, signal);
}

}  // namespace

LPTOP_LEVEL_EXCEPTION_FILTER SetUnhandledExceptionFilter(LPTOP_LEVEL_EXCEPTION_FILTER filter) {
  const LPTOP_LEVEL_EXCEPTION_FILTER previous = gFilter.exchange(filter);
  if (!filter) {
    RestoreDefaults();
    return previous;
  }
  base::EnsureAlternateSignalStack();
  if (!gTerminateHooked.exchange(true)) gPreviousTerminate = std::set_terminate(OnTerminate);
  struct sigaction action {};
  action.sa_sigaction = OnFatalSignal;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  // The other fatal signals wait while one is handled.
  for (int s : kSignals) sigaddset(&action.sa_mask, s);
  for (int s : kSignals) sigaction(s, &action, nullptr);
  return previous;
}

namespace crash {

DWORD ExceptionCodeOf(int signal, int code, uint64_t faultAddress, uint64_t stackPointer, bool uncaughtCpp) {
  switch (signal) {
    case SIGSEGV:
      if (faultAddress + 0x10000 >= stackPointer && faultAddress < stackPointer + 0x1000 && faultAddress != 0)
        return EXCEPTION_STACK_OVERFLOW;
      return EXCEPTION_ACCESS_VIOLATION;
    case SIGBUS:
      return code == BUS_ADRALN ? EXCEPTION_DATATYPE_MISALIGNMENT : EXCEPTION_IN_PAGE_ERROR;
    case SIGILL:
      return code == ILL_PRVOPC || code == ILL_PRVREG ? EXCEPTION_PRIV_INSTRUCTION : EXCEPTION_ILLEGAL_INSTRUCTION;
    case SIGFPE:
      switch (code) {
        case FPE_INTDIV: return EXCEPTION_INT_DIVIDE_BY_ZERO;
        case FPE_INTOVF: return EXCEPTION_INT_OVERFLOW;
        case FPE_FLTDIV: return EXCEPTION_FLT_DIVIDE_BY_ZERO;
        case FPE_FLTOVF: return EXCEPTION_FLT_OVERFLOW;
        case FPE_FLTUND: return EXCEPTION_FLT_UNDERFLOW;
        case FPE_FLTRES: return EXCEPTION_FLT_INEXACT_RESULT;
        case FPE_FLTSUB: return EXCEPTION_ARRAY_BOUNDS_EXCEEDED;
        default: return EXCEPTION_FLT_INVALID_OPERATION;
      }
    case SIGTRAP:
      return code == TRAP_TRACE ? EXCEPTION_SINGLE_STEP : EXCEPTION_BREAKPOINT;
    case SIGABRT:
      return uncaughtCpp ? EXCEPTION_CPP_UNCAUGHT : STATUS_FATAL_APP_EXIT;
    default:
      return EXCEPTION_NONCONTINUABLE_EXCEPTION;
  }
}

void FillException(const siginfo_t& info, const void* ucontext, bool uncaughtCpp, EXCEPTION_RECORD& record,
                   CONTEXT& context) {
  std::memset(&record, 0, sizeof(record));
  std::memset(&context, 0, sizeof(context));
  const greg_t* g = static_cast<const ucontext_t*>(ucontext)->uc_mcontext.gregs;
  context.Rax = DWORD64(g[REG_RAX]);
  context.Rbx = DWORD64(g[REG_RBX]);
  context.Rcx = DWORD64(g[REG_RCX]);
  context.Rdx = DWORD64(g[REG_RDX]);
  context.Rsi = DWORD64(g[REG_RSI]);
  context.Rdi = DWORD64(g[REG_RDI]);
  context.Rbp = DWORD64(g[REG_RBP]);
  context.Rsp = DWORD64(g[REG_RSP]);
  context.R8 = DWORD64(g[REG_R8]);
  context.R9 = DWORD64(g[REG_R9]);
  context.R10 = DWORD64(g[REG_R10]);
  context.R11 = DWORD64(g[REG_R11]);
  context.R12 = DWORD64(g[REG_R12]);
  context.R13 = DWORD64(g[REG_R13]);
  context.R14 = DWORD64(g[REG_R14]);
  context.R15 = DWORD64(g[REG_R15]);
  context.Rip = DWORD64(g[REG_RIP]);
  context.EFlags = DWORD(g[REG_EFL]);
  // CSGSFS holds cs, gs and fs in its low three 16-bit parts.
  context.SegCs = WORD(uint64_t(g[REG_CSGSFS]));
  context.SegGs = WORD(uint64_t(g[REG_CSGSFS]) >> 16);
  context.SegFs = WORD(uint64_t(g[REG_CSGSFS]) >> 32);
  context.ErrorCode = DWORD64(g[REG_ERR]);
  context.TrapNo = DWORD64(g[REG_TRAPNO]);

  const uint64_t touched = uint64_t(reinterpret_cast<uintptr_t>(info.si_addr));
  const bool fromKernel = info.si_code > 0;
  record.ExceptionCode = ExceptionCodeOf(info.si_signo, info.si_code, fromKernel ? touched : 0, context.Rsp,
                                         uncaughtCpp);
  record.ExceptionAddress = reinterpret_cast<void*>(uintptr_t(context.Rip));
  record.SignalInfo = info;
  if (info.si_signo == SIGSEGV || info.si_signo == SIGBUS) {
    // The page fault's error code: bit 1 a write, bit 4 an instruction fetch.
    const uint64_t err = context.ErrorCode;
    record.NumberParameters = 2;
    record.ExceptionInformation[0] = (err & 0x10) ? 8 : (err & 0x2) ? 1 : 0;
    record.ExceptionInformation[1] = ULONG_PTR(touched);
  }
}

}  // namespace crash
}  // namespace win
