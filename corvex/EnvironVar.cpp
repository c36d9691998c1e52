#include "corvex/EnvironVar.h"

#include "corvex/Log.h"
#include "corvex/RegistryManager.h"
#include "corvex/settings/SettingShapes.h"
#include "platform/registry/Registry.h"

using namespace corvex::settings;

namespace {
constexpr DWORD kAbsent = 0xFFFFFFFF;
constexpr DWORD kShortText = 260;
}  // namespace

void EnvironVar::CreateSettingRegistryKey() {
  RegistryManager::CreateKey(kSettingsKey);
  for (const wchar_t* sub :
       {L"KMS", L"ConnectedDeviceList", L"AllowedDeviceList", L"FavoriteAppList", L"ConnectedDeviceInfo"})
    RegistryManager::CreateKey(KeyPath(sub));
}

void EnvironVar::CheckAndCopyDWORDValue(CString keyPath, CString valueName, int mode, DWORD def,
                                        int machine) {
  DWORD source = kAbsent;
  ReadNumber(keyPath, valueName, mode, machine, source);
  const DWORD value = source != kAbsent ? source : def;
  if (value == kAbsent) return;
  DWORD current = kAbsent;
  ReadNumber(keyPath, valueName, 1, 0, current);
  const bool store = mode != 0 ? current == kAbsent : (current == kAbsent || current != value);
  if (!store) return;
  DWORD data = value;
  RegistryManager::SetValue(keyPath, valueName, &data, sizeof(data), win::REG_DWORD);
  _Log(1, L"EnvironVar::CheckAndCopyDWORDValue", __LINE__, L"strKey = %s, strItem = %s, value = %d",
       keyPath.GetString(), valueName.GetString(), int(value));
}

void EnvironVar::CheckAndCopyStrValue(CString keyPath, CString valueName, int mode, CString def,
                                      int machine) {
  CString source;
  ReadText(keyPath, valueName, mode, machine, kShortText, source);
  const CString value = !source.IsEmpty() ? source : def;
  if (value.IsEmpty()) return;
  CString current;
  ReadText(keyPath, valueName, 1, 0, kShortText, current);
  const bool store = mode != 0 ? current.IsEmpty() : (current.IsEmpty() || current != value);
  if (!store) return;
  RegistryManager::SetValue(keyPath, valueName, value);
  _Log(1, L"EnvironVar::CheckAndCopyStrValue", __LINE__, L"strKey = %s, strItem = %s, value = %s",
       keyPath.GetString(), valueName.GetString(), value.GetString());
}

void EnvironVar::CopyDefaultSettingsFromLocalMachineToCurrentUser() {
  const CString key(kSettingsKey);
  CheckAndCopyDWORDValue(key, L"AutoConnect", 1, 1, 1);
  CheckAndCopyDWORDValue(key, L"CheckReceiveNotice", 1, 1, 1);
  CheckAndCopyDWORDValue(key, L"UseFaultcast", 1, 1, 1);
  CheckAndCopyStrValue(key, L"Language", 1, L"en-US", 1);
  CheckAndCopyStrValue(key, L"LastPosition", 1, L"", 1);
}

void EnvironVar::CopySettingsFromLocalMachineToCurrentUser() {
  const CString key(kSettingsKey);
  CheckAndCopyStrValue(key, L"InstallPath", 0, L"", 0);
  CheckAndCopyStrValue(key, L"Version", 0, L"", 0);
  CheckAndCopyDWORDValue(key, L"LogLevel", 0, kAbsent, 0);
  // The machine-wide HiddenNumber is a text, and its getter reads a text: it is copied as one.
  CheckAndCopyStrValue(key, L"HiddenNumber", 0, L"", 0);
  CheckAndCopyDWORDValue(key, L"UseCallForwarding", 1, 1, 0);
  CheckAndCopyDWORDValue(key, L"VolumeBoostingEnable", 1, 1, 0);
  CheckAndCopyDWORDValue(key, L"NotifyUpdate", 1, 1, 0);
  CheckAndCopyDWORDValue(key, L"CheckSound", 1, 1, 0);
  CheckAndCopyDWORDValue(key, L"ShowNoticePopupCount", 1, 0, 0);
  CheckAndCopyStrValue(key, L"WifiWfdResolutionWidth", 1, L"1920", 0);
  CheckAndCopyStrValue(key, L"WifiWfdResolutionHeight", 1, L"1080", 0);
  CheckAndCopyDWORDValue(KeyPath(L"KMS"), L"MidClick", 1, 172, 0);
  CheckAndCopyDWORDValue(KeyPath(L"KMS"), L"RightClick", 1, 158, 0);
  corvex::ReloadLogSettings();
}

void EnvironVar::ReadMorvaneKeldaRegistry(CStringArray* names, DWORD* types) {
  RegistryManager::GetValues(kSettingsKey, names, types);
}

CString EnvironVar::GetValuebyItem(CString valueName, DWORD type) {
  if (type == win::REG_SZ) return GetText(nullptr, valueName, kShortText);
  if (type == win::REG_DWORD) {
    CString text;
    text.Format(L"%d", int(GetNumber(nullptr, valueName, 0)));
    return text;
  }
  return CString();
}
