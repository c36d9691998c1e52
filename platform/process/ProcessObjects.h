// Inside the process area: what a process handle stands for, shared by the starting calls
// and the shell's open.
#pragma once

#include <sys/types.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/Export.h"
#include "platform/process/Process.h"

PLATFORM_API_BEGIN

namespace win::process {

struct ProcessState {
  std::mutex m;
  pid_t pid = 0;
  int pidfd = -1;      // -1 where the kernel has no process descriptors
  bool child = false;  // started here, so reaped here
  bool reaped = false;
  DWORD exitCode = STILL_ACTIVE;
  std::optional<DWORD> terminatedWith;

  ~ProcessState();
  // Whether the process has ended; reaps a child that has.
  bool Ended();
};

// A new handle (one reference) to the state.
HANDLE NewProcessHandle(std::shared_ptr<ProcessState> state);
// The state behind a process handle, or null for any other handle.
std::shared_ptr<ProcessState> StateOf(HANDLE handle);
// Starts program with argv (argv[0] included) in directory (empty: this process's); fills
// info with two handles when given, else the child is reaped once it ends.
DWORD StartProcess(const std::string& program, const std::vector<std::string>& argv,
                   const std::string& directory, PROCESS_INFORMATION* info);

}  // namespace win::process

PLATFORM_API_END
