#include "corvex/system/WmiConnection.h"

#include <string>
#include <vector>

#include "platform/fs/Fs.h"
#include "platform/sysinfo/SysInfo.h"

namespace corvex {
namespace {
constexpr wchar_t kComputerQuery[] = L"Select * from Win32_ComputerSystem";
constexpr win::HRESULT kNotFound = win::HRESULT_FROM_WIN32(win::ERROR_FILE_NOT_FOUND);
}  // namespace

bool WmiConnection::Connect() {
  if (!win::sysinfo::FirmwareDescriptionPresent()) {
    _message.Format(L"Could not connect. Error code = %8X", unsigned(kNotFound));
    return false;
  }
  _connected = true;
  return true;
}

CString WmiConnection::QueryManufacturer() {
  std::wstring maker;
  if (!_connected || !win::sysinfo::ReadManufacturer(maker)) {
    _message.Format(L"Query for operating system name failed. Error code = %8X, Query = %s",
                    unsigned(kNotFound), kComputerQuery);
    return CString();
  }
  _message.Format(L"Success : Query = %s, Key = %s", kComputerQuery, L"Manufacturer");
  return CString(maker);
}

int WmiConnection::QueryChassisKind() {
  std::vector<int> types;
  if (!_connected || !win::sysinfo::ReadChassisTypes(types)) {
    _message.Format(L"Query for operating system name failed. Error code = %8X", unsigned(kNotFound));
    return -1;
  }
  for (const int code : types) {
    if (code == 3) return 0;
    if (code == 9 || code == 10 || code == 14) return 1;
  }
  return -1;
}

}  // namespace corvex
