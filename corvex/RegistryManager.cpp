#include "corvex/RegistryManager.h"

#include <cstring>
#include <vector>

#include "corvex/Log.h"
#include "corvex/settings/SettingShapes.h"
#include "platform/registry/Registry.h"
#include "platform/text/Convert.h"

using namespace win;

namespace {

// The product's settings key and its sub-keys, whichever hive and spelling: the only keys a
// read may give a default to.
bool IsProductKey(const CString& keyPath) {
  static const std::wstring own = FoldCase(corvex::settings::kSettingsKey);
  const std::wstring path = FoldCase(keyPath.str());
  return path.compare(0, own.size(), own) == 0 && (path.size() == own.size() || path[own.size()] == L'\\');
}

}  // namespace

DWORD RegistryManager::GetValue(CString keyPath, CString valueName, void* buffer, DWORD bufferSize,
                                int noWriteBack, int currentUser, int machine, DWORD writeBackType) {
  HKEY root = (currentUser != 0 && machine != 1) ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
  HKEY key = nullptr;
  if (RegOpenKeyExW(root, keyPath, 0, KEY_READ, &key) != ERROR_SUCCESS) return 0;
  // Read into a copy so that a failed read leaves the caller's buffer as it was; the texts and
  // numbers of the settings fit the one on the stack.
  BYTE small[264];
  std::vector<BYTE> large(bufferSize > sizeof(small) ? bufferSize : 0);
  BYTE* data = large.empty() ? small : large.data();
  DWORD size = bufferSize;
  const LONG rc = RegQueryValueExW(key, valueName, nullptr, nullptr, data, &size);
  RegCloseKey(key);
  if (rc == ERROR_SUCCESS) {
    if (size) std::memcpy(buffer, data, size);
    return size;
  }
  if (rc == ERROR_FILE_NOT_FOUND && noWriteBack == 0 && IsProductKey(keyPath))
    SetValue(keyPath, valueName, buffer, bufferSize,
             writeBackType != 0 ? writeBackType
             : bufferSize == 4  ? REG_DWORD
                                : REG_SZ);
  return 0;
}

DWORD RegistryManager::SetValue(CString keyPath, CString valueName, void* data, DWORD size, DWORD type) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, keyPath, 0, KEY_READ, &key) != ERROR_SUCCESS) return 0;
  RegCloseKey(key);
  if (RegCreateKeyExW(HKEY_CURRENT_USER, keyPath, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                      nullptr, &key, nullptr) != ERROR_SUCCESS) {
    _Log(1, L"RegistryManager::SetValue", __LINE__, L"Failed to create registry key: %s",
         valueName.GetString());
    return 0;
  }
  if (RegSetValueExW(key, valueName, 0, type, static_cast<const BYTE*>(data), size) != ERROR_SUCCESS)
    _Log(1, L"RegistryManager::SetValue", __LINE__, L"Failed to set value for registry key: %s",
         valueName.GetString());
  RegCloseKey(key);
  return size;
}

DWORD RegistryManager::SetValue(CString keyPath, CString valueName, CString text) {
  std::string bytes = WideToUtf16LeBytes(text.str(), true);
  return SetValue(keyPath, valueName, bytes.data(), DWORD(bytes.size()), REG_SZ);
}

namespace {

DWORD ListValues(const CString& keyPath, CStringArray* names, DWORD* types) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, keyPath, 0, KEY_READ, &key) != ERROR_SUCCESS) return 0;
  DWORD count = 0;
  if (RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count, nullptr, nullptr,
                       nullptr, nullptr) != ERROR_SUCCESS ||
      count == 0) {
    RegCloseKey(key);
    return 0;
  }
  _Log(1, L"RegistryManager::GetValues", __LINE__, L"Number of values: %d", int(count));
  std::vector<wchar_t> name(0x3FFF + 1);
  for (DWORD i = 0; i < count; ++i) {
    name[0] = 0;
    DWORD chars = 0x3FFF;
    DWORD type = 0;
    if (RegEnumValueW(key, i, name.data(), &chars, nullptr, types ? &type : nullptr, nullptr, nullptr) !=
        ERROR_SUCCESS)
      continue;
    CString entry(name.data());
    entry.Trim();
    if (types) {
      _Log(1, L"RegistryManager::GetValues", __LINE__, L"Found entry: %s, %d", entry.GetString(), int(type));
      types[i] = type;
    } else {
      _Log(1, L"RegistryManager::GetValues", __LINE__, L"Found entry: %s", entry.GetString());
    }
    if (names) names->Add(entry);
  }
  RegCloseKey(key);
  return count;
}

}  // namespace

DWORD RegistryManager::GetValues(CString keyPath, CStringArray* names) {
  return ListValues(keyPath, names, nullptr);
}

DWORD RegistryManager::GetValues(CString keyPath, CStringArray* names, DWORD* types) {
  return ListValues(keyPath, names, types);
}

void RegistryManager::CreateKey(CString keyPath) {
  HKEY key = nullptr;
  const LONG rc = RegOpenKeyExW(HKEY_CURRENT_USER, keyPath, 0, KEY_READ, &key);
  if (rc == ERROR_SUCCESS) {
    RegCloseKey(key);
    return;
  }
  if (rc != ERROR_FILE_NOT_FOUND) return;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, keyPath, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                      nullptr, &key, nullptr) == ERROR_SUCCESS)
    RegCloseKey(key);
}

void RegistryManager::DeleteValue(CString keyPath, CString valueName) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, keyPath, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return;
  RegDeleteValueW(key, valueName);
  RegCloseKey(key);
}

void RegistryManager::DeleteAllSubKeys(CString keyPath) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, keyPath, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return;
  RegDeleteTreeW(key, nullptr);
  RegCloseKey(key);
}
