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

// The shell's "open" of an address (ShellExecute with the verb "open"): the desktop's opener,
// xdg-open from PATH, is started with the address as its one argument, and not waited for.
// Only an address whose scheme is one of schemes (lower case; compared without regard to
// case) is handed on, and only one without control characters. ERROR_SUCCESS once the opener
// is started; ERROR_ACCESS_DENIED for an address refused, or the error of the start.
DWORD ShellOpenUrl(const std::string& url, const std::vector<std::string>& schemes);

}  // namespace process
}  // namespace win
