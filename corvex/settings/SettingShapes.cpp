#include "corvex/settings/SettingShapes.h"

#include <vector>

#include "corvex/RegistryManager.h"
#include "platform/registry/Registry.h"

namespace corvex::settings {

CString KeyPath(const wchar_t* subKey) {
  CString path(kSettingsKey);
  if (subKey && *subKey) {
    path += L"\\";
    path += subKey;
  }
  return path;
}

DWORD GetNumber(const wchar_t* subKey, const wchar_t* name, DWORD def) {
  DWORD value = def;
  RegistryManager::GetValue(KeyPath(subKey), name, &value, sizeof(value), 0, 1, 0);
  return value;
}

void SetNumber(const wchar_t* subKey, const wchar_t* name, DWORD value) {
  RegistryManager::SetValue(KeyPath(subKey), name, &value, sizeof(value), win::REG_DWORD);
}

int GetFlagEqualsOne(const wchar_t* subKey, const wchar_t* name, DWORD def) {
  return GetNumber(subKey, name, def) == 1 ? 1 : 0;
}

int GetFlagNonZero(const wchar_t* subKey, const wchar_t* name, DWORD def) {
  return GetNumber(subKey, name, def) != 0 ? 1 : 0;
}

void SetFlag(const wchar_t* subKey, const wchar_t* name, int value) { SetNumber(subKey, name, value ? 1 : 0); }

int GetOnOff(const wchar_t* subKey, const wchar_t* name, bool builtIn) {
  switch (GetNumber(subKey, name, 0)) {
    case 1:
      return 1;
    case 0:
      SetOnOff(subKey, name, builtIn ? 1 : 0);
      return builtIn ? 1 : 0;
    default:
      return 0;
  }
}

void SetOnOff(const wchar_t* subKey, const wchar_t* name, int on) { SetNumber(subKey, name, on ? 1 : 2); }

DWORD GetSelfStoring(const wchar_t* subKey, const wchar_t* name, DWORD builtIn) {
  DWORD value = 0;
  if (RegistryManager::GetValue(KeyPath(subKey), name, &value, sizeof(value), 0, 1, 0) == 0) {
    SetNumber(subKey, name, builtIn);
    return builtIn;
  }
  return value;
}

namespace {
CString TextOf(const std::vector<BYTE>& buffer) {
  return CString(win::Utf16LeBytesToWide(buffer.data(), buffer.size(), true));
}
}  // namespace

CString GetText(const wchar_t* subKey, const wchar_t* name, DWORD limitBytes) {
  std::vector<BYTE> buffer(limitBytes, 0);
  RegistryManager::GetValue(KeyPath(subKey), name, buffer.data(), limitBytes, 0, 1, 0);
  return TextOf(buffer);
}

void SetText(const wchar_t* subKey, const wchar_t* name, const CString& value) {
  RegistryManager::SetValue(KeyPath(subKey), name, value);
}

bool ReadNumber(const wchar_t* keyPath, const wchar_t* name, int currentUser, int machine, DWORD& value) {
  DWORD v = value;
  if (RegistryManager::GetValue(keyPath, name, &v, sizeof(v), 1, currentUser, machine) == 0) return false;
  value = v;
  return true;
}

bool ReadText(const wchar_t* keyPath, const wchar_t* name, int currentUser, int machine, DWORD limitBytes,
              CString& value) {
  std::vector<BYTE> buffer(limitBytes, 0);
  if (RegistryManager::GetValue(keyPath, name, buffer.data(), limitBytes, 1, currentUser, machine) == 0) return false;
  value = TextOf(buffer);
  return true;
}

}  // namespace corvex::settings
