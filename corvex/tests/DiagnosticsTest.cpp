#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "CorvexTestSupport.h"
#include "corvex/EnvironVar.h"
#include "corvex/Log.h"
#include "corvex/SUtil.h"
#include "platform/net/Wlan.h"
#include "platform/sysinfo/SysInfo.h"

using namespace corvex_test;

namespace {

const wchar_t* const kKey = L"Software\\Morvane\\Morvane Kelda";

bool Has(const std::vector<std::wstring>& lines, const std::wstring& part) {
  return std::any_of(lines.begin(), lines.end(),
                     [&](const std::wstring& l) { return l.find(part) != std::wstring::npos; });
}

TEST(SettingsReportTest, MatchesTheGoldenFileWithPersonalValuesMasked) {
  ClearSettings();
  EnvironVar::CreateSettingRegistryKey();
  // The logger writes back the two values it reads when they are missing: both are there first.
  PutText(win::HKEY_CURRENT_USER, kKey, L"Version", L"4.0.1.7");
  PutText(win::HKEY_CURRENT_USER, kKey, L"IsLoggerRunning", L"");
  PutDword(win::HKEY_CURRENT_USER, kKey, L"LogLevel", 1);
  PutText(win::HKEY_CURRENT_USER, kKey, L"AutoConnectDeviceMacAddress", L"a4:b1:00:01:02:03");
  PutText(win::HKEY_CURRENT_USER, kKey, L"ConnectedDeviceMacAddress", L"");
  PutText(win::HKEY_CURRENT_USER, kKey, L"ConnectedDeviceSerial", L"R58M12345XY");
  EnvironVar::SetMyIp(L"192.168.0.10");
  PutText(win::HKEY_CURRENT_USER, kKey, L"Language", L"de-DE");
  PutDword(win::HKEY_CURRENT_USER, kKey, L"UIHintEnabled", 5);
  PutText(win::HKEY_CURRENT_USER, kKey, L"DefaultDownloadPath", L"/home/u/Downloads/K\u00e9lda");
  HKEY k = CreateKey(win::HKEY_CURRENT_USER, kKey);
  const BYTE blob[] = {1, 2, 3};
  win::RegSetValueExW(k, L"Blob", 0, win::REG_BINARY, blob, sizeof(blob));
  win::RegCloseKey(k);

  const std::string report = TestFolder("report") + "/ComputerInfo.txt";
  SUtil::WriteComputerInfo(W(report));
  const std::string written = Slurp(report);
  const std::string golden =
      Slurp(std::string(KELDA_SOURCE_DIR) + "/corvex/tests/data/settings_report.golden");
  EXPECT_EQ(golden, written);
  for (const char* secret : {"a4:b1", "R58M", "192.168", "MTkyLjE2OC4wLjEw"})
    EXPECT_EQ(std::string::npos, written.find(secret)) << secret;

  // A file that cannot be made is no failure anyone hears of.
  SUtil::WriteComputerInfo(W(report + "/not-a-folder/x.txt"));
  EXPECT_FALSE(Exists(report + "/not-a-folder"));
}

// Wi-Fi interfaces as a test describes them.
class FixedWireless : public win::net::WirelessSource {
 public:
  std::vector<win::net::WirelessInterface> interfaces;
  bool ReadWireless(std::vector<win::net::WirelessInterface>& out) override {
    out = interfaces;
    return true;
  }
};

win::net::WirelessInterface Connected(const wchar_t* name, ULONG channel, ULONG quality) {
  win::net::WirelessInterface w;
  w.guid.Data1 = 0x1234;
  w.description = name;
  w.state = win::wlan_interface_state_connected;
  w.detailsKnown = true;
  w.channel = channel;
  auto& a = w.connection.wlanAssociationAttributes;
  std::memcpy(a.dot11Ssid.ucSSID, "KeldaNet", 8);
  a.dot11Ssid.uSSIDLength = 8;
  a.dot11BssType = 1;
  const BYTE bssid[6] = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E};
  std::memcpy(a.dot11Bssid, bssid, 6);
  a.dot11PhyType = 7;
  a.wlanSignalQuality = quality;
  a.ulRxRate = 144000;
  a.ulTxRate = 72000;
  w.connection.wlanSecurityAttributes = {TRUE, FALSE, 7, 4};
  w.connection.wlanConnectionMode = 0;
  std::wcscpy(w.connection.strProfileName, L"KeldaNet");
  return w;
}

class WifiReportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnvironVar::CreateSettingRegistryKey();
    corvex::ReloadLogSettings();
    source = std::make_shared<FixedWireless>();
    win::net::test::SetWirelessSource(source);
  }
  void TearDown() override { win::net::test::SetWirelessSource(nullptr); }
  std::shared_ptr<FixedWireless> source;
};

