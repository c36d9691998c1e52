// Loading libraries by name. There are no Windows libraries here: the one module the system
// loads to ask for its version, "shell32.dll" (any path ending so, ASCII case not counted), is
// built in and its DllGetVersion answers 6.1, so that the tray code takes its branch for
// current shells. Every other name fails with ERROR_MOD_NOT_FOUND.
#pragma once

#include "platform/win/WinDef.h"
#include "platform/base/Export.h"

PLATFORM_API_BEGIN

namespace win {

constexpr LONG ERROR_MOD_NOT_FOUND = 126;
constexpr LONG ERROR_PROC_NOT_FOUND = 127;

struct DLLVERSIONINFO {
  DWORD cbSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformID;
};
constexpr DWORD DLLVER_PLATFORM_NT = 2;

using FARPROC = void (*)();
using DLLGETVERSIONPROC = HRESULT (*)(DLLVERSIONINFO*);

HMODULE LoadLibraryW(const wchar_t* name);
// The function as FARPROC: cast it to its own type (DLLGETVERSIONPROC) before calling.
FARPROC GetProcAddress(HMODULE module, const char* name);
BOOL FreeLibrary(HMODULE module);

}  // namespace win

PLATFORM_API_END
