#include "platform/win/WinDef.h"

namespace win {
namespace {
thread_local DWORD tLastError = 0;
}
DWORD GetLastError() { return tLastError; }
void SetLastError(DWORD error) { tLastError = error; }
}  // namespace win

#include <cwchar>
#include <iterator>

#include "platform/text/SystemMessage.h"

namespace win {
namespace {

struct SystemText {
  DWORD id;
  const wchar_t* text;
};

constexpr SystemText kSystemTexts[] = {
    {0, L"The operation completed successfully.\r\n"},
    {1, L"Incorrect function.\r\n"},
    {2, L"The system cannot find the file specified.\r\n"},
    {3, L"The system cannot find the path specified.\r\n"},
    {5, L"Access is denied.\r\n"},
    {6, L"The handle is invalid.\r\n"},
    {8, L"Not enough memory resources are available to process this command.\r\n"},
    {18, L"There are no more files.\r\n"},
    {31, L"A device attached to the system is not functioning.\r\n"},
    {32, L"The process cannot access the file because it is being used by another process.\r\n"},
    {50, L"The request is not supported.\r\n"},
    {67, L"The network name cannot be found.\r\n"},
    {80, L"The file exists.\r\n"},
    {87, L"The parameter is incorrect.\r\n"},
    {111, L"The file name is too long.\r\n"},
    {122, L"The data area passed to a system call is too small.\r\n"},
    {183, L"Cannot create a file when that file already exists.\r\n"},
    {232, L"The pipe is being closed.\r\n"},
    {234, L"More data is available.\r\n"},
    {258, L"The wait operation timed out.\r\n"},
    {259, L"No more data is available.\r\n"},
    {1060, L"The specified service does not exist as an installed service.\r\n"},
    {1062, L"The service has not been started.\r\n"},
    {1155, L"No application is associated with the specified file for this operation.\r\n"},
    {1168, L"Element not found.\r\n"},
    {1460, L"This operation returned because the timeout period expired.\r\n"},
    {1784, L"The supplied user buffer is not valid for the requested operation.\r\n"},
    {10048,
     L"Only one usage of each socket address (protocol/network address/port) is normally permitted.\r\n"},
    {10054, L"An existing connection was forcibly closed by the remote host.\r\n"},
    {10060,
     L"A connection attempt failed because the connected party did not properly respond after a period of "
     L"time, or established connection failed because connected host has failed to respond.\r\n"},
    {10061, L"No connection could be made because the target machine actively refused it.\r\n"},
};

}  // namespace

DWORD FormatMessageW(DWORD flags, const void*, DWORD messageId, DWORD, wchar_t* buffer, DWORD size, void*) {
  if (!(flags & FORMAT_MESSAGE_FROM_SYSTEM) || !buffer) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  for (const SystemText& t : kSystemTexts) {
    if (t.id != messageId) continue;
    const DWORD length = DWORD(std::wcslen(t.text));
    if (length + 1 > size) {
      SetLastError(ERROR_INSUFFICIENT_BUFFER);
      return 0;
    }
    std::wmemcpy(buffer, t.text, length + 1);
    return length;
  }
  SetLastError(ERROR_MR_MID_NOT_FOUND);
  return 0;
}

}  // namespace win
