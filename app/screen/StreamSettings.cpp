#include "app/screen/StreamSettings.h"

#include "corvex/RegistryManager.h"
#include "platform/registry/Registry.h"

namespace MorvaneKeldaMain {

namespace {
constexpr const wchar_t* kStreamKey = L"Software\\Morvane\\Morvane Kelda";
}

uint32_t GetStreamSetting(const wchar_t* name, uint32_t defaultValue) {
  DWORD value = defaultValue;
  RegistryManager::GetValue(kStreamKey, name, &value, sizeof(value), 0, 1, 0);
  return value;
}

void SetStreamSetting(const wchar_t* name, uint32_t value) {
  DWORD data = value;
  RegistryManager::SetValue(kStreamKey, name, &data, sizeof(data), win::REG_DWORD);
}

}  // namespace MorvaneKeldaMain
