// novaup /v "<version>" /u "<address of the installer>"
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "novaup/SGUIMain.h"
#include "platform/afx/WinApp.h"
#include "platform/base/Signals.h"
#include "platform/text/Convert.h"

int main(int argc, char** argv) {
  // Blocked before any thread starts, so that every thread leaves them to the loop's
  // descriptor: Ctrl-C or a stop request is the user's confirmed Cancel.
  const int cancelFd = win::base::BlockStopSignals();

  std::vector<std::wstring> args;
  for (int i = 1; i < argc; ++i) args.push_back(win::Utf8ToWide(argv[i]));
  SGUIMain app(CString(win::JoinCommandLine(args)), cancelFd, stdout);
  if (app.InitInstance())
    app.Run();
  else
    app.ExitInstance();
  if (cancelFd >= 0) close(cancelFd);
  return 0;
}
