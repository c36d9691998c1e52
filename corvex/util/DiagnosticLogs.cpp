#include <cctype>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <utility>
#include <mutex>
#include <vector>

#include "corvex/EnvironVar.h"
#include "corvex/Log.h"
#include "corvex/PersonalData.h"
#include "corvex/RegistryManager.h"
#include "corvex/SUtil.h"
#include "corvex/settings/SettingShapes.h"
#include "platform/process/Process.h"
#include "platform/sync/Clock.h"
#include "platform/sysinfo/SysInfo.h"
#include "platform/text/Convert.h"
#include "platform/net/Wlan.h"
#include "platform/text/SystemMessage.h"

namespace {

// What the processor-load report keeps from one call to the next, for the whole process.
struct CpuState {
  std::mutex lock;
  ULONGLONG system = 0, kernel = 0, user = 0;
  win::PDH_HQUERY query = nullptr;
  win::PDH_HCOUNTER counter = nullptr;
};

CpuState& Cpu() {
  static CpuState* state = new CpuState();  // the query lives as long as the process
  return *state;
}

// Settings that tell who the user and the phone are: the report goes to the maker, so they
// leave the PC as a mark only.
bool IsPersonalSetting(const CString& name) {
  static const wchar_t* const kPersonal[] = {L"AutoConnectDeviceMacAddress", L"ConnectedDeviceMacAddress",
                                             L"ConnectedDeviceSerial", L"MyIp"};
  for (const wchar_t* p : kPersonal)
    if (name.CompareNoCase(p) == 0) return true;
  return false;
}

const wchar_t* InterfaceStateText(int state) {
  static const wchar_t* const kStates[] = {L"Not ready",
                                           L"Connected",
                                           L"First node in a ad hoc network",
                                           L"Disconnecting",
                                           L"Not connected",
                                           L"Attempting to associate with a network",
                                           L"Auto configuration is discovering settings for the network",
                                           L"In process of authenticating"};
  return state >= 0 && state < 8 ? kStates[state] : nullptr;
}

CString StateText(int state) {
  if (const wchar_t* text = InterfaceStateText(state)) return CString(text);
  CString unknown;
  unknown.Format(L"Unknown state %ld", long(state));
  return unknown;
}

const wchar_t* BandOf(ULONG channel) { return channel > 30 ? L"5.0GHz" : L"2.4GHz"; }

double SignalDbm(ULONG quality) { return double(quality) * 0.5 - 100.0; }

CString TableText(int value, const std::initializer_list<std::pair<int, const wchar_t*>>& table,
                  const wchar_t* other) {
  for (const auto& [v, text] : table)
    if (v == value) return CString(text);
  CString text;
  text.Format(other, value);
  return text;
}

}  // namespace

void SUtil::PrintWifiRssi() {
  constexpr const wchar_t* kWho = L"SUtil::PrintWifiRssi";
  CString band(L"None");
  DWORD negotiated = 0;
  HANDLE client = nullptr;
  if (const DWORD r = win::WlanOpenHandle(2, nullptr, &negotiated, &client); r != 0) {
    _Log(1, kWho, __LINE__, L"WlanOpenHandle failed with error: %u\n", unsigned(r));
    return;
  }
  win::WLAN_INTERFACE_INFO_LIST* list = nullptr;
  if (const DWORD r = win::WlanEnumInterfaces(client, nullptr, &list); r != 0) {
    _Log(1, kWho, __LINE__, L"WlanEnumInterfaces failed with error: %u\n", unsigned(r));
  } else {
    for (DWORD i = 0; i < list->dwNumberOfItems; ++i) {
      const win::WLAN_INTERFACE_INFO& info = list->InterfaceInfo[i];
      _Log(1, kWho, __LINE__, L"  Interface Description[%d]: %s", int(i), info.strInterfaceDescription);
      if (info.isState != win::wlan_interface_state_connected) {
        _Log(1, kWho, __LINE__, L"  Interface State[%d]:\t %s", int(i), StateText(info.isState).GetString());
        continue;
      }
      DWORD size = 0;
      void* data = nullptr;
      if (const DWORD r =
              win::WlanQueryInterface(client, &info.InterfaceGuid, win::wlan_intf_opcode_current_connection,
                                      nullptr, &size, &data, nullptr);
          r != 0) {
        _Log(1, kWho, __LINE__, L"WlanQueryInterface failed with error: %u", unsigned(r));
      } else {
        const auto& a = static_cast<win::WLAN_CONNECTION_ATTRIBUTES*>(data)->wlanAssociationAttributes;
        _Log(1, kWho, __LINE__,
             L"Signal Quality(RSSI):\t %fdBm\t Receiving Rate:\t %ld\t Transmission Rate:\t %ld",
             SignalDbm(a.wlanSignalQuality), long(a.ulRxRate), long(a.ulTxRate));
        win::WlanFreeMemory(data);
      }
      data = nullptr;
      if (const DWORD r =
              win::WlanQueryInterface(client, &info.InterfaceGuid, win::wlan_intf_opcode_channel_number,
                                      nullptr, &size, &data, nullptr);
          r != 0 || !data) {
        _Log(1, kWho, __LINE__, L"WlanQueryInterface failed with error: %u", unsigned(r));
      } else {
        const ULONG channel = *static_cast<ULONG*>(data);
        band = BandOf(channel);
        _Log(1, kWho, __LINE__, L" Connected  channel is: %d,\t bandwidth: %s", int(channel),
             band.GetString());
        win::WlanFreeMemory(data);
      }
    }
  }
  EnvironVar::SetWiFiConnectivityState(band);
  win::WlanFreeMemory(list);
  win::WlanCloseHandle(client, nullptr);
}

