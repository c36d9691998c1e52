#include "novaup/SGUIMain.h"

#include "corvex/EnvironVar.h"
#include "corvex/SUtil.h"
#include "lindra/Lindra.h"
#include "platform/sync/Sync.h"
#include "platform/text/DebugOutput.h"
#include "platform/text/Format.h"
#include "platform/win/backend/Backend.h"
#include "toolkit/core/SImageBindingTaskOperator.h"
#include "toolkit/rendering/SFont.h"

namespace {

void Trace(const wchar_t* format, const wchar_t* function, const CString& value = CString()) {
  CString line;
  line.Format(format, function, value.GetString());
  win::OutputDebugStringW(line.GetString());
}

}  // namespace

SGUIMain::SGUIMain(CString commandLine, int cancelFd, FILE* out)
    : _commandLine(std::move(commandLine)), _cancelFd(cancelFd), _out(out) {}

SGUIMain::~SGUIMain() {
  _window.reset();
  _frame.reset();
  ReleaseInstanceMutex();
}

void SGUIMain::ReadCommandLine() {
  _version = SUtil::GetArgvValue(_commandLine.GetString(), L"/v");
  _downloadUrl = SUtil::GetArgvValue(_commandLine.GetString(), L"/u");
}

BOOL SGUIMain::InitInstance() {
  constexpr const wchar_t* kFunction = L"SGUIMain::InitInstance";
  Trace(L"[MorvaneKelda] [%s] m_lpCmdLine=[%s]\r\n", kFunction, _commandLine);
  _mutex = win::CreateMutexW(nullptr, FALSE, kMutexName);
  if (_mutex && win::GetLastError() == DWORD(win::ERROR_ALREADY_EXISTS)) {
    Trace(L"[MorvaneKelda] [%s] novaup is already running.\r\n", kFunction);
    ReleaseInstanceMutex();
    g_bExitCausedByError = 1;
    return FALSE;
  }
  AfxGetLocale()->SetLanguage(EnvironVar::GetLanguage());
  ReadCommandLine();
  if (_version.IsEmpty() || _downloadUrl.IsEmpty()) {
    Trace(L"[MorvaneKelda] [%s] Parameter is empty.\r\n", kFunction);
    g_bExitCausedByError = 1;
    return FALSE;
  }
  EnvironVar::SetIsLiveupdating(1);
  if (win::backend::Chosen() == win::backend::Kind::X11) return ShowWindowFrame() ? TRUE : FALSE;
  _frame = std::make_unique<ConsoleUpdateFrame>(_downloadUrl, _cancelFd, _out);
  _frame->Create();
  _frame->Show();
  return TRUE;
}

bool SGUIMain::ShowWindowFrame() {
  SImageBindingTaskOperator::GetInstance()->Start();
  _imageWorker = true;
  SFontTable::Initialize(EnvironVar::GetLanguage().str(), 0, nullptr);
  _window = std::make_unique<SMainDialogFrame>(_downloadUrl);
  m_pMainWnd = _window.get();
  if (!_window->Make()) return false;
  _window->CenterWindow();
  // The first show makes the panel visible, which starts the download.
  _window->ShowWindow(win::SW_SHOW);
  _window->UpdateWindow();
  return true;
}

int SGUIMain::Run() {
  if (_frame) _frame->RunLoop();
  // The toolkit's loop, with the animations on, until the window has gone; then ExitInstance.
  if (_window) return SGUIApp::Run();
  return ExitInstance();
}

int SGUIMain::ExitInstance() {
  CString line;
  line.Format(L"[MorvaneKelda] [%s] g_bExitCausedByError is %d.\r\n", L"SGUIMain::ExitInstance",
              g_bExitCausedByError);
  win::OutputDebugStringW(line.GetString());
  // The web client's worker ends with the window, before the flag is given back.
  _frame.reset();
  m_pMainWnd = nullptr;
  _window.reset();
  if (!g_bExitCausedByError) EnvironVar::SetIsLiveupdating(0);
  if (_imageWorker) {
    SFontTable::Clear();
    SImageBindingTaskOperator::GetInstance()->Stop();
    _imageWorker = false;
  }
  ReleaseInstanceMutex();
  return 0;
}

void SGUIMain::ReleaseInstanceMutex() {
  if (!_mutex) return;
  win::ReleaseMutex(_mutex);
  win::CloseHandle(_mutex);
  _mutex = nullptr;
}
