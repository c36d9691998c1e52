#include "platform/crash/MiniDump.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>

#include "platform/crash/ProcessMemory.h"
#include "platform/crash/core/ElfCore.h"
#include "platform/crash/core/Tracee.h"

namespace win {
namespace {

// A thread busy in the kernel (a page fault on a slow disk) stops when it comes back; longer
// than this and the dump is given up rather than holding the process.
constexpr std::chrono::milliseconds kStopWait{10000};

// The record's pointers point into the dumped process, or into this one; either is read
// without touching memory that is not there.
bool ReadFrom(pid_t pid, bool remote, const void* address, void* to, size_t size) {
  return crash::ReadProcessWhole(remote ? pid : ::getpid(), uint64_t(uintptr_t(address)), to, size);
}

bool ReadFault(pid_t pid, const MINIDUMP_EXCEPTION_INFORMATION& info, crash::Fault& fault) {
  const bool remote = info.ClientPointers != FALSE;
  EXCEPTION_POINTERS pointers{};
  EXCEPTION_RECORD record{};
  CONTEXT context{};
  if (!ReadFrom(pid, remote, info.ExceptionPointers, &pointers, sizeof(pointers)) ||
      !ReadFrom(pid, remote, pointers.ExceptionRecord, &record, sizeof(record)) ||
      !ReadFrom(pid, remote, pointers.ContextRecord, &context, sizeof(context)))
    return false;
  fault.tid = pid_t(info.ThreadId);
  fault.info = record.SignalInfo;
  user_regs_struct& r = fault.regs;
  r.rax = context.Rax, r.rbx = context.Rbx, r.rcx = context.Rcx, r.rdx = context.Rdx;
  r.rsi = context.Rsi, r.rdi = context.Rdi, r.rbp = context.Rbp, r.rsp = context.Rsp;
  r.r8 = context.R8, r.r9 = context.R9, r.r10 = context.R10, r.r11 = context.R11;
  r.r12 = context.R12, r.r13 = context.R13, r.r14 = context.R14, r.r15 = context.R15;
  r.rip = context.Rip, r.eflags = context.EFlags, r.cs = context.SegCs;
  return true;
}

}  // namespace

BOOL MiniDumpWriteDump(HANDLE process, DWORD processId, int fd, MINIDUMP_TYPE dumpType,
                       const void* exceptionParam, const void* userStreamParam, const void* callbackParam) {
  if (!process || userStreamParam || callbackParam || processId == 0 || processId > DWORD(INT32_MAX)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  crash::Fault fault;
  const bool haveFault = exceptionParam != nullptr;
  if (haveFault && !ReadFault(pid_t(processId),
                              *static_cast<const MINIDUMP_EXCEPTION_INFORMATION*>(exceptionParam), fault)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  crash::Tracee tracee;
  if (const DWORD error = tracee.Attach(pid_t(processId), kStopWait); error != ERROR_SUCCESS) {
    SetLastError(error);
    return FALSE;
  }
  std::vector<crash::ThreadState> threads = tracee.Threads();
  if (haveFault) {
    auto faulting = std::find_if(threads.begin(), threads.end(),
                                 [&](const crash::ThreadState& t) { return t.tid == fault.tid; });
    if (faulting == threads.end()) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    // Segment and thread-area registers stay as the thread has them: the context does not
    // hold them, and they do not change in a signal handler.
    user_regs_struct regs = faulting->regs;
    const user_regs_struct& at = fault.regs;
    regs.rax = at.rax, regs.rbx = at.rbx, regs.rcx = at.rcx, regs.rdx = at.rdx, regs.rsi = at.rsi;
    regs.rdi = at.rdi, regs.rbp = at.rbp, regs.rsp = at.rsp, regs.r8 = at.r8, regs.r9 = at.r9;
    regs.r10 = at.r10, regs.r11 = at.r11, regs.r12 = at.r12, regs.r13 = at.r13, regs.r14 = at.r14;
    regs.r15 = at.r15, regs.rip = at.rip, regs.eflags = at.eflags;
    regs.orig_rax = ~0ULL;  // not in a system call
    faulting->regs = regs;
    faulting->stopSignal = 0;
    std::rotate(threads.begin(), faulting, faulting + 1);
  }
  if (const DWORD error =
          crash::WriteCore(pid_t(processId), threads, dumpType, fd, haveFault ? &fault : nullptr);
      error != ERROR_SUCCESS) {
    SetLastError(error);
    return FALSE;
  }
  return TRUE;
}

}  // namespace win
