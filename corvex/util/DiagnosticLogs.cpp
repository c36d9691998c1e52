#include "corvex/RegistryManager.h"
#include "corvex/SUtil.h"
#include "corvex/settings/SettingShapes.h"

bool SUtil::IsAvailablePrivateLog() {
  // 260 wide characters of UTF-16, zeroed; a missing value is written back as an empty text.
  char16_t buffer[260] = {};
  RegistryManager::GetValue(corvex::settings::kSettingsKey, L"IsLoggerRunning", buffer, sizeof(buffer), 0, 1, 0);
  return win::Utf16LeBytesToWide(buffer, sizeof(buffer)) == L"TRUE";
}
