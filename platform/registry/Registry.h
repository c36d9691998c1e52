// The registry, kept in one SQLite file per user (registry.db under the platform root).
//
// Two hives, HKEY_CURRENT_USER and HKEY_LOCAL_MACHINE. Values keep their raw bytes and type
// as written (text values are UTF-16LE bytes, as the wide registry functions store them);
// key paths and value names compare without regard to case and keep the case they were
// created with. This process sees the 32-bit view of HKLM\SOFTWARE, as the system's 32-bit
// programs do: HKLM\SOFTWARE\X is HKLM\SOFTWARE\WOW6432Node\X unless KEY_WOW64_64KEY asks for
// the 64-bit view. Every call is atomic across processes and threads; the last writer wins.
#pragma once

#include "platform/base/Export.h"
#include "platform/win/WinDef.h"

PLATFORM_API_BEGIN

namespace win {

inline HKEY const HKEY_CLASSES_ROOT = reinterpret_cast<HKEY>(uintptr_t(0x80000000));
inline HKEY const HKEY_CURRENT_USER = reinterpret_cast<HKEY>(uintptr_t(0x80000001));
inline HKEY const HKEY_LOCAL_MACHINE = reinterpret_cast<HKEY>(uintptr_t(0x80000002));

using REGSAM = DWORD;
constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
constexpr REGSAM KEY_SET_VALUE = 0x0002;
constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
constexpr REGSAM KEY_NOTIFY = 0x0010;
constexpr REGSAM KEY_WOW64_64KEY = 0x0100;
constexpr REGSAM KEY_WOW64_32KEY = 0x0200;
constexpr REGSAM KEY_READ = 0x20019;
constexpr REGSAM KEY_WRITE = 0x20006;
constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;

constexpr DWORD REG_NONE = 0;
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_EXPAND_SZ = 2;
constexpr DWORD REG_BINARY = 3;
constexpr DWORD REG_DWORD = 4;
constexpr DWORD REG_MULTI_SZ = 7;
constexpr DWORD REG_QWORD = 11;

constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
constexpr DWORD REG_CREATED_NEW_KEY = 1;
constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

// Results are the Windows error codes: ERROR_SUCCESS, ERROR_FILE_NOT_FOUND (missing key or
// value), ERROR_ACCESS_DENIED (a write through a handle opened for reading),
// ERROR_MORE_DATA (buffer too small; the size needed is stored), ERROR_NO_MORE_ITEMS,
// ERROR_INVALID_HANDLE, ERROR_KEY_DELETED.
LONG RegOpenKeyExW(HKEY key, const wchar_t* subKey, DWORD options, REGSAM desired, HKEY* result);
LONG RegCreateKeyExW(HKEY key, const wchar_t* subKey, DWORD reserved, wchar_t* cls, DWORD options,
                     REGSAM desired, void* security, HKEY* result, DWORD* disposition);
LONG RegCloseKey(HKEY key);
LONG RegQueryValueExW(HKEY key, const wchar_t* valueName, DWORD* reserved, DWORD* type, BYTE* data,
                      DWORD* dataSize);
LONG RegSetValueExW(HKEY key, const wchar_t* valueName, DWORD reserved, DWORD type, const BYTE* data,
                    DWORD dataSize);
LONG RegDeleteValueW(HKEY key, const wchar_t* valueName);
// Deletes a key that has no sub-keys (values go with it).
LONG RegDeleteKeyW(HKEY key, const wchar_t* subKey);
LONG RegDeleteKeyExW(HKEY key, const wchar_t* subKey, REGSAM desired, DWORD reserved);
// Deletes everything below key\subKey and, when subKey is given, that key itself; with a null
// or empty subKey the key stays, emptied of its values and sub-keys.
LONG RegDeleteTreeW(HKEY key, const wchar_t* subKey);
// Values in the order they were first written; sub-keys in the order they were created.
LONG RegEnumValueW(HKEY key, DWORD index, wchar_t* valueName, DWORD* valueNameChars, DWORD* reserved,
                   DWORD* type, BYTE* data, DWORD* dataSize);
LONG RegEnumKeyExW(HKEY key, DWORD index, wchar_t* name, DWORD* nameChars, DWORD* reserved, wchar_t* cls,
                   DWORD* clsChars, FILETIME* lastWrite);
LONG RegQueryInfoKeyW(HKEY key, wchar_t* cls, DWORD* clsChars, DWORD* reserved, DWORD* subKeys,
                      DWORD* maxSubKeyLen, DWORD* maxClassLen, DWORD* values, DWORD* maxValueNameLen,
                      DWORD* maxValueLen, DWORD* securityDescriptor, FILETIME* lastWrite);

}  // namespace win

PLATFORM_API_END
