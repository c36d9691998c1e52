#include "platform/crash/MiniDump.h"

#include <fcntl.h>

#include "platform/crash/core/ElfCore.h"
#include "platform/crash/core/Tracee.h"

namespace win {
namespace {

// A thread busy in the kernel (a page fault on a slow disk) stops when it comes back; longer
// than this and the dump is given up rather than holding the process.
constexpr std::chrono::milliseconds kStopWait{10000};

}  // namespace

BOOL MiniDumpWriteDump(HANDLE process, DWORD processId, int fd, MINIDUMP_TYPE dumpType,
                       const void* exceptionParam, const void* userStreamParam, const void* callbackParam) {
  if (!process || exceptionParam || userStreamParam || callbackParam || processId == 0 ||
      processId > DWORD(INT32_MAX)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  crash::Tracee tracee;
  if (const DWORD error = tracee.Attach(pid_t(processId), kStopWait); error != ERROR_SUCCESS) {
    SetLastError(error);
    return FALSE;
  }
  if (const DWORD error = crash::WriteCore(pid_t(processId), tracee.Threads(), dumpType, fd);
      error != ERROR_SUCCESS) {
    SetLastError(error);
    return FALSE;
  }
  return TRUE;
}

}  // namespace win
