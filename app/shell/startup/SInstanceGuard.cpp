#include "app/shell/SInstanceGuard.h"

#include "corvex/Log.h"
#include "lindra/Lindra.h"
#include "platform/sync/Clock.h"
#include "platform/sync/Sync.h"
#include "platform/text/DebugOutput.h"
#include "platform/win/Input.h"
#include "platform/win/Queue.h"
#include "platform/win/WinIpc.h"
#include "toolkit/popups/CorvexPopup.h"

namespace {

// The programs that hold the phone's USB link their own way, in the order they are tested:
// the mutexes that reveal each (the second tried only when the first is absent) and the name
// the list shows.
struct ConflictingProgram {
  const wchar_t* mutexes[2];
  const wchar_t* displayName;
};
constexpr ConflictingProgram kConflictingPrograms[] = {
    {{L"{BE7E10A7-E13C-450a-9522-09F99F2CB107}", nullptr}, L"PELLOW 3"},
    {{L"Guid(894EF89C-A99A-48fb-BDF9-0D26DB8B825E)", nullptr}, L"PELLOW"},
    {{L"WyqFerrylink", nullptr}, L"Ferrylink"},
    {{L"SUA{EE10B098-9980-4724-897E-DCD3B4312354}", L"UA_Program{3224F479-9594-40eb-8A0F-8FF8B4626FC8}"},
     L"Tessaro Wireless SUA"},
    {{L"{E6BEDB7E-F611-4177-AA40-5D0CEAEB3318}", nullptr}, L"Ferrylink PC"},
};

constexpr const wchar_t* kPopupTitle = L"Morvane Kelda";

}  // namespace

int SInstanceGuard::IsMutexOpened(const wchar_t* name) {
  win::HANDLE probe = win::CreateMutexW(nullptr, FALSE, name);
  if (win::GetLastError() != DWORD(win::ERROR_ALREADY_EXISTS)) {
    if (probe) win::CloseHandle(probe);
    return 0;
  }
  _Log(1, L"KeldaonPC::IsMutexOpened", __LINE__, L"%s is running.", name);
  win::CloseHandle(probe);
  return 1;
}

std::wstring SInstanceGuard::GetConflictingPrograms() {
  std::wstring list;
  for (const ConflictingProgram& program : kConflictingPrograms) {
    bool running = false;
    for (const wchar_t* mutex : program.mutexes)
      if (mutex && !running) running = IsMutexOpened(mutex) == 1;
    if (running) list += std::wstring(program.displayName) + L", ";
  }
  if (!list.empty()) list.resize(list.size() - 2);
  return list;
}

std::wstring SInstanceGuard::CannotStartText(const std::wstring& programs) {
  CString text = AfxGetStrResFormat(L"QIR_CANNOT_START", 1, programs.c_str());
  text.Replace(L"\\n", L"\n");
  text.Replace(L"\n\n", L"\n");
  return text.GetString();
}

SInstanceGuard::SInstanceGuard() = default;

SInstanceGuard::~SInstanceGuard() { Release(); }

BOOL SInstanceGuard::CheckSingleInstance(const std::wstring& windowName) {
  _mutex = win::CreateMutexW(nullptr, FALSE, kInstanceMutexName);
  if (win::GetLastError() != DWORD(win::ERROR_ALREADY_EXISTS)) return TRUE;

  constexpr const wchar_t* kWho = L"KeldaonPC::InitInstance";
  _Log(1, kWho, __LINE__, L"[PID %d] ##### MUTEX Check Sequence #####\r\n", int(win::GetCurrentProcessId()));
  const HWND running = win::FindWindowW(nullptr, windowName.c_str());
  _Log(1, kWho, __LINE__, L"##### Step1 : FindWindow prevWnd = %p WndName = %s#####\r\n", running,
       windowName.c_str());
  if (running) {
    const HWND popup = win::GetLastActivePopup(running);
    _Log(1, kWho, __LINE__, L"##### Step2 : Window Restore #####\r\n");
    // Posted: the second start never waits on the running one.
    win::PostMessageW(running, kHandOverMessage, 0, kHandOverRestore);
    win::SetForegroundWindow(popup ? popup : running);
  }
  win::OutputDebugStringW(L"##### Prevent duplicate execution. #####\r\n");
  Release();
  return FALSE;
}

BOOL SInstanceGuard::CheckConflictingPrograms(const ShowPopup& show) {
  const std::wstring programs = GetConflictingPrograms();
  if (programs.empty()) return TRUE;
  _Log(1, L"KeldaonPC::InitInstance", __LINE__, L"[%s] Check Mutex", L"KeldaonPC::InitInstance");
  const std::wstring message = CannotStartText(programs);
  if (show) {
    show(kPopupTitle, message);
  } else {
    // Rounded with its title and the one OK button, centred on the monitor; there is no main
    // window yet, so it comes to the foreground itself.
    CorvexPopup::Show(nullptr, 3, kPopupTitle, message, 1, nullptr, kCommonOk, 0, 0, 1, 1, 0, 0);
  }
  return FALSE;
}

void SInstanceGuard::Release() {
  if (!_mutex) return;
  win::ReleaseMutex(_mutex);
  win::CloseHandle(_mutex);
  _mutex = nullptr;
}
