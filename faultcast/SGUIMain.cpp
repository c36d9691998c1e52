#include "faultcast/SGUIMain.h"

#include "corvex/EnvironVar.h"
#include "corvex/Log.h"
#include "corvex/SUtil.h"
#include "lindra/Lindra.h"
#include "platform/sync/Sync.h"
#include "platform/text/DebugOutput.h"

SGUIMain::SGUIMain(CString commandLine, int cancelFd, FILE* out, std::shared_ptr<win::Clock> clock)
    : _commandLine(std::move(commandLine)), _cancelFd(cancelFd), _out(out), _clock(std::move(clock)) {}

SGUIMain::~SGUIMain() {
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
  AfxGetLocale()->SetLanguage(EnvironVar::GetLanguage());
  _frame = std::make_unique<ConsoleReportFrame>(_cancelFd, _out, _clock);
  const CString support = SUtil::GetArgvValue(_commandLine.GetString(), L"/s");
  if (support.IsEmpty())
    _Log(1, kFunction, __LINE__, L"[%s] No parameter.", kFunction);
  else if (support == L"1")
    _frame->Panel().SetQuorvelSupported();
  _frame->Show();
  return TRUE;
}

int SGUIMain::Run() {
  if (_frame) _result = _frame->RunLoop();
  return ExitInstance();
}

int SGUIMain::ExitInstance() {
  constexpr const wchar_t* kFunction = L"SGUIMain::ExitInstance";
  _Log(1, kFunction, __LINE__, L"[%s](+)", kFunction);
  _frame.reset();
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