void SUtil::PrintWifiConnectionInfo(DWORD*, CString& band) {
  constexpr const wchar_t* kWho = L"SUtil::PrintWifiConnectionInfo";
  _Log(1, kWho, __LINE__, L"\t\t========== WLAN Connection Info ==========\t\t");
  DWORD negotiated = 0;
  HANDLE client = nullptr;
  if (const DWORD r = win::WlanOpenHandle(2, nullptr, &negotiated, &client); r != 0) {
    _Log(1, kWho, __LINE__, L"WlanOpenHandle failed with error: %u\n", unsigned(r));
    client = nullptr;
  }
  win::WLAN_INTERFACE_INFO_LIST* list = nullptr;
  if (const DWORD r = win::WlanEnumInterfaces(client, nullptr, &list); r != 0) {
    _Log(1, kWho, __LINE__, L"WlanEnumInterfaces failed with error: %u\n", unsigned(r));
    list = nullptr;
  } else {
    _Log(1, kWho, __LINE__, L"Num Entries: %lu\n", (unsigned long)list->dwNumberOfItems);
    _Log(1, kWho, __LINE__, L"Current Index: %lu\n", (unsigned long)list->dwIndex);
    for (DWORD i = 0; i < list->dwNumberOfItems; ++i) {
      const win::WLAN_INTERFACE_INFO& info = list->InterfaceInfo[i];
      _Log(1, kWho, __LINE__, L"  Interface Index[%u]:\t %lu\n", unsigned(i), (unsigned long)i);
      const win::GUID& g = info.InterfaceGuid;
      CString guid;
      guid.Format(L"{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", unsigned(g.Data1), unsigned(g.Data2),
                  unsigned(g.Data3), g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5],
                  g.Data4[6], g.Data4[7]);
      _Log(1, kWho, __LINE__, L"  InterfaceGUID[%d]:\t %s\n", int(i), guid.GetString());
      _Log(1, kWho, __LINE__, L"  Interface Description[%d]: %s", int(i), info.strInterfaceDescription);
      _Log(1, kWho, __LINE__, L"  Interface State[%d]:\t %s", int(i), StateText(info.isState).GetString());
      if (info.isState != win::wlan_interface_state_connected) continue;
      DWORD size = 0;
      void* data = nullptr;
      if (const DWORD r = win::WlanQueryInterface(client, &g, win::wlan_intf_opcode_channel_number, nullptr,
                                                  &size, &data, nullptr);
          r != 0 || !data) {
        _Log(1, kWho, __LINE__, L"WlanQueryInterface failed with error: %u", unsigned(r));
      } else {
        const ULONG channel = *static_cast<ULONG*>(data);
        band = BandOf(channel);
        _Log(1, kWho, __LINE__, L"[WiFi] Connected  channel is: %d, bandwidth: %s", int(channel),
             band.GetString());
        win::WlanFreeMemory(data);
      }
      data = nullptr;
      if (const DWORD r = win::WlanQueryInterface(client, &g, win::wlan_intf_opcode_current_connection,
                                                  nullptr, &size, &data, nullptr);
          r != 0 || !data) {
        _Log(1, kWho, __LINE__, L"WlanQueryInterface failed with error: %u", unsigned(r));
        continue;
      }
      const auto& c = *static_cast<win::WLAN_CONNECTION_ATTRIBUTES*>(data);
      const auto& a = c.wlanAssociationAttributes;
      const auto& s = c.wlanSecurityAttributes;
      _Log(1, kWho, __LINE__, L"  Connection Mode:\t %s",
           TableText(
               c.wlanConnectionMode,
               {{0, L"A profile is used to make the connection"},
                {1, L"A temporary profile is used to make the connection"},
                {2, L"Secure discovery is used to make the connection"},
                {3, L"Unsecure discovery is used to make the connection"},
                {4, L"connection initiated by wireless service automatically using a persistent profile"},
                {5, L"Invalid connection mode"}},
               L"Unknown connection mode %ld")
               .GetString());
      _Log(1, kWho, __LINE__, L"  Profile name used:\t %s", c.strProfileName);
      _Log(1, kWho, __LINE__, L"  Association Attributes for this connection");
      const std::string ssid(
          reinterpret_cast<const char*>(a.dot11Ssid.ucSSID),
          strnlen(reinterpret_cast<const char*>(a.dot11Ssid.ucSSID), sizeof(a.dot11Ssid.ucSSID)));
      _Log(1, kWho, __LINE__, L"    SSID:\t %s", win::AnsiToWide(ssid).c_str());
      _Log(1, kWho, __LINE__, L"    BSS Network type:\t %s",
           TableText(a.dot11BssType, {{1, L"Infrastructure"}, {2, L"Independent"}}, L"Other = %lu")
               .GetString());
      const BYTE* m = a.dot11Bssid;
      _Log(1, kWho, __LINE__, L"    MAC address:\t %.2X-%.2X-%.2X-%.2X-%.2X-%.2X", m[0], m[1], m[2], m[3],
           m[4], m[5]);
      _Log(1, kWho, __LINE__, L"    PHY network type:\t %s",
           TableText(a.dot11PhyType,
                     {{1, L"Frequency-hopping spread-spectrum (FHSS)"},
                      {2, L"Direct sequence spread spectrum (DSSS)"},
                      {3, L"Infrared (IR) baseband"},
                      {4, L"Orthogonal frequency division multiplexing (OFDM)"},
                      {5, L"High-rate DSSS (HRDSSS)"},
                      {6, L"Extended rate PHY type"},
                      {7, L"802.11n PHY type"}},
                     L"Unknown = %lu")
               .GetString());
      _Log(1, kWho, __LINE__, L"    PHY index:\t\t %u", unsigned(a.uDot11PhyIndex));
      _Log(1, kWho, __LINE__, L"    Signal Quality:\t %fdBm", SignalDbm(a.wlanSignalQuality));
      _Log(1, kWho, __LINE__, L"    Receiving Rate:\t %ld", long(a.ulRxRate));
      _Log(1, kWho, __LINE__, L"    Transmission Rate:\t %ld", long(a.ulTxRate));
      _Log(1, kWho, __LINE__, L"  Security Attributes for this connection\n");
      _Log(1, kWho, __LINE__, L"    Security enabled:\t %s", s.bSecurityEnabled ? L"Yes" : L"No");
      _Log(1, kWho, __LINE__, L"    802.1X enabled:\t %s", s.bOneXEnabled ? L"Yes" : L"No");
      _Log(1, kWho, __LINE__, L"    Authentication Algorithm: %s",
           TableText(s.dot11AuthAlgorithm,
                     {{1, L"802.11 Open"},
                      {2, L"802.11 Shared"},
                      {3, L"WPA"},
                      {4, L"WPA-PSK"},
                      {5, L"WPA-None"},
                      {6, L"RSNA"},
                      {7, L"RSNA with PSK"}},
                     L"Other (%lu)")
               .GetString());
      _Log(1, kWho, __LINE__, L"    Cipher Algorithm:\t %s",
           TableText(
               s.dot11CipherAlgorithm,
               {{0, L"None"}, {1, L"WEP-40"}, {2, L"TKIP"}, {4, L"CCMP"}, {5, L"WEP-104"}, {0x101, L"WEP"}},
               L"Other (0x%x)")
               .GetString());
      win::WlanFreeMemory(data);
    }
  }
  EnvironVar::SetWiFiConnectivityState(band);
  win::WlanFreeMemory(list);
  if (client) win::WlanCloseHandle(client, nullptr);
}

