// The update client's application: one instance per user, the command line
// `/v "<version>" /u "<address>"`, the live-update flag while it works, and the window that
// downloads and runs the installer: the skinned one on a display, else the console. Every
// path ends with exit code 0. Main thread only.
#pragma once

#include <cstdio>
#include <memory>

#include "novaup/ConsoleUpdateFrame.h"
#include "novaup/SMainDialogFrame.h"
#include "platform/text/CString.h"
#include "platform/win/WinDef.h"
#include "toolkit/core/SGUIApp.h"

class SGUIMain : public SGUIApp {
 public:
  static constexpr const wchar_t* kMutexName = L"novaup{BB9F9863-CDF6-4783-9600-A12A1A6782F4}";

  // commandLine: what follows the program's name; cancelFd and out as the frame takes them.
  SGUIMain(CString commandLine, int cancelFd, FILE* out);
  ~SGUIMain() override;
  SGUIMain(const SGUIMain&) = delete;
  SGUIMain& operator=(const SGUIMain&) = delete;

  // TRUE to run the loop; FALSE when another instance runs, a parameter is missing or the
  // window cannot be made. ExitInstance follows either way.
  BOOL InitInstance() override;
  // The loop until the window closes, then ExitInstance.
  int Run() override;
  int ExitInstance() override;

  // "/v" and "/u" of the command line.
  void ReadCommandLine();
  const CString& Version() const { return _version; }
  const CString& DownloadUrl() const { return _downloadUrl; }
  ConsoleUpdateFrame* Frame() { return _frame.get(); }
  SMainDialogFrame* Window() { return _window.get(); }

 private:
  void ReleaseInstanceMutex();
  // The skinned window, shown; false when it cannot be made.
  bool ShowWindowFrame();

  const CString _commandLine;
  const int _cancelFd;
  FILE* const _out;
  CString _version;
  CString _downloadUrl;
  HANDLE _mutex = nullptr;
  // 1 when start-up ended because another instance runs or a parameter is missing: the live-
  // update flag then belongs to someone else and is left alone.
  int g_bExitCausedByError = 0;
  bool _imageWorker = false;
  // Without a display the console is the window.
  std::unique_ptr<ConsoleUpdateFrame> _frame;
  std::unique_ptr<SMainDialogFrame> _window;
};
