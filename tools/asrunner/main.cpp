// asrunner <file>
//
// Opens the file (usually the main program) as the desktop's user, so that it never runs
// with the rights of an elevated caller such as an installer. Started as root on behalf of
// a user (sudo, pkexec), it hands the open to that user; as root on behalf of nobody it
// opens nothing and exits with 1. Started by the user, it opens the file itself. The file is
// every argument joined by blanks; without one nothing happens. Exit code 0 otherwise,
// whatever the open did; the steps go to the debugger output.
#include <unistd.h>

#include <string>

#include "platform/process/Process.h"
#include "platform/text/Convert.h"
#include "platform/text/DebugOutput.h"
#include "platform/text/Format.h"

int main(int argc, char** argv) {
  std::wstring file;
  for (int i = 1; i < argc; ++i) file += (i > 1 ? L" " : L"") + win::Utf8ToWide(argv[i]);
  if (file.empty()) return 0;
  if (::geteuid() != 0) {
    win::ShellExecuteW(nullptr, L"open", file.c_str(), L"", nullptr, win::SW_SHOWNORMAL);
    return 0;
  }
  win::process::DesktopUser user;
  if (!win::process::FindDesktopUser(user)) {
    win::OutputDebugStringW(L"[MorvaneKelda] asrunner: no desktop user to open it as; nothing opened\r\n");
    return 1;
  }
  const DWORD result = win::process::ShellOpenAsDesktopUser(user, file);
  win::OutputDebugStringW(win::FormatW(L"[MorvaneKelda] asrunner: open as %S (uid %u): %u\r\n",
                                       user.name.c_str(), unsigned(user.uid), unsigned(result))
                              .c_str());
  return result == win::ERROR_ACCESS_DENIED ? 1 : 0;
}