bool SUtil::IsAvailablePrivateLog() {
  // 260 wide characters of UTF-16, zeroed; a missing value is written back as an empty text.
  char16_t buffer[260] = {};
  RegistryManager::GetValue(corvex::settings::kSettingsKey, L"IsLoggerRunning", buffer, sizeof(buffer), 0, 1,
                            0);
  return win::Utf16LeBytesToWide(buffer, sizeof(buffer)) == L"TRUE";
}

void SUtil::PrintCpuUsage() {
  CpuState& s = Cpu();
  std::lock_guard<std::mutex> guard(s.lock);
  win::SYSTEM_INFO info{};
  win::GetSystemInfo(&info);
  FILETIME now{}, creation{}, exit{}, kernel{}, user{};
  win::GetSystemTimeAsFileTime(&now);
  win::GetProcessTimes(win::GetCurrentProcess(), &creation, &exit, &kernel, &user);
  const ULONGLONG system = win::FileTimeToU64(now), k = win::FileTimeToU64(kernel),
                  u = win::FileTimeToU64(user);
  const double elapsed = double(system - s.system);
  const double app = elapsed > 0 && info.dwNumberOfProcessors
                         ? double((k - s.kernel) + (u - s.user)) / elapsed / double(info.dwNumberOfProcessors)
                         : 0.0;
  s.system = system;
  s.kernel = k;
  s.user = u;
  if (!s.query && win::PdhOpenQueryW(nullptr, 0, &s.query) == 0) {
    win::PdhAddEnglishCounterW(s.query, L"\\Processor(_Total)\\% Processor Time", 0, &s.counter);
    win::PdhCollectQueryData(s.query);
  }
  win::PDH_FMT_COUNTERVALUE total{};
  win::PdhCollectQueryData(s.query);
  win::PdhGetFormattedCounterValue(s.counter, win::PDH_FMT_DOUBLE, nullptr, &total);
  _Log(1, L"SUtil::PrintCpuUsage", __LINE__, L"[CPU] App Usage = %lf, Total Usage = %lf", app * 100.0,
       total.doubleValue);
}

