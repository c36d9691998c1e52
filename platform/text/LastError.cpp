#include "platform/win/WinDef.h"

namespace win {
namespace {
thread_local DWORD tLastError = 0;
}
DWORD GetLastError() { return tLastError; }
void SetLastError(DWORD error) { tLastError = error; }
}  // namespace win
