#include "platform/afx/WinApp.h"

#include <dlfcn.h>

#include <map>
#include <memory>
#include <mutex>
#include <tuple>

#include "platform/afx/Menu.h"
#include "platform/fs/Fs.h"
#include "platform/sync/Clock.h"
#include "platform/text/Convert.h"
#include "platform/text/Format.h"

namespace win {
namespace afx {
void SetCurrentThread(CWinThread* thread);
}  // namespace afx

namespace {

CWinApp* gApp = nullptr;
// The instance handle of the program: any value that is not NULL; nothing reads through it.
int gInstanceTag;

}  // namespace

CWinApp::CWinApp(const wchar_t* appName) {
  if (!gApp) gApp = this;
  if (appName) {
    _appName = appName;
  } else {
    const std::string path = fs::ModulePath();
    _appName = Utf8ToWide(path.substr(path.find_last_of('/') + 1));
  }
  m_pszAppName = _appName.c_str();
  m_lpCmdLine = _cmdLine.data();
  // The application's loop is the main thread's; it lives as long as the program.
  m_bAutoDelete = FALSE;
}

CWinApp::CWinApp(LibraryModule, const wchar_t* appName) {
  if (appName) {
    _appName = appName;
  } else {
    // The file that holds this object: the library, not the program that loaded it.
    Dl_info info{};
    const std::string path = dladdr(static_cast<const void*>(this), &info) && info.dli_fname ? info.dli_fname : "";
    _appName = Utf8ToWide(path.substr(path.find_last_of('/') + 1));
  }
  m_pszAppName = _appName.c_str();
  m_lpCmdLine = _cmdLine.data();
  m_bAutoDelete = FALSE;
}

AfxLibraryApp::AfxLibraryApp(CWinApp& app) : _app(app), _initialized(app.InitInstance()) {}

AfxLibraryApp::~AfxLibraryApp() { _app.ExitInstance(); }

CWinApp::~CWinApp() {
  if (gApp == this) gApp = nullptr;
}

BOOL CWinApp::InitInstance() { return TRUE; }
int CWinApp::Run() { return CWinThread::Run(); }
int CWinApp::ExitInstance() { return CWinThread::ExitInstance(); }
BOOL CWinApp::OnIdle(LONG lCount) { return CWinThread::OnIdle(lCount); }
BOOL CWinApp::ProcessMessageFilter(int, MSG*) { return FALSE; }

std::wstring QuoteCommandLineArgument(const std::wstring& argument) {
  if (!argument.empty() && argument.find_first_of(L" \t\"") == std::wstring::npos) return argument;
  // Backslashes count only before a quote: there they are doubled, and the quote escaped.
  std::wstring quoted = L"\"";
  size_t backslashes = 0;
  for (wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    if (c == L'"') {
      quoted.append(backslashes * 2 + 1, L'\\');
    } else {
      quoted.append(backslashes, L'\\');
    }
    backslashes = 0;
    quoted.push_back(c);
  }
  quoted.append(backslashes * 2, L'\\');
  quoted.push_back(L'"');
  return quoted;
}

std::wstring JoinCommandLine(const std::vector<std::wstring>& arguments) {
  std::wstring line;
  for (const std::wstring& a : arguments) {
    if (!line.empty()) line.push_back(L' ');
    line += QuoteCommandLineArgument(a);
  }
  return line;
}

void CWinApp::SetCommandLine(const std::vector<std::wstring>& arguments) {
  _cmdLine = JoinCommandLine(arguments);
  m_lpCmdLine = _cmdLine.data();
}

int AfxWinMain(int argc, char** argv) {
  CWinApp* app = gApp;
  if (!app) return -1;
  std::vector<std::wstring> arguments;
  for (int i = 1; i < argc; ++i) arguments.push_back(Utf8ToWide(argv[i]));
  app->SetCommandLine(arguments);
  app->m_hInstance = AfxGetInstanceHandle();
  app->m_nThreadID = GetCurrentThreadId();
  afx::SetCurrentThread(app);
  MSG msg;
  PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);
  const int code = app->InitInstance() ? app->Run() : app->ExitInstance();
  DeleteTemporaryWindows();
  DeleteTemporaryMenus();
  afx::SetCurrentThread(nullptr);
  return code;
}

CWinApp* AfxGetApp() { return gApp; }

CWnd* AfxGetMainWnd() {
  CWinThread* thread = AfxGetThread();
  return thread ? thread->GetMainWnd() : nullptr;
}

HINSTANCE AfxGetInstanceHandle() { return &gInstanceTag; }
HINSTANCE AfxGetResourceHandle() { return &gInstanceTag; }

BOOL AfxPreTranslateMessage(MSG* msg) {
  if (!msg) return FALSE;
  if (CWinApp* app = AfxGetApp(); app && app->ProcessMessageFilter(MSGF_DIALOGBOX, msg)) return TRUE;
  CWinThread* thread = AfxGetThread();
  if (thread) return thread->PreTranslateMessage(msg);
  return msg->hwnd ? afx::WalkPreTranslate(msg) : FALSE;
}

const wchar_t* AfxRegisterWndClass(UINT classStyle, HCURSOR cursor, HBRUSH background, HICON icon) {
  static std::mutex lock;
  static std::map<std::tuple<UINT, HCURSOR, HBRUSH, HICON>, std::unique_ptr<std::wstring>> names;
  std::lock_guard<std::mutex> guard(lock);
  auto& name = names[{classStyle, cursor, background, icon}];
  if (!name) {
    name = std::make_unique<std::wstring>(FormatW(L"Afx:%p:%x:%p:%p:%p", AfxGetInstanceHandle(), classStyle,
                                                  static_cast<void*>(cursor), static_cast<void*>(background),
                                                  static_cast<void*>(icon)));
    WNDCLASSEXW cls{};
    cls.cbSize = sizeof(cls);
    cls.style = classStyle;
    cls.lpfnWndProc = DefWindowProcW;
    cls.hInstance = AfxGetInstanceHandle();
    cls.hCursor = cursor;
    cls.hbrBackground = background;
    cls.hIcon = icon;
    cls.lpszClassName = name->c_str();
    RegisterClassExW(&cls);
  }
  return name->c_str();
}

}  // namespace win
