// faultcast [/s 1]
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "faultcast/SGUIMain.h"
#include "platform/afx/WinApp.h"
#include "platform/base/Signals.h"
#include "platform/text/Convert.h"

int main(int argc, char** argv) {
  // Blocked before any thread starts, so that every thread leaves them to the loop's
  // descriptor: Ctrl-C or a stop request is the user's Cancel.
  const int cancelFd = win::base::BlockStopSignals();

  std::vector<std::wstring> args;
  for (int i = 1; i < argc; ++i) args.push_back(win::Utf8ToWide(argv[i]));
  int result = 1;
  {
    SGUIMain app(CString(win::JoinCommandLine(args)), cancelFd, stdout);
    // A second instance ends at once, as if nothing had been asked of it.
    result = app.InitInstance() ? app.Run() : (app.ExitInstance(), 0);
  }
  if (cancelFd >= 0) close(cancelFd);
  return result;
}
