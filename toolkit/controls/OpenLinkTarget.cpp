// Kept apart from the window code: the process layer's shell constants bear the same names as
// the window layer's.
#include "corvex/Log.h"
#include "platform/process/Process.h"
#include "platform/text/Convert.h"

int OpenLinkTarget(const std::wstring& target, const wchar_t* caller);

int OpenLinkTarget(const std::wstring& target, const wchar_t* caller) {
  const DWORD opened = win::process::ShellOpenUrl(win::WideToUtf8(target), {"http", "https"});
  if (opened == win::ERROR_SUCCESS) return 1;
  _Log(1, caller, __LINE__, L"not opened (error %d): %s", int(opened), target.c_str());
  return 0;
}
