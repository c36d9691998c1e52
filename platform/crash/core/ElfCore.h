// The ELF core file of a stopped process: its layout, built from the mappings and threads,
// and the writer that streams the memory into it.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/crash/core/Tracee.h"
#include "platform/crash/MiniDump.h"

namespace win::crash {

// One line of /proc/<pid>/maps.
struct Mapping {
  uint64_t start = 0;
  uint64_t end = 0;
  uint64_t offset = 0;  // in the file, bytes
  bool read = false, write = false, execute = false;
  std::string path;  // a file's path, "[stack]", "[vdso]", ... or empty
};

std::vector<Mapping> ParseMaps(std::string_view text);

// One segment of the core: a mapping, or the part of it that is dumped, with its bytes.
struct Segment {
  uint64_t start = 0;
  uint64_t end = 0;
  bool read = false, write = false, execute = false;
};

// The memory the dump type asks for (MiniDump.h says which), in address order.
// stackPointers are the threads' stack pointers.
std::vector<Segment> ChooseSegments(const std::vector<Mapping>& mappings, MINIDUMP_TYPE type,
                                    const std::vector<uint64_t>& stackPointers);

// The fault a dump is taken for: the thread, its registers at the fault and the signal.
struct Fault {
  pid_t tid = 0;
  user_regs_struct regs{};
  siginfo_t info{};
};

// Writes the core of the stopped process into fd; with a fault, threads[0] is the faulting
// thread and the notes carry its signal. ERROR_SUCCESS, or ERROR_DISK_FULL /
// ERROR_WRITE_FAULT when the file did not take it.
DWORD WriteCore(pid_t pid, const std::vector<ThreadState>& threads, MINIDUMP_TYPE type, int fd,
                const Fault* fault = nullptr);

}  // namespace win::crash
