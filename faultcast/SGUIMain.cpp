#include "faultcast/SGUIMain.h"

#include "corvex/EnvironVar.h"
#include "corvex/Log.h"
#include "corvex/SUtil.h"
#include "lindra/Lindra.h"
#include "platform/sync/Sync.h"
#include "platform/text/DebugOutput.h"
#include "platform/win/backend/Backend.h"
#include "toolkit/core/SImageBindingTaskOperator.h"
#include "toolkit/rendering/SFont.h"

SGUIMain::SGUIMain(CString commandLine, int cancelFd, FILE* out, std::shared_ptr<win::Clock> clock)
    : _commandLine(std::move(commandLine)), _cancelFd(cancelFd), _out(out), _clock(std::move(clock)) {}

SGUIMain::~SGUIMain() {
  _window.reset();
  _frame.reset();
  ReleaseInstanceMutex();
}

bool SGUIMain::WantsQuorvelCheck(const CString& commandLine) {
  return SUtil::GetArgvValue(commandLine.GetString(), L"/s") == L"1";
}

BOOL SGUIMain::InitInstance() {
  constexpr const wchar_t* kFunction = L"SGUIMain::InitInstance";
  CString line;
  line.Format(L"[MorvaneKelda] [%s] m_lpCmdLine=[%s]\r\n", kFunction, _commandLine.GetString());
  win::OutputDebugStringW(line.GetString());
  _mutex = win::CreateMutexW(nullptr, FALSE, kMutexName);
  if (_mutex && win::GetLastError() == DWORD(win::ERROR_ALREADY_EXISTS)) {
    line.Format(L"[MorvaneKelda] [%s] faultcast.exe is already running.\r\n", kFunction);
    win::OutputDebugStringW(line.GetString());
    ReleaseInstanceMutex();
    return FALSE;
  }
  const CString language = EnvironVar::GetLanguage();
  AfxGetLocale()->SetLanguage(language);
  const bool onDisplay = win::backend::Chosen() == win::backend::Kind::X11;
  if (onDisplay) {
    SImageBindingTaskOperator::GetInstance()->Start();
    _imageWorker = true;
    SFontTable::Initialize(language.str(), 0, nullptr);
    _window = std::make_unique<SMainDialogFrame>(_clock);
  } else {
    _frame = std::make_unique<ConsoleReportFrame>(_cancelFd, _out, _clock);
  }
  SReportErrorPanel& panel = _window ? _window->Panel() : _frame->Panel();
  const CString support = SUtil::GetArgvValue(_commandLine.GetString(), L"/s");
  if (support.IsEmpty())
    _Log(1, kFunction, __LINE__, L"[%s] No parameter.", kFunction);
  else if (support == L"1")
    panel.SetQuorvelSupported();
  if (!_window) {
    _frame->Show();
    return TRUE;
  }
  if (!MakeWindowFrame()) return FALSE;
  // The first show makes the progress panel visible, which starts the collection.
  _window->CenterWindow();
  _window->ShowWindow(win::SW_SHOW);
  _window->UpdateWindow();
  return TRUE;
}

bool SGUIMain::MakeWindowFrame() {
  _defaultFont = SFont::Create(L"Segoe UI", -14, 400, 0);
  // Wide enough for the issue panel's path line.
  const SSize size = SMainDialogFrame::WindowSize(
      SReportErrorPanel::ArchivePath(_window->Panel().GetClock().NowFileTime()), _defaultFont.get());
  m_pMainWnd = _window.get();
  return _window->Make(size);
}

int SGUIMain::Run() {
  if (_frame) _result = _frame->RunLoop();
  // The toolkit's loop, with the animations on, until the window has gone; then ExitInstance.
  if (_window) return SGUIApp::Run();
  return ExitInstance();
}

int SGUIMain::ExitInstance() {
  constexpr const wchar_t* kFunction = L"SGUIMain::ExitInstance";
  _Log(1, kFunction, __LINE__, L"[%s](+)", kFunction);
  _frame.reset();
  if (_window) _result = _window->Result();
  m_pMainWnd = nullptr;
  _window.reset();
  if (_imageWorker) {
    SFontTable::Clear();
    SImageBindingTaskOperator::GetInstance()->Stop();
    _imageWorker = false;
  }
  _defaultFont.reset();
  ReleaseInstanceMutex();
  _Log(1, kFunction, __LINE__, L"[%s](-)", kFunction);
  return _result;
}

void SGUIMain::ReleaseInstanceMutex() {
  if (!_mutex) return;
  win::ReleaseMutex(_mutex);
  win::CloseHandle(_mutex);
  _mutex = nullptr;
}
