// The settings whose accessors add a rule of their own to the shape they are stored in.
#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include "CorvexTestSupport.h"
#include "corvex/EnvironVar.h"
#include "corvex/settings/SettingShapes.h"
#include "lindra/Lindra.h"
#include "platform/fs/Fs.h"
#include "platform/sync/Clock.h"
#include "platform/text/Locale.h"

using namespace corvex_test;
using win::HKEY_CURRENT_USER;
using win::HKEY_LOCAL_MACHINE;

namespace {

const wchar_t* const kKey = L"Software\\Morvane\\Morvane Kelda";
const wchar_t* const kKms = L"Software\\Morvane\\Morvane Kelda\\KMS";
const wchar_t* const kInfo = L"Software\\Morvane\\Morvane Kelda\\ConnectedDeviceInfo";
const wchar_t* const kFav = L"Software\\Morvane\\Morvane Kelda\\FavoriteAppList";
const wchar_t* const kDesktop = L"Control Panel\\Desktop";

// What a reference tool printed for the given input, without its final line feed.
std::string Printed(const std::vector<std::string>& argv, const std::string& input) {
  RunOptions options;
  options.input = input;
  std::string out = kelda_test::Run(argv, options).out;
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

class SettingsRulesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearSettings();
    EnvironVar::CreateSettingRegistryKey();
  }
  void SetLocale(const char* lcAll, const char* lcMessages, const char* lang) {
    for (auto [name, value] : {std::pair{"LC_ALL", lcAll}, {"LC_MESSAGES", lcMessages}, {"LANG", lang}}) {
      if (value)
        setenv(name, value, 1);
      else
        unsetenv(name);
    }
  }
};

