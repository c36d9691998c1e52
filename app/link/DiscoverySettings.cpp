#include "app/link/DiscoverySettings.h"

#include <vector>

#include "platform/registry/Registry.h"
#include "platform/text/Convert.h"

namespace {

constexpr wchar_t kKey[] = L"Software\\Morvane\\Morvane Kelda\\WifiDiscovery";

void ReadText(HKEY key, const wchar_t* name, std::wstring& value) {
  DWORD type = 0, size = 0;
  if (win::RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) != win::ERROR_SUCCESS ||
      type != win::REG_SZ)
    return;
  std::vector<BYTE> bytes(size);
  if (win::RegQueryValueExW(key, name, nullptr, &type, bytes.data(), &size) != win::ERROR_SUCCESS) return;
  const std::wstring text = win::Utf16LeBytesToWide(bytes.data(), size);
  if (!text.empty()) value = text;
}

template <class Number>
void ReadNumber(HKEY key, const wchar_t* name, Number& value) {
  DWORD type = 0, number = 0, size = sizeof number;
  if (win::RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&number), &size) ==
          win::ERROR_SUCCESS &&
      type == win::REG_DWORD)
    value = Number(number);
}

}  // namespace

DiscoverySettings DiscoverySettings::Defaults() {
  DiscoverySettings s;
  s.channel = L"COM.MORVANE.KELDA.DISCOVERY";
  s.keySeed = "com.morvane.kelda.discovery";
  s.aes256Key = "QWERTZU..PLOKIJNBHUGVYT..MXCRFDE";
  s.broadcastPort = 51007;
  s.receivePort = 51008;
  s.phoneHandshakePort = 51009;
  s.pcHandshakePort = 51010;
  s.joinPeriodMs = 3000;
  s.refreshPeriodMs = 5000;
  s.responseWaitMs = 10000;
  return s;
}

DiscoverySettings DiscoverySettings::FromSettings() {
  DiscoverySettings s = Defaults();
  HKEY key = nullptr;
  if (win::RegOpenKeyExW(win::HKEY_CURRENT_USER, kKey, 0, win::KEY_READ, &key) != win::ERROR_SUCCESS)
    return s;
  std::wstring channel = s.channel.GetString();
  std::wstring seed = win::Utf8ToWide(s.keySeed), aes = win::Utf8ToWide(s.aes256Key);
  ReadText(key, L"DISCOVERY_CHANNEL", channel);
  ReadText(key, L"DiscoveryKeySeed", seed);
  ReadText(key, L"DiscoveryAes256Key", aes);
  s.channel = channel.c_str();
  s.keySeed = win::WideToUtf8(seed);
  s.aes256Key = win::WideToUtf8(aes);
  ReadNumber(key, L"DiscoveryBroadcastPort", s.broadcastPort);
  ReadNumber(key, L"DiscoveryReceivePort", s.receivePort);
  ReadNumber(key, L"DiscoveryPhoneHandshakePort", s.phoneHandshakePort);
  ReadNumber(key, L"DiscoveryPcHandshakePort", s.pcHandshakePort);
  ReadNumber(key, L"DiscoveryJoinPeriodMs", s.joinPeriodMs);
  ReadNumber(key, L"DiscoveryRefreshPeriodMs", s.refreshPeriodMs);
  ReadNumber(key, L"DiscoveryResponseWaitMs", s.responseWaitMs);
  win::RegCloseKey(key);
  return s;
}