void SUtil::PrintRamUsage() {
  win::MEMORYSTATUSEX memory{};
  memory.dwLength = sizeof(memory);
  win::GlobalMemoryStatusEx(&memory);
  win::PROCESS_MEMORY_COUNTERS counters{};
  win::GetProcessMemoryInfo(win::GetCurrentProcess(), &counters, sizeof(counters));
  _Log(1, L"SUtil::PrintRamUsage", __LINE__,
       L"[RAM] Total = %lld MB, Available = %lld MB, Used by App = %lld MB",
       (long long)(memory.ullTotalPhys >> 20), (long long)(memory.ullAvailPhys >> 20),
       (long long)(counters.WorkingSetSize >> 20));
}

CString SUtil::LastErrorMessage() {
  const DWORD code = win::GetLastError();
  wchar_t text[512] = {};
  win::FormatMessageW(win::FORMAT_MESSAGE_FROM_SYSTEM | win::FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
                      win::MAKELANGID(win::LANG_NEUTRAL, win::SUBLANG_DEFAULT), text, 512, nullptr);
  CString message;
  message.Format(L" code = %d; text = %s", int(code), text);
  return message;
}

void SUtil::WriteComputerInfo(CString path) {
  // Room for every value the key holds, however many (the report once stopped at 128).
  const DWORD count = RegistryManager::GetValues(corvex::settings::kSettingsKey, nullptr);
  std::vector<DWORD> types(size_t(count) + 128, 0);
  CStringArray names;
  EnvironVar::ReadMorvaneKeldaRegistry(&names, types.data());
  int width = 0;
  for (const CString& name : names) width = std::max(width, name.GetLength());
  std::ofstream out(win::WideToUtf8(path.str()), std::ios::binary | std::ios::trunc);
  auto line = [&](const CString& text) { out << win::WideToAnsi(text.str()) << "\r\n"; };
  auto padded = [&](CString text) {
    while (text.GetLength() < width) text += L' ';
    return text;
  };
  const CString rule(std::wstring(70, L'='));
  line(rule);
  line(L"Here is the list of all registry keys and their curent value in use");
  line(padded(L"Registry Key") + L" = " + L"Registry Value");
  line(rule);
  for (int i = 0; i < names.GetSize(); ++i) {
    CString value = EnvironVar::GetValuebyItem(names[i], types[size_t(i)]);
    if (IsPersonalSetting(names[i]) && !value.IsEmpty()) value = L"********";
    line(padded(names[i]) + L" = " + value);
  }
  line(rule);
}

