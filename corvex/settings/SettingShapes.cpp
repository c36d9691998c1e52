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

DWORD GetNumberAt(const CString& keyPath, const wchar_t* name, DWORD def) {
  DWORD value = def;
  RegistryManager::GetValue(keyPath, name, &value, sizeof(value), 0, 1, 0);
  return value;
}

void SetNumberAt(const CString& keyPath, const wchar_t* name, DWORD value) {
  RegistryManager::SetValue(keyPath, name, &value, sizeof(value), win::REG_DWORD);
}

int GetFlagEqualsOneAt(const CString& keyPath, const wchar_t* name, DWORD def) {
  return GetNumberAt(keyPath, name, def) == 1 ? 1 : 0;
}

int GetFlagNonZeroAt(const CString& keyPath, const wchar_t* name, DWORD def) {
  return GetNumberAt(keyPath, name, def) != 0 ? 1 : 0;
}

void SetFlagAt(const CString& keyPath, const wchar_t* name, int value) {
  SetNumberAt(keyPath, name, value ? 1 : 0);
}

int GetOnOffAt(const CString& keyPath, const wchar_t* name, bool builtIn) {
  switch (GetNumberAt(keyPath, name, 0)) {
    case 1:
      return 1;
    case 0:
      SetOnOffAt(keyPath, name, builtIn ? 1 : 0);
      return builtIn ? 1 : 0;
    default:
      return 0;
  }
}

void SetOnOffAt(const CString& keyPath, const wchar_t* name, int on) {
  SetNumberAt(keyPath, name, on ? 1 : 2);
}

DWORD GetSelfStoringAt(const CString& keyPath, const wchar_t* name, DWORD builtIn) {
  DWORD value = 0;
  if (RegistryManager::GetValue(keyPath, name, &value, sizeof(value), 0, 1, 0) == 0) {
    SetNumberAt(keyPath, name, builtIn);
    return builtIn;
  }
  return value;
}

namespace {
CString TextOf(const std::vector<BYTE>& buffer) {
  return CString(win::Utf16LeBytesToWide(buffer.data(), buffer.size(), true));
}
}  // namespace

CString GetTextAt(const CString& keyPath, const wchar_t* name, DWORD limitBytes) {
  std::vector<BYTE> buffer(limitBytes, 0);
  RegistryManager::GetValue(keyPath, name, buffer.data(), limitBytes, 0, 1, 0);
  return TextOf(buffer);
}

void SetTextAt(const CString& keyPath, const wchar_t* name, const CString& value) {
  RegistryManager::SetValue(keyPath, name, value);
}

int64_t GetNumber64At(const CString& keyPath, const wchar_t* name, int64_t def) {
  int64_t value = def;
  RegistryManager::GetValue(keyPath, name, &value, sizeof(value), 0, 1, 0, win::REG_QWORD);
  return value;
}

void SetNumber64At(const CString& keyPath, const wchar_t* name, int64_t value) {
  RegistryManager::SetValue(keyPath, name, &value, sizeof(value), win::REG_QWORD);
}

DWORD GetNumber(const wchar_t* subKey, const wchar_t* name, DWORD def) {
  return GetNumberAt(KeyPath(subKey), name, def);
}
void SetNumber(const wchar_t* subKey, const wchar_t* name, DWORD value) {
  SetNumberAt(KeyPath(subKey), name, value);
}
int GetFlagEqualsOne(const wchar_t* subKey, const wchar_t* name, DWORD def) {
  return GetFlagEqualsOneAt(KeyPath(subKey), name, def);
}
int GetFlagNonZero(const wchar_t* subKey, const wchar_t* name, DWORD def) {
  return GetFlagNonZeroAt(KeyPath(subKey), name, def);
}
void SetFlag(const wchar_t* subKey, const wchar_t* name, int value) {
  SetFlagAt(KeyPath(subKey), name, value);
}
int GetOnOff(const wchar_t* subKey, const wchar_t* name, bool builtIn) {
  return GetOnOffAt(KeyPath(subKey), name, builtIn);
}
void SetOnOff(const wchar_t* subKey, const wchar_t* name, int on) { SetOnOffAt(KeyPath(subKey), name, on); }
DWORD GetSelfStoring(const wchar_t* subKey, const wchar_t* name, DWORD builtIn) {
  return GetSelfStoringAt(KeyPath(subKey), name, builtIn);
}
CString GetText(const wchar_t* subKey, const wchar_t* name, DWORD limitBytes) {
  return GetTextAt(KeyPath(subKey), name, limitBytes);
}
void SetText(const wchar_t* subKey, const wchar_t* name, const CString& value) {
  SetTextAt(KeyPath(subKey), name, value);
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
  if (RegistryManager::GetValue(keyPath, name, buffer.data(), limitBytes, 1, currentUser, machine) == 0)
    return false;
  value = TextOf(buffer);
  return true;
}

}  // namespace corvex::settings
