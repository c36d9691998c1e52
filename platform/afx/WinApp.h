// The application object: one per program, constructed statically; AfxWinMain runs it on
// the main thread: InitInstance, then Run (the message loop) when it answered TRUE, or
// ExitInstance at once when it answered FALSE (so what InitInstance took, a single-instance
// mutex, is given back there); the program's exit code is ExitInstance's answer.
#pragma once

#include <string>
#include <vector>

#include "platform/afx/WinThread.h"
#include "platform/afx/Wnd.h"
#include "platform/base/Export.h"

PLATFORM_API_BEGIN

namespace win {

constexpr int MSGF_DIALOGBOX = 0;

class CWinApp : public CWinThread {
 public:
  // The first application object constructed is the program's.
  explicit CWinApp(const wchar_t* appName = nullptr);
  // The application object of a shared library built on the framework (a module of its own,
  // as on Windows): it never becomes the program's, however early the library is loaded, so
  // AfxGetApp goes on answering the program's. Its name is the library's file name unless
  // given. AfxLibraryApp runs it.
  struct LibraryModule {};
  explicit CWinApp(LibraryModule, const wchar_t* appName = nullptr);
  ~CWinApp() override;

  // The name of the program (its executable's name unless given).
  const wchar_t* m_pszAppName = nullptr;
  HINSTANCE m_hInstance = nullptr;
  // The arguments after the program's name, joined by single blanks; an argument that holds
  // a blank or a tab (or is empty) is enclosed in double quotes, with the quotes and
  // backslashes inside it escaped the way the Windows command line reads them back.
  wchar_t* m_lpCmdLine = nullptr;

  BOOL InitInstance() override;
  int Run() override;
  int ExitInstance() override;
  BOOL OnIdle(LONG lCount) override;
  // Sees every message the loops pre-translate, before any window does; TRUE consumes it.
  BOOL ProcessMessageFilter(int code, MSG* msg) override;

  // Sets m_lpCmdLine from the arguments (argv[1..]); AfxWinMain calls it.
  void SetCommandLine(const std::vector<std::wstring>& arguments);

 private:
  std::wstring _appName;
  std::wstring _cmdLine;
};

// What the framework does for a library's application object while the library is loaded
// and unloaded (on Windows, from the library's attach and detach): a static object of the
// library, built right after the application object, runs its InitInstance once and, when it
// is destroyed at unload, its ExitInstance. The library's loader thread; no loop runs.
class AfxLibraryApp {
 public:
  explicit AfxLibraryApp(CWinApp& app);
  ~AfxLibraryApp();
  AfxLibraryApp(const AfxLibraryApp&) = delete;
  AfxLibraryApp& operator=(const AfxLibraryApp&) = delete;

  // What InitInstance answered.
  BOOL Initialized() const { return _initialized; }

 private:
  CWinApp& _app;
  BOOL _initialized;
};

// Adds nothing to CWinApp.
class CWinAppEx : public CWinApp {
 public:
  using CWinApp::CWinApp;
};

// The program's entry: argv as main gets it (UTF-8).
int AfxWinMain(int argc, char** argv);

CWinApp* AfxGetApp();
// The calling thread's main window, else the application's.
CWnd* AfxGetMainWnd();
HINSTANCE AfxGetInstanceHandle();
HINSTANCE AfxGetResourceHandle();

// The framework's pre-translation of a message retrieved by a loop: the application's
// ProcessMessageFilter first (for every message, the application's Alt+F4 handling needs
// it), then the thread's PreTranslateMessage. TRUE: the message is consumed.
BOOL AfxPreTranslateMessage(MSG* msg);

// A window class of the given style, cursor, brush and icon, registered once per distinct
// set and named "Afx:<instance>:<style>:<cursor>:<brush>:<icon>" in hexadecimal; the name
// stays valid for the life of the process.
const wchar_t* AfxRegisterWndClass(UINT classStyle, HCURSOR cursor = nullptr, HBRUSH background = nullptr,
                                   HICON icon = nullptr);

// The quoting of one argument in m_lpCmdLine.
std::wstring QuoteCommandLineArgument(const std::wstring& argument);
// m_lpCmdLine of a program started with these arguments (argv[1..]): each quoted as above,
// joined by single blanks.
std::wstring JoinCommandLine(const std::vector<std::wstring>& arguments);

}  // namespace win

PLATFORM_API_END