TEST_F(SettingsRulesTest, InstallPathLosesBackslashesAtBothEnds) {
  struct {
    const wchar_t* stored;
    const wchar_t* answer;
  } cases[] = {{L"\\/opt/kelda/MorvaneKelda\\\\", L"/opt/kelda/MorvaneKelda"},
               {L"\\\\\\", L""},
               {L"/opt/a\\b/MorvaneKelda", L"/opt/a\\b/MorvaneKelda"}};
  for (const auto& c : cases) {
    PutText(HKEY_CURRENT_USER, kKey, L"InstallPath", c.stored);
    PutText(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Morvane\\Morvane Kelda", L"InstallPath", c.stored);
    EXPECT_EQ(CString(c.answer), EnvironVar::GetInstallPath()) << c.stored;
    EXPECT_EQ(CString(c.answer), EnvironVar::GetInstallPathFromHKLM()) << c.stored;
  }
}

TEST_F(SettingsRulesTest, VersionTexts) {
  EXPECT_EQ(CString(L"0"), EnvironVar::GetHiddenNumber());
  EXPECT_EQ(std::string(260, '\0'), Read(HKEY_CURRENT_USER, kKey, L"HiddenNumber").bytes);
  PutText(HKEY_CURRENT_USER, kKey, L"HiddenNumber", L"12");
  EXPECT_EQ(CString(L"12"), EnvironVar::GetHiddenNumber());

  struct {
    const wchar_t* stored;
    const wchar_t* answer;
  } local[] = {
      {L" 1.2_3_4 ", L"1.2_3"}, {L"1.2_3", L"1.2_3"}, {L"1.2", L"1.2"}, {L"_a_b_c", L"_a"}, {L"", L""}};
  for (const auto& c : local) {
    PutText(HKEY_CURRENT_USER, kKey, L"LocalVer", c.stored);
    EXPECT_EQ(CString(c.answer), EnvironVar::GetLocalVer()) << c.stored;
  }
}

TEST_F(SettingsRulesTest, UpdateModeAndServerStoreTheirStandIns) {
  EXPECT_EQ(CString(L"A"), EnvironVar::GetUpdateMode());
  EXPECT_EQ(L"A", AsText(Read(HKEY_CURRENT_USER, kKey, L"UpdateMode")));
  EnvironVar::SetUpdateMode(L"M");
  EXPECT_EQ(CString(L"M"), EnvironVar::GetUpdateMode());

  struct {
    bool present;
    DWORD stored;
    DWORD answer;
    DWORD after;
  } server[] = {{false, 0, 0, 0}, {true, 2, 2, 2}, {true, 0xFFFFFFFF, 0, 0}, {true, 0, 0, 0}};
  for (const auto& c : server) {
    DeleteValue(HKEY_CURRENT_USER, kKey, L"UpdateServer");
    if (c.present) PutDword(HKEY_CURRENT_USER, kKey, L"UpdateServer", c.stored);
    EXPECT_EQ(c.answer, EnvironVar::GetShouldUseTestUpdateServer()) << c.stored;
    EXPECT_EQ(c.after, AsDword(Read(HKEY_CURRENT_USER, kKey, L"UpdateServer"))) << c.stored;
  }
}

TEST_F(SettingsRulesTest, LiveUpdatingLogsItsAnswer) {
  DebugCapture log;
  EnvironVar::SetIsLiveupdating(5);
  EXPECT_EQ(1u, AsDword(Read(HKEY_CURRENT_USER, kKey, L"LiveUpdating")));
  EXPECT_TRUE(log.Saw(L"SetIsLiveupdating return 1"));
  EXPECT_EQ(1u, EnvironVar::IsLiveupdating());
  EXPECT_TRUE(log.Saw(L"[EnvironVar::IsLiveupdating-"));
  EnvironVar::SetIsLiveupdating(0);
  EXPECT_TRUE(log.Saw(L"SetIsLiveupdating return 0"));
  EXPECT_EQ(0u, EnvironVar::IsLiveupdating());
}

TEST_F(SettingsRulesTest, RunTimeIsA64BitNumber) {
  EXPECT_EQ(0, EnvironVar::GetTimeMorvaneKeldaRun());
  const RawValue written = Read(HKEY_CURRENT_USER, kKey, L"TimeDuettoRun");
  EXPECT_EQ(DWORD(win::REG_QWORD), written.type);
  EXPECT_EQ(8u, written.bytes.size());
  const int64_t time = 0x0123456789ABCDEFLL;
  EnvironVar::SetTimeMorvaneKeldaRun(time);
  EXPECT_EQ(time, EnvironVar::GetTimeMorvaneKeldaRun());
  // An old write-back left eight zero bytes as a text: it still reads as 0.
  PutText(HKEY_CURRENT_USER, kKey, L"TimeDuettoRun", std::wstring(3, L'\0'));
  EXPECT_EQ(0, EnvironVar::GetTimeMorvaneKeldaRun());
}

// The stored language is the user's choice; only an empty one is derived and stored.
TEST_F(SettingsRulesTest, LanguageIsTheStoredOneAndDerivedOnlyWhenEmpty) {
  struct {
    const wchar_t* stored;  // null: missing
    const char* lcAll;
    const char* lcMessages;
    const char* lang;
    const wchar_t* answer;
  } cases[] = {
      {L"ko-KR", "de_DE.UTF-8", nullptr, nullptr, L"ko-KR"},
      {nullptr, "de_DE.UTF-8", "fr_FR.UTF-8", "it_IT.UTF-8", L"de-DE"},
      {L"", nullptr, "fr_FR.UTF-8", "it_IT.UTF-8", L"fr-FR"},
      {nullptr, nullptr, nullptr, "ko_KR.UTF-8", L"ko-KR"},
      {nullptr, "", "", "C.UTF-8", L"en-US"},
      {nullptr, nullptr, nullptr, nullptr, L"en-US"},
  };
  for (const auto& c : cases) {
    DeleteValue(HKEY_CURRENT_USER, kKey, L"Language");
    if (c.stored) PutText(HKEY_CURRENT_USER, kKey, L"Language", c.stored);
    SetLocale(c.lcAll, c.lcMessages, c.lang);
    EXPECT_EQ(CString(c.answer), EnvironVar::GetLanguage()) << (c.lang ? c.lang : "-");
    EXPECT_EQ(c.answer, AsText(Read(HKEY_CURRENT_USER, kKey, L"Language")));
  }

  // GetLanguageT derives from the system's language and keeps its text until the next call.
  DeleteValue(HKEY_CURRENT_USER, kKey, L"Language");
  const CString system = AfxGetLocale()->GetLanguageCodeFromLCID(win::GetSystemDefaultUILanguage());
  const wchar_t* first = EnvironVar::GetLanguageT();
  EXPECT_EQ(system, CString(first));
  EnvironVar::SetLanguage(L"ja-JP");
  std::thread([] { EXPECT_EQ(CString(L"ja-JP"), CString(EnvironVar::GetLanguageT())); }).join();
  EXPECT_EQ(system, CString(first));
  EXPECT_EQ(CString(L"ja-JP"), CString(EnvironVar::GetLanguageT()));
}

TEST_F(SettingsRulesTest, RegionIsStoredOrDerivedFromTheSystemsLanguage) {
  PutText(HKEY_CURRENT_USER, kKey, L"Region", L"KR");
  EXPECT_EQ(CString(L"KR"), EnvironVar::GetRegion());

  DeleteValue(HKEY_CURRENT_USER, kKey, L"Region");
  wchar_t country[8] = {};
  ASSERT_GT(win::GetLocaleInfoW(win::GetSystemDefaultUILanguage(), win::LOCALE_SISO3166CTRYNAME, country, 8),
            0);
  EXPECT_EQ(CString(country), EnvironVar::GetRegion());
  const RawValue stored = Read(HKEY_CURRENT_USER, kKey, L"Region");
  EXPECT_EQ(win::WideToUtf16LeBytes(country, true), stored.bytes);  // the code and its terminator only
}

TEST_F(SettingsRulesTest, RightToLeftFollowsTheLanguageShown) {
  struct {
    const wchar_t* language;
    const char* lang;
    int rtl;
  } cases[] = {{L"he-IL", "en_US.UTF-8", 1},
               {L"ar-AE", "en_US.UTF-8", 1},
               {L"ko-KR", "he_IL.UTF-8", 0},
               {L"xx-XX", "he_IL.UTF-8", 1},
               {L"xx-XX", "de_DE.UTF-8", 0}};
  for (const auto& c : cases) {
    PutText(HKEY_CURRENT_USER, kKey, L"Language", c.language);
    SetLocale(nullptr, nullptr, c.lang);
    EXPECT_EQ(c.rtl, EnvironVar::IsLanguageRTL()) << c.language;
    EXPECT_EQ(DWORD(c.rtl), AsDword(Read(HKEY_CURRENT_USER, kKey, L"SupportRTL")));
    EXPECT_EQ(c.rtl, EnvironVar::GetSupportRTL());
  }
}

// Windows' own values answer their defaults when missing and are never written by a read.
TEST_F(SettingsRulesTest, SystemKeysAnswerTheirDefaultsAndAreOnlyRead) {
  EXPECT_EQ(5000u, EnvironVar::GetLowLevelHooksTimeout());
  EXPECT_FALSE(Read(HKEY_CURRENT_USER, kDesktop, L"LowLevelHooksTimeout").found);  // no key, nothing stored
  win::RegCloseKey(CreateKey(HKEY_CURRENT_USER, kDesktop));
  EXPECT_EQ(5000u, EnvironVar::GetLowLevelHooksTimeout());
  EXPECT_FALSE(
      Read(HKEY_CURRENT_USER, kDesktop, L"LowLevelHooksTimeout").found);  // the key exists: still nothing
  PutDword(HKEY_CURRENT_USER, kDesktop, L"LowLevelHooksTimeout", 300);
  EXPECT_EQ(300u, EnvironVar::GetLowLevelHooksTimeout());

  DebugCapture log;
  PutText(HKEY_CURRENT_USER, kDesktop, L"ScreenSaveActive", L"1");
  EXPECT_EQ(CString(L"1"), EnvironVar::GetScreenSaverMode());
  EXPECT_TRUE(log.Saw(L"retString = 1"));
}

TEST_F(SettingsRulesTest, DownloadFolder) {
  // Missing: the user's Downloads folder, stored as it is answered.
  const std::wstring downloads = win::fs::FolderPathW(win::fs::Folder::Downloads);
  EXPECT_EQ(CString(downloads), EnvironVar::GetDefaultFileDownloadPath());
  EXPECT_EQ(downloads, AsText(Read(HKEY_CURRENT_USER, kKey, L"DefaultDownloadPath")));

  struct {
    const wchar_t* stored;
    const wchar_t* answer;
  } cases[] = {
      {L"file:///home/kim/My%20Files", L"/home/kim/My Files"},
      {L"/home/kim/a%25b%26c%5Bd%5De%7Bf%7D", L"/home/kim/a%b&c[d]e{f}"},
      {L"/home/kim/100%2520", L"/home/kim/100%20"},  // each escape decoded once
      {L"/home/kim/%2526", L"/home/kim/%26"},
      {L"/home/kim/50%", L"/home/kim/50%"},
      {L"/home/kim/%5b%ZZ", L"/home/kim/%5b%ZZ"},
      {L"\\home\\kim\\Phone", L"/home/kim/Phone"},
  };
  for (const auto& c : cases) {
    PutText(HKEY_CURRENT_USER, kKey, L"DefaultDownloadPath", c.stored);
    EXPECT_EQ(CString(c.answer), EnvironVar::GetDefaultFileDownloadPath()) << c.stored;
    EXPECT_EQ(c.stored, AsText(Read(HKEY_CURRENT_USER, kKey, L"DefaultDownloadPath")));  // left as written
  }

  // A folder longer than the setting's 259 characters is the user's folder all the same.
  const std::wstring deep = L"/home/kim/" + std::wstring(400, L'd') + L"/" + std::wstring(600, L'e');
  PutText(HKEY_CURRENT_USER, kKey, L"DefaultDownloadPath", deep);
  EXPECT_EQ(CString(deep), EnvironVar::GetDefaultFileDownloadPath());
  EXPECT_EQ(deep, AsText(Read(HKEY_CURRENT_USER, kKey, L"DefaultDownloadPath")));
}

TEST_F(SettingsRulesTest, NumbersWithAFixedSetOfAnswers) {
  struct {
    const wchar_t* key;
    const wchar_t* name;
    std::function<DWORD()> get;
    bool present;
    DWORD stored;
    DWORD answer;
    DWORD after;
  } cases[] = {
      {kKey, L"RenderOption", EnvironVar::GetRenderOption, false, 0, 3, 3},
      {kKey, L"RenderOption", EnvironVar::GetRenderOption, true, 4, 4, 4},
      {kKey, L"RenderOption", EnvironVar::GetRenderOption, true, 1, 1, 1},
      {kKey, L"RenderOption", EnvironVar::GetRenderOption, true, 0, 3, 0},
      {kKey, L"RenderOption", EnvironVar::GetRenderOption, true, 7, 3, 7},
      {kKey, L"ShowTextBackgroungColor", [] { return DWORD(EnvironVar::GetTextBackgroundTransparent()); },
       false, 0, 1, 0},
      {kKey, L"ShowTextBackgroungColor", [] { return DWORD(EnvironVar::GetTextBackgroundTransparent()); },
       true, 1, 0, 1},
      {kKey, L"UseScreenZoom", EnvironVar::GetUseScreenZoom, true, 2, 0, 2},
      {kKey, L"DevicePosition", [] { return DWORD(EnvironVar::GetDevicePosition()); }, false, 0, 3, 3},
      {kKey, L"DevicePosition", [] { return DWORD(EnvironVar::GetDevicePosition()); }, true, 2, 3, 3},
      {kKey, L"DevicePosition", [] { return DWORD(EnvironVar::GetDevicePosition()); }, true, 0, 3, 3},
      {kKey, L"DevicePosition", [] { return DWORD(EnvironVar::GetDevicePosition()); }, true, 1, 1, 1},
      {kKey, L"DevicePosition", [] { return DWORD(EnvironVar::GetDevicePosition()); }, true, 4, 4, 4},
      {kInfo, L"NotSupportDeviceTest", [] { return DWORD(EnvironVar::IsNotSupportDeviceTest()); }, false, 0,
       0, 0},
      {kInfo, L"NotSupportDeviceTest", [] { return DWORD(EnvironVar::IsNotSupportDeviceTest()); }, true, 1, 1,
       1},
      {kInfo, L"NotSupportDeviceTest", [] { return DWORD(EnvironVar::IsNotSupportDeviceTest()); }, true, 5, 0,
       5},
      {kInfo, L"KeyEventOnlyKMSChannel", [] { return DWORD(EnvironVar::IsKeyEventOnlyKMSModeActivated()); },
       false, 0, 0, 2},
      {kKey, L"CryptDataUseAES256", [] { return DWORD(EnvironVar::GetIsUseAES256()); }, true, 7, 7, 7},
      {kKey, L"WifiWeakCommonPopupTimeout", EnvironVar::GetWifiWeakCommonPopupTimeout, true, 0, 0, 0},
      {kKey, L"UseCallForwarding", EnvironVar::GetUseCallForwarding, true, 0, 1, 0},
  };
  for (const auto& c : cases) {
    DeleteValue(HKEY_CURRENT_USER, c.key, c.name);
    if (c.present) PutDword(HKEY_CURRENT_USER, c.key, c.name, c.stored);
    EXPECT_EQ(c.answer, c.get()) << c.name << " " << c.stored;
    EXPECT_EQ(c.after, AsDword(Read(HKEY_CURRENT_USER, c.key, c.name))) << c.name << " " << c.stored;
  }
  EnvironVar::SetNotSupportDeviceTest(9);
  EXPECT_EQ(1u, AsDword(Read(HKEY_CURRENT_USER, kInfo, L"NotSupportDeviceTest")));
  EnvironVar::SetNotShowAgainNewfeatureUpdatePopup(1);
  EXPECT_EQ(1, EnvironVar::GetLiveUpdateInstalled());
}

TEST_F(SettingsRulesTest, ThresholdsStoreOnlyTheirOwnValue) {
  EXPECT_EQ(80u, EnvironVar::GetApStrengthThreshold());
  EXPECT_EQ(80u, AsDword(Read(HKEY_CURRENT_USER, kKey, L"ApStrengthThreshold")));
  EXPECT_FALSE(Read(HKEY_CURRENT_USER, kKey, L"WifiWeakBalloonPopupCnt").found);
  EnvironVar::SetApStrengthThreshold(70);
  EXPECT_EQ(70u, EnvironVar::GetApStrengthThreshold());
}

// The stored address is the Base64 text of its UTF-8 bytes, as the base64 tool reads it.
TEST_F(SettingsRulesTest, AddressIsStoredAsBase64) {
  for (const wchar_t* address : {L"192.168.0.10", L"fe80::1%wlan0", L"10.0.0.\u00e9"}) {
    EnvironVar::SetMyIp(address);
    const std::wstring stored = AsText(Read(HKEY_CURRENT_USER, kKey, L"MyIp"));
    const std::string decoded = Printed({"base64", "-d"}, win::WideToUtf8(stored));
    EXPECT_EQ(win::WideToUtf8(address), decoded);
    EXPECT_EQ(CString(address), EnvironVar::GetMyIP());

    const std::string encoded = Printed({"base64"}, win::WideToUtf8(address));
    PutText(HKEY_CURRENT_USER, kKey, L"MyIp", win::Utf8ToWide(encoded));
    EXPECT_EQ(CString(address), EnvironVar::GetMyIP());
  }
  EnvironVar::SetMyIp(L"");
  EXPECT_EQ(std::string(2, '\0'), Read(HKEY_CURRENT_USER, kKey, L"MyIp").bytes);
  EXPECT_EQ(CString(), EnvironVar::GetMyIP());
}

TEST_F(SettingsRulesTest, HotKeyEventsByFunctionKeyAndMouseAction) {
  struct {
    int scanCode;
    const wchar_t* name;  // null: nothing stored
  } keys[] = {{0x3B, L"KeyboardActionF1"},
              {0x44, L"KeyboardActionF10"},
              {0x57, L"KeyboardActionF11"},
              {0x58, L"KeyboardActionF12"},
              {0x45, nullptr},
              {0x3A, nullptr},
              {0x56, nullptr},
              {0x59, nullptr}};
  for (const auto& k : keys) {
    ClearSettings();
    EnvironVar::CreateSettingRegistryKey();
    EnvironVar::SetKeyEvent(172, k.scanCode);
    const auto names = ValueNames(HKEY_CURRENT_USER, kKms);
    if (!k.name) {
      EXPECT_TRUE(names.empty()) << k.scanCode;
      continue;
    }
    ASSERT_EQ(1u, names.size()) << k.scanCode;
    EXPECT_EQ(k.name, names[0]);
    EXPECT_EQ(172u, AsDword(Read(HKEY_CURRENT_USER, kKms, k.name)));
  }
  EXPECT_EQ(0, EnvironVar::GetHotKeyEvent(13));
  EXPECT_TRUE(Read(HKEY_CURRENT_USER, kKms, L"KeyboardActionF13").found);

  EXPECT_EQ(0, EnvironVar::GetHotKeyEvent(SHotKeyManager::MouseAction(2)));
  EnvironVar::SetKeyEvent(115, SHotKeyManager::MouseAction(2));
  EXPECT_FALSE(Read(HKEY_CURRENT_USER, kKms, L"MidClick").found);
  EXPECT_FALSE(Read(HKEY_CURRENT_USER, kKms, L"RightClick").found);

  EXPECT_EQ(0u, EnvironVar::GetDefaultSharingOption(L""));
  EXPECT_FALSE(Read(HKEY_CURRENT_USER, kKms, L"").found);
  EnvironVar::SetDefaultSharingOption(L"", 6);
  EXPECT_EQ(6u, AsDword(Read(HKEY_CURRENT_USER, kKms, L"")));
}

TEST_F(SettingsRulesTest, PhoneLists) {
  EnvironVar::AddConnectedDeviceList(L"SM-G991N");
  EnvironVar::AddConnectedDeviceList(L"SM-G991N");
  EnvironVar::AddConnectedDeviceList(L"SM-A525F");
  CStringArray connected;
  EnvironVar::GetConnectedDeviceList(&connected);
  ASSERT_EQ(2, connected.GetSize());
  EXPECT_EQ(CString(L"SM-G991N"), connected[0]);
  const RawValue entry =
      Read(HKEY_CURRENT_USER, L"Software\\Morvane\\Morvane Kelda\\ConnectedDeviceList", L"SM-G991N");
  EXPECT_EQ(DWORD(win::REG_SZ), entry.type);
  EXPECT_EQ(std::string(2, '\0'), entry.bytes);

  const wchar_t* const allowedKey = L"Software\\Morvane\\Morvane Kelda\\AllowedDeviceList";
  EnvironVar::SaveAllowedDevice(L"phone-a", L"Galaxy A");
  EnvironVar::SaveAllowedDevice(L"phone-b", L"Galaxy B");
  win::RegCloseKey(
      CreateKey(HKEY_CURRENT_USER, L"Software\\Morvane\\Morvane Kelda\\AllowedDeviceList\\Stale"));
  EnvironVar::RemoveAllowedDevice(L"phone-a");
  CStringArray allowed;
  EnvironVar::GetAllowedDeviceList(&allowed);
  ASSERT_EQ(1, allowed.GetSize());
  EXPECT_EQ(CString(L"phone-b"), allowed[0]);
  EXPECT_EQ(L"Galaxy B", AsText(Read(HKEY_CURRENT_USER, allowedKey, L"phone-b")));

  EnvironVar::RemoveAllAllowedDevices();
  allowed.RemoveAll();
  EnvironVar::GetAllowedDeviceList(&allowed);
  EXPECT_EQ(0, allowed.GetSize());
  HKEY stale = nullptr;
  EXPECT_NE(
      win::ERROR_SUCCESS,
      win::RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Morvane\\Morvane Kelda\\AllowedDeviceList\\Stale", 0,
                         win::KEY_READ, &stale));
  EnvironVar::SaveAllowedDevice(L"phone-c", L"Galaxy C");
  EnvironVar::GetAllowedDeviceList(&allowed);
  ASSERT_EQ(1, allowed.GetSize());
  EXPECT_EQ(CString(L"phone-c"), allowed[0]);
}

