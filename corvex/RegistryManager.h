// The library's one gate to the registry: static reads and writes by key path and value name.
//
// Reads come from the current user's hive or the machine's; every write goes to the current
// user's hive and only under a key that already exists. A read of a missing value (under an
// existing key of the product's settings, "Software\Morvane\Morvane Kelda" and below) stores
// the caller's buffer as it was, so that the default is written back; the read still answers
// 0. Windows' own keys are only ever read. Nothing is cached: every call opens and closes its
// key.
#pragma once

#include "corvex/CorvexApi.h"
#include "platform/text/CString.h"

class CORVEX_API RegistryManager {
 public:
  // Bytes read, or 0 (missing key or value, value larger than the buffer, other errors); on 0
  // the buffer is unchanged. The current user's hive is read when currentUser is non-zero and
  // machine is not 1, the machine's otherwise. A missing value of the product's settings is
  // written back (REG_DWORD for a 4-byte buffer, REG_SZ of the buffer's full size otherwise,
  // or writeBackType when given) unless noWriteBack is set.
  static DWORD GetValue(CString keyPath, CString valueName, void* buffer, DWORD bufferSize, int noWriteBack,
                        int currentUser, int machine, DWORD writeBackType = 0);
  // Size given, once the existing key was opened for writing; 0 when the key is missing.
  static DWORD SetValue(CString keyPath, CString valueName, void* data, DWORD size, DWORD type);
  // Stores the text as REG_SZ in UTF-16 with its terminating zero.
  static DWORD SetValue(CString keyPath, CString valueName, CString text);
  // Appends the (trimmed) names of the values of the current user's key; answers how many
  // values the key holds. The second form stores each type at the value's position.
  static DWORD GetValues(CString keyPath, CStringArray* names);
  static DWORD GetValues(CString keyPath, CStringArray* names, DWORD* types);
  static void CreateKey(CString keyPath);
  static void DeleteValue(CString keyPath, CString valueName);
  // Deletes every sub-key and value below the key; the key itself stays.
  static void DeleteAllSubKeys(CString keyPath);
};
