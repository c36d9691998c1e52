// Starting other programs. A program is always started with an argument vector, never
// through a shell, so no text that reaches an argument can change what runs.
#pragma once

#include <string>
#include <vector>

#include "platform/win/WinDef.h"

namespace win {
namespace process {

// Starts program (a path, or a bare name looked up in PATH) with args and waits without limit
// for it to end. ERROR_SUCCESS with its exit code, or the Windows error of why it could not
// be started (ERROR_FILE_NOT_FOUND, ERROR_ACCESS_DENIED, ...).
DWORD RunAndWait(const std::string& program, const std::vector<std::string>& args, DWORD& exitCode);

// The Windows error for a POSIX errno of a failed start.
DWORD ErrorFromErrno(int error);

}  // namespace process
}  // namespace win