TEST_F(WifiReportTest, BandSignalAndState) {
  const struct {
    const char* what;
    std::vector<win::net::WirelessInterface> interfaces;
    const wchar_t* band;
    std::vector<std::wstring> lines;
  } cases[] = {
      {"no Wi-Fi", {}, L"None", {}},
      {"5 GHz",
       {Connected(L"wlp2s0", 36, 70)},
       L"5.0GHz",
       {L"  Interface Description[0]: wlp2s0",
        L"Signal Quality(RSSI):\t -65.000000dBm\t Receiving Rate:\t 144000",
        L" Connected  channel is: 36,\t bandwidth: 5.0GHz"}},
      {"2.4 GHz",
       {Connected(L"wlp2s0", 11, 100)},
       L"2.4GHz",
       {L" Connected  channel is: 11,\t bandwidth: 2.4GHz"}},
  };
  DebugCapture debug;
  for (const auto& c : cases) {
    source->interfaces = c.interfaces;
    EnvironVar::SetWiFiConnectivityState(L"stale");
    debug.Take();
    SUtil::PrintWifiRssi();
    const std::vector<std::wstring> lines = debug.Take();
    EXPECT_EQ(CString(c.band), EnvironVar::GetWiFiConnectivityState()) << c.what;
    for (const auto& l : c.lines) EXPECT_TRUE(Has(lines, l)) << c.what << ": " << win::WideToUtf8(l);
    if (c.interfaces.empty()) {
      EXPECT_FALSE(Has(lines, L"Interface Description")) << c.what;
    }
  }
  // Not connected: the state is told, the band stays "None".
  win::net::WirelessInterface idle;
  idle.description = L"wlan1";
  idle.state = win::wlan_interface_state_disconnected;
  source->interfaces = {idle};
  SUtil::PrintWifiRssi();
  EXPECT_TRUE(Has(debug.Take(), L"  Interface State[0]:\t Not connected"));
  EXPECT_EQ(L"None", EnvironVar::GetWiFiConnectivityState());
}

TEST_F(WifiReportTest, FullConnectionInfoKeepsTheCallersBandUntilAChannelTells) {
  DebugCapture debug;
  win::net::WirelessInterface unknown = Connected(L"wlan0", 0, 50);
  unknown.detailsKnown = false;  // what the machine's own source says of a connected interface
  source->interfaces = {unknown};
  CString band(L"None");
  SUtil::PrintWifiConnectionInfo(nullptr, band);
  std::vector<std::wstring> lines = debug.Take();
  EXPECT_EQ(L"None", band);
  EXPECT_TRUE(Has(lines, L"WlanQueryInterface failed with error: 50"));
  EXPECT_TRUE(Has(lines, L"  Interface State[0]:\t Connected"));

  source->interfaces = {Connected(L"wlan0", 149, 80)};
  SUtil::PrintWifiConnectionInfo(nullptr, band);
  lines = debug.Take();
  EXPECT_EQ(L"5.0GHz", band);
  EXPECT_EQ(L"5.0GHz", EnvironVar::GetWiFiConnectivityState());
  for (const wchar_t* l :
       {L"[WiFi] Connected  channel is: 149, bandwidth: 5.0GHz", L"    SSID:\t KeldaNet",
        L"    BSS Network type:\t Infrastructure", L"    MAC address:\t 00-1A-2B-3C-4D-5E",
        L"    PHY network type:\t 802.11n PHY type", L"    Signal Quality:\t -60.000000dBm",
        L"    Authentication Algorithm: RSNA with PSK", L"    Cipher Algorithm:\t CCMP",
        L"  Connection Mode:\t A profile is used to make the connection",
        L"  InterfaceGUID[0]:\t {00001234-0000-0000-0000-000000000000}"})
    EXPECT_TRUE(Has(lines, l)) << win::WideToUtf8(l);
}

TEST(MachineLoadTest, ProcessorAndMemoryLines) {
  EnvironVar::CreateSettingRegistryKey();
  corvex::ReloadLogSettings();
  const std::string proc = TestFolder("proc");
  win::sysinfo::test::SetRoots({"/sys/class/dmi/id", proc});
  std::filesystem::create_directories(proc + "/self");
  std::ofstream(proc + "/meminfo") << "MemTotal: 8388608 kB\nMemAvailable: 3145728 kB\n";
  std::ofstream(proc + "/self/status") << "VmRSS: 51200 kB\n";
  std::ofstream(proc + "/stat") << "cpu  100 0 100 800 0 0 0 0\n";
  DebugCapture debug;
  SUtil::PrintRamUsage();
  EXPECT_TRUE(Has(debug.Take(), L"[RAM] Total = 8192 MB, Available = 3072 MB, Used by App = 50 MB"));
  SUtil::PrintCpuUsage();
  EXPECT_TRUE(Has(debug.Take(), L"Total Usage = 0.000000"));
  std::ofstream(proc + "/stat") << "cpu  200 0 200 900 0 0 0 0\n";  // 200 of 300 busy
  SUtil::PrintCpuUsage();
  EXPECT_TRUE(Has(debug.Take(), L"Total Usage = 66.666667"));
  win::sysinfo::test::SetRoots({});
}

TEST(LastErrorTest, CodeAndTheSystemsText) {
  win::SetLastError(win::ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(L" code = 2; text = The system cannot find the file specified.\r\n", SUtil::LastErrorMessage());
  win::SetLastError(424242);
  EXPECT_EQ(L" code = 424242; text = ", SUtil::LastErrorMessage());
}

TEST(OpenWithProgramTest, MissingFilesOpenNothing) {
  DebugCapture debug;
  EXPECT_EQ(0, SUtil::FileOpenWidthDefaultProgram(W(win::fs::Root() + "/none.mp4"), 1));
  EXPECT_TRUE(debug.Saw(L"<qeddo> There is an error find video play program : 2"));
}

}  // namespace
