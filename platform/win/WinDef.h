// Basic Windows types and constants that the system's code is written against.
//
// The system was designed for 32-bit Windows: LONG and DWORD are 32 bits here too (Linux
// `long` is 64), handles are opaque pointers that are never dereferenced, and the numbers
// (error codes, value types, flags) are the ones the system's stored data and peers use.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/base/Export.h"

PLATFORM_API_BEGIN

namespace win {

using BYTE = uint8_t;
using WORD = uint16_t;
using DWORD = uint32_t;
using UINT = uint32_t;
using ULONG = uint32_t;
using LONG = int32_t;
using INT = int;
using BOOL = int;
using SHORT = int16_t;
using USHORT = uint16_t;
using LONGLONG = int64_t;
using ULONGLONG = uint64_t;
using DWORD64 = uint64_t;
using QWORD = uint64_t;
using WCHAR = wchar_t;
using CHAR = char;
using TCHAR = wchar_t;
using LPSTR = char*;
using LPCSTR = const char*;
using LPWSTR = wchar_t*;
using LPCWSTR = const wchar_t*;
using LPTSTR = wchar_t*;
using LPCTSTR = const wchar_t*;
using LPVOID = void*;
using LPCVOID = const void*;
using LPBYTE = BYTE*;
using LPDWORD = DWORD*;
using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;
using UINT_PTR = uintptr_t;
using INT_PTR = intptr_t;
using LONG_PTR = intptr_t;
using DWORD_PTR = uintptr_t;
using ULONG_PTR = uintptr_t;
using SIZE_T = size_t;
using COLORREF = DWORD;
using HRESULT = int32_t;

using HANDLE = void*;
using HMODULE = void*;
using HINSTANCE = void*;
struct HKEY__;
using HKEY = HKEY__*;
struct HWND__;
using HWND = HWND__*;
using HGLOBAL = void*;
using HDROP = HGLOBAL;
using ATOM = WORD;
// Handles of the window layer: opaque, never dereferenced.
struct HMENU__;
using HMENU = HMENU__*;
struct HMONITOR__;
using HMONITOR = HMONITOR__*;
struct HHOOK__;
using HHOOK = HHOOK__*;
struct HICON__;
using HICON = HICON__*;
using HCURSOR = HICON;
struct HBRUSH__;
using HBRUSH = HBRUSH__*;
struct HDC__;
using HDC = HDC__*;

struct GUID {
  DWORD Data1;
  WORD Data2;
  WORD Data3;
  BYTE Data4[8];
};

constexpr bool IsEqualGUID(const GUID& a, const GUID& b) {
  for (int i = 0; i < 8; ++i)
    if (a.Data4[i] != b.Data4[i]) return false;
  return a.Data1 == b.Data1 && a.Data2 == b.Data2 && a.Data3 == b.Data3;
}

constexpr BOOL TRUE = 1;
constexpr BOOL FALSE = 0;
constexpr DWORD INFINITE = 0xFFFFFFFF;
constexpr UINT MAX_PATH = 260;
inline HANDLE const INVALID_HANDLE_VALUE = reinterpret_cast<HANDLE>(intptr_t(-1));

// Error codes (GetLastError, registry results).
constexpr LONG ERROR_SUCCESS = 0;
constexpr LONG ERROR_INVALID_FUNCTION = 1;
constexpr LONG ERROR_FILE_NOT_FOUND = 2;
constexpr LONG ERROR_PATH_NOT_FOUND = 3;
constexpr LONG ERROR_ACCESS_DENIED = 5;
constexpr LONG ERROR_INVALID_HANDLE = 6;
constexpr LONG ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr LONG ERROR_NO_MORE_FILES = 18;
constexpr LONG ERROR_SHARING_VIOLATION = 32;
constexpr LONG ERROR_NOT_SUPPORTED = 50;
constexpr LONG ERROR_FILE_EXISTS = 80;
constexpr LONG ERROR_INVALID_ADDRESS = 487;
constexpr LONG ERROR_DLL_INIT_FAILED = 1114;
constexpr LONG ERROR_INVALID_PARAMETER = 87;
constexpr LONG ERROR_INSUFFICIENT_BUFFER = 122;
constexpr LONG ERROR_ALREADY_EXISTS = 183;
constexpr LONG ERROR_MORE_DATA = 234;
constexpr LONG ERROR_NO_MORE_ITEMS = 259;
constexpr LONG ERROR_KEY_DELETED = 1018;
constexpr LONG ERROR_DEVICE_NOT_CONNECTED = 1167;
constexpr LONG ERROR_NOT_FOUND = 1168;
constexpr LONG ERROR_TIMEOUT = 1460;

// The exit code of a thread or process that has not ended yet.
constexpr DWORD STILL_ACTIVE = 259;

struct POINT {
  LONG x;
  LONG y;
};

struct SIZE {
  LONG cx;
  LONG cy;
};

struct RECT {
  LONG left;
  LONG top;
  LONG right;
  LONG bottom;
};

union LARGE_INTEGER {
  struct {
    DWORD LowPart;
    LONG HighPart;
  };
  LONGLONG QuadPart;
};

struct FILETIME {
  DWORD dwLowDateTime;
  DWORD dwHighDateTime;
};

struct SYSTEMTIME {
  WORD wYear;
  WORD wMonth;
  WORD wDayOfWeek;
  WORD wDay;
  WORD wHour;
  WORD wMinute;
  WORD wSecond;
  WORD wMilliseconds;
};

constexpr uint64_t FileTimeToU64(FILETIME ft) {
  return (uint64_t(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}
constexpr FILETIME U64ToFileTime(uint64_t v) { return FILETIME{DWORD(v & 0xFFFFFFFFu), DWORD(v >> 32)}; }

DWORD GetLastError();
void SetLastError(DWORD error);

}  // namespace win

// The system's code uses these names unqualified, as it would on Windows.
using win::ATOM;
using win::BOOL;
using win::BYTE;
using win::DWORD;
using win::DWORD64;
using win::FALSE;
using win::FILETIME;
using win::HANDLE;
using win::HCURSOR;
using win::HDC;
using win::HDROP;
using win::HGLOBAL;
using win::HHOOK;
using win::HICON;
using win::HKEY;
using win::HMENU;
using win::HMONITOR;
using win::HWND;
using win::INFINITE;
using win::LARGE_INTEGER;
using win::LONG;
using win::LONGLONG;
using win::LPARAM;
using win::LPCSTR;
using win::LPCWSTR;
using win::LPVOID;
using win::LPWSTR;
using win::LRESULT;
using win::MAX_PATH;
using win::POINT;
using win::RECT;
using win::SIZE;
using win::SIZE_T;
using win::SYSTEMTIME;
using win::TRUE;
using win::UINT;
using win::UINT_PTR;
using win::ULONG;
using win::ULONGLONG;
using win::WORD;
using win::WPARAM;

PLATFORM_API_END