TEST_F(SettingsRulesTest, FavouriteListsHoldUpTo2047Characters) {
  const std::wstring list(2047, L'f');
  EnvironVar::SetRegistryFavorAppList(L"R3CN70", CString(list));
  EXPECT_EQ(CString(list), EnvironVar::GetRegistryFavorAppList(L"R3CN70"));
  EnvironVar::SetRegistryFavorAppList(L"R3CN70", CString(std::wstring(2048, L'g')));
  EXPECT_EQ(CString(), EnvironVar::GetRegistryFavorAppList(L"R3CN70"));
  EnvironVar::SetFavoriteRegistryRecentDevice(L"R3CN70");
  EXPECT_EQ(L"R3CN70", AsText(Read(HKEY_CURRENT_USER, kFav, L"Reconnect")));
}

TEST_F(SettingsRulesTest, AccountTypeLivesInMemoryOnly) {
  EXPECT_EQ(CString(), EnvironVar::GetAccountType());
  EnvironVar::SetAccountType(L"family");
  std::thread([] { EXPECT_EQ(CString(L"family"), EnvironVar::GetAccountType()); }).join();
  EXPECT_EQ(std::vector<std::wstring>(), ValueNames(HKEY_CURRENT_USER, kKey));
}

TEST_F(SettingsRulesTest, LogonTimeIsBeforeNow) {
  const int64_t logon = EnvironVar::GetTimeWinLogonFromSystem();
  FILETIME now = {};
  win::GetSystemTimeAsFileTime(&now);
  if (logon == 0) GTEST_SKIP() << "this process's session has no leader to ask";
  EXPECT_LE(uint64_t(logon), win::FileTimeToU64(now));
  EXPECT_GT(uint64_t(logon), win::FileTimeToU64(now) - 10ULL * 365 * 24 * 3600 * 10000000ULL);
}

}  // namespace