namespace {

bool IsHexDigit(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

// An address of colon-separated hexadecimal groups (hardware or IPv6) at text[at], or 0: its
// length. A run of fewer than four groups without "::" is not one (a time such as 14:07:09).
size_t ColonAddressAt(const std::string& text, size_t at) {
  // It begins with a digit or with "::" (escaped or not).
  if (!IsHexDigit(text[at]) && text.compare(at, 2, "::") != 0 && text.compare(at, 4, "\\:\\:") != 0) return 0;
  size_t i = at, groups = 0, digitsInGroup = 0;
  bool doubleColon = false, lastWasColon = false;
  size_t end = at;
  while (i < text.size()) {
    const char c = text[i];
    if (IsHexDigit(c)) {
      if (++digitsInGroup > 4) return 0;
      lastWasColon = false;
      ++i;
      end = i;
      continue;
    }
    const bool escaped = c == '\\' && i + 1 < text.size() && text[i + 1] == ':';
    if (c != ':' && !escaped) break;
    if (lastWasColon) doubleColon = true;
    if (digitsInGroup > 0 || lastWasColon || i == at) ++groups;
    digitsInGroup = 0;
    lastWasColon = true;
    i += escaped ? 2 : 1;
    if (doubleColon) end = i;
  }
  if (digitsInGroup > 0) ++groups;
  if (groups < 2 || (!doubleColon && groups < 4) || groups > 8) return 0;
  return end - at;
}

// A dotted IPv4 address at text[at], or 0: its length.
size_t Ipv4At(const std::string& text, size_t at) {
  size_t i = at;
  for (int part = 0; part < 4; ++part) {
    if (part > 0) {
      if (i >= text.size() || text[i] != '.') return 0;
      ++i;
    }
    size_t digits = 0;
    int value = 0;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])) && digits < 3) {
      value = value * 10 + (text[i] - '0');
      ++digits;
      ++i;
    }
    if (digits == 0 || value > 255) return 0;
  }
  if (i < text.size() && (std::isdigit(static_cast<unsigned char>(text[i])) || text[i] == '.')) return 0;
  return i - at;
}

// What may not stand right before an address: a letter, digit, '_' or '.' ("v1.2.3.4", the tail of
// "1.2.3.4.5").
bool WordCharacter(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_' || c == '.';
}

}  // namespace

std::string corvex::MaskPersonalData(const std::string& text) {
  static constexpr const char kMask[] = "********";
  static constexpr const char kSerial[] = "SerialNumber:";
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    if (text.compare(i, sizeof(kSerial) - 1, kSerial) == 0) {
      size_t value = i + sizeof(kSerial) - 1;
      out.append(text, i, value - i);
      while (value < text.size() && (text[value] == ' ' || text[value] == '\t')) out += text[value++];
      size_t end = value;
      while (end < text.size() && text[end] != '\n' && text[end] != '\r') ++end;
      if (end > value) out += kMask;
      i = end;
      continue;
    }
    // Addresses begin where a word begins.
    const bool start = i == 0 || !WordCharacter(text[i - 1]);
    if (start) {
      size_t length = Ipv4At(text, i);
      if (length == 0) length = ColonAddressAt(text, i);
      if (length > 0) {
        out += kMask;
        i += length;
        continue;
      }
    }
    out += text[i++];
  }
  return out;
}
