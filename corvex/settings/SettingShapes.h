// The shapes that every setting's getter and setter follow. Each call is one registry access
// through RegistryManager: no lock, no cache, the last writer wins.
#pragma once

#include "corvex/CorvexApi.h"
#include "platform/text/CString.h"

namespace corvex::settings {

// "Software\Morvane\Morvane Kelda" of the current user, and the machine-wide key, each in the
// spelling that Windows gives its hive's software key. The paths of the sub-keys are built on
// CORVEX_SETTINGS_KEY when the library is compiled.
#define CORVEX_PRODUCT_KEY L"Morvane\\Morvane Kelda"
#define CORVEX_SETTINGS_KEY L"Software\\" CORVEX_PRODUCT_KEY
inline constexpr const wchar_t* kSettingsKey = CORVEX_SETTINGS_KEY;
inline constexpr const wchar_t* kMachineKey = L"SOFTWARE\\" CORVEX_PRODUCT_KEY;

// The settings key, or one of its sub-keys when subKey is given.
CORVEX_API CString KeyPath(const wchar_t* subKey);

// Plain number: the stored number, or def (then stored as REG_DWORD) when missing.
CORVEX_API DWORD GetNumber(const wchar_t* subKey, const wchar_t* name, DWORD def);
CORVEX_API void SetNumber(const wchar_t* subKey, const wchar_t* name, DWORD value);
// Flag read as equal to 1 / as non-zero. SetFlag stores 1 for any non-zero argument.
CORVEX_API int GetFlagEqualsOne(const wchar_t* subKey, const wchar_t* name, DWORD def);
CORVEX_API int GetFlagNonZero(const wchar_t* subKey, const wchar_t* name, DWORD def);
CORVEX_API void SetFlag(const wchar_t* subKey, const wchar_t* name, int value);
// On/off value: 1 on, 2 off, 0 not yet set (then the built-in answer is stored and returned).
// A stored number other than 0, 1 and 2 answers off and is left as it is.
CORVEX_API int GetOnOff(const wchar_t* subKey, const wchar_t* name, bool builtIn);
CORVEX_API void SetOnOff(const wchar_t* subKey, const wchar_t* name, int on);
// Self-storing threshold: a value that cannot be read is replaced by the built-in one.
CORVEX_API DWORD GetSelfStoring(const wchar_t* subKey, const wchar_t* name, DWORD builtIn);
// Text with a limit in bytes, terminator included (260 bytes: 129 characters). A missing
// value is stored as an empty REG_SZ of the full limit; a longer stored text reads as empty
// and stays as it is.
CORVEX_API CString GetText(const wchar_t* subKey, const wchar_t* name, DWORD limitBytes);
CORVEX_API void SetText(const wchar_t* subKey, const wchar_t* name, const CString& value);

// The same shapes on a key named by its full path (a sub-key, or one of Windows' own keys).
CORVEX_API DWORD GetNumberAt(const CString& keyPath, const wchar_t* name, DWORD def);
CORVEX_API void SetNumberAt(const CString& keyPath, const wchar_t* name, DWORD value);
CORVEX_API int GetFlagEqualsOneAt(const CString& keyPath, const wchar_t* name, DWORD def);
CORVEX_API int GetFlagNonZeroAt(const CString& keyPath, const wchar_t* name, DWORD def);
CORVEX_API void SetFlagAt(const CString& keyPath, const wchar_t* name, int value);
CORVEX_API int GetOnOffAt(const CString& keyPath, const wchar_t* name, bool builtIn);
CORVEX_API void SetOnOffAt(const CString& keyPath, const wchar_t* name, int on);
CORVEX_API DWORD GetSelfStoringAt(const CString& keyPath, const wchar_t* name, DWORD builtIn);
CORVEX_API CString GetTextAt(const CString& keyPath, const wchar_t* name, DWORD limitBytes);
CORVEX_API void SetTextAt(const CString& keyPath, const wchar_t* name, const CString& value);
// 64-bit number (REG_QWORD); a missing value is stored as a REG_QWORD of the default.
CORVEX_API int64_t GetNumber64At(const CString& keyPath, const wchar_t* name, int64_t def);
CORVEX_API void SetNumber64At(const CString& keyPath, const wchar_t* name, int64_t value);

// Reads without write-back from the hive the two flags choose (see RegistryManager).
CORVEX_API bool ReadNumber(const wchar_t* keyPath, const wchar_t* name, int currentUser, int machine,
                           DWORD& value);
CORVEX_API bool ReadText(const wchar_t* keyPath, const wchar_t* name, int currentUser, int machine,
                         DWORD limitBytes, CString& value);

}  // namespace corvex::settings
