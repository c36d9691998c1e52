// The error reporter's application: one instance per user, the command line (`/s 1`: wait
// for the phone's support app), and the window that collects the report: the skinned one on
// a display, else the console.
#pragma once

#include <cstdio>
#include <memory>

#include "faultcast/ConsoleReportFrame.h"
#include "faultcast/SMainDialogFrame.h"
#include "platform/text/CString.h"
#include "platform/win/WinDef.h"
#include "toolkit/core/SGUIApp.h"

class SFont;

class SGUIMain : public SGUIApp {
 public:
  static constexpr const wchar_t* kMutexName = L"faultcast{4D2F0854-9F12-4600-A8DD-A7475BEC6518}";

  // commandLine: what follows the program's name; cancelFd and out as the frame takes them.
  SGUIMain(CString commandLine, int cancelFd, FILE* out, std::shared_ptr<win::Clock> clock = nullptr);
  ~SGUIMain() override;
  SGUIMain(const SGUIMain&) = delete;
  SGUIMain& operator=(const SGUIMain&) = delete;

  // TRUE to run the loop; FALSE when another instance runs.
  BOOL InitInstance() override;
  // The loop until the window closes, then ExitInstance; the program's exit code.
  int Run() override;
  int ExitInstance() override;

  // Whether the command line asks for the support-app check ("/s" with the value 1).
  static bool WantsQuorvelCheck(const CString& commandLine);
  ConsoleReportFrame* Frame() { return _frame.get(); }
  SMainDialogFrame* Window() { return _window.get(); }

 private:
  void ReleaseInstanceMutex();
  // The skinned window, made; false when it cannot be made.
  bool MakeWindowFrame();

  const CString _commandLine;
  const int _cancelFd;
  FILE* const _out;
  std::shared_ptr<win::Clock> _clock;
  HANDLE _mutex = nullptr;
  int _result = 1;
  bool _imageWorker = false;
  std::shared_ptr<SFont> _defaultFont;
  // Without a display the console is the window.
  std::unique_ptr<ConsoleReportFrame> _frame;
  std::unique_ptr<SMainDialogFrame> _window;
};
