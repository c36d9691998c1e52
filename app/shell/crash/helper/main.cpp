// kelda-crashhelper: the part of the crash handler that cannot run inside a signal handler.
// Started by the crashed process with
//   --processId <pid> --threadId <tid> --exceptionPointers <address> --dumpType <type>
//   --filename <path>
// it writes the dump of that process with the fault's record (the pointers are the crashed
// process's), walks the faulting thread's stack from the fault, and sends its records
// (crash/CrashHelperProtocol.h) on standard output. Exit code 0 when it got that far, 1 for
// bad arguments or a file that could not be made.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/shell/crash/CrashHelperProtocol.h"
#include "app/shell/crash/StackWalker.h"
#include "platform/base/Io.h"
#include "platform/crash/MiniDump.h"
#include "platform/crash/ProcessMemory.h"
#include "platform/process/Process.h"
#include "platform/sync/Sync.h"

namespace {

void Send(char kind, const std::string& text) {
  std::string record(1, kind);
  record += text;
  record.push_back('\0');
  win::base::WriteAll(1, record);
}

bool Number(const char* text, unsigned long long& value) {
  char* end = nullptr;
  errno = 0;
  value = std::strtoull(text, &end, 0);
  return errno == 0 && end != text && *end == '\0' && text[0] >= '0' && text[0] <= '9';
}

}  // namespace

int main(int argc, char** argv) {
  unsigned long long pid = 0, tid = 0, pointers = 0, type = 0;
  const char* file = nullptr;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    const char* value = argv[i + 1];
    bool ok = true;
    if (option == "--processId")
      ok = Number(value, pid);
    else if (option == "--threadId")
      ok = Number(value, tid);
    else if (option == "--exceptionPointers")
      ok = Number(value, pointers);
    else if (option == "--dumpType")
      ok = Number(value, type);
    else if (option == "--filename")
      file = value;
    else
      ok = false;
    if (!ok) {
      std::fprintf(stderr, "kelda-crashhelper: bad option %s\n", option.c_str());
      return 1;
    }
  }
  if (!pid || !tid || !pointers || !file || pid > 0x7FFFFFFF || tid > 0x7FFFFFFF || type > 0xFFFFFFFF) {
    std::fprintf(
        stderr,
        "kelda-crashhelper: --processId, --threadId, --exceptionPointers and --filename are needed\n");
    return 1;
  }
  const int fd = open(file, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    Send(crashhelper::kCreateFailed, std::to_string(win::process::ErrorFromErrno(errno)));
    return 1;
  }
  win::HANDLE process =
      win::OpenProcess(win::PROCESS_QUERY_INFORMATION | win::PROCESS_VM_READ, FALSE, win::DWORD(pid));
  auto* exceptionPointers = reinterpret_cast<win::EXCEPTION_POINTERS*>(uintptr_t(pointers));
  const win::MINIDUMP_EXCEPTION_INFORMATION info{win::DWORD(tid), exceptionPointers, TRUE};
  const bool dumped = process && win::MiniDumpWriteDump(process, win::DWORD(pid), fd, win::DWORD(type), &info,
                                                        nullptr, nullptr);
  Send(crashhelper::kDumpResult, std::to_string(dumped ? 0u : unsigned(win::GetLastError())));
  close(fd);

  win::EXCEPTION_POINTERS remote{};
  win::CONTEXT context{};
  if (win::crash::ReadProcessWhole(pid_t(pid), pointers, &remote, sizeof(remote)) &&
      win::crash::ReadProcessWhole(pid_t(pid), uintptr_t(remote.ContextRecord), &context, sizeof(context))) {
    StackWalker walker(StackWalker::OptionsAll, nullptr, win::DWORD(pid), process);
    walker.WalkCallstack(win::DWORD(tid), &context);
    Send(crashhelper::kWalkerText, walker.Text());
  }
  if (process) win::CloseHandle(process);
  return 0;
}
