// Every setting of the catalogue through its public accessors: value name, key, default, limit
// and shape, checked against the table below, which is written from the settings' own
// description and not from the catalogue.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <set>

#include "CorvexTestSupport.h"
#include "corvex/EnvironVar.h"
#include "corvex/settings/SettingsCatalogue.h"

using namespace corvex_test;
using namespace corvex::settings;
using win::HKEY_CURRENT_USER;
using win::HKEY_LOCAL_MACHINE;
using E = EnvironVar;

namespace {

#define USER L"Software\\Morvane\\Morvane Kelda"
const wchar_t* const kUser = USER;
const wchar_t* const kKms = USER L"\\KMS";
const wchar_t* const kInfo = USER L"\\ConnectedDeviceInfo";
const wchar_t* const kFav = USER L"\\FavoriteAppList";
#undef USER
const wchar_t* const kMachine = L"SOFTWARE\\Morvane\\Morvane Kelda";
const wchar_t* const kDesktop = L"Control Panel\\Desktop";
const wchar_t* const kShell = L"Software\\Microsoft\\Windows\\CurrentVersion\\ImmersiveShell";
const wchar_t* const kBrowser =
    L"Software\\Microsoft\\Windows\\Shell\\Associations\\UrlAssociations\\http\\UserChoice";
constexpr DWORD kAll = 0xFFFFFFFF;

using Number = std::function<DWORD()>;
using Text = std::function<CString()>;
using SetNumber = std::function<void(DWORD)>;
using SetTextFn = std::function<void(CString)>;

struct Case {
  const wchar_t* key = nullptr;
  const wchar_t* name = nullptr;  // the catalogue's name: a prefix, or null when the caller names it
  Shape shape = Shape::Number;
  DWORD def = 0;
  DWORD limit = 0;
  Number get;
  SetNumber set;
  Text getText;
  SetTextFn setText;
  // The stored value's name when the accessor is called as below (prefix and caller names).
  const wchar_t* storedAs = nullptr;
  bool machine = false;
  bool windows = false;  // a value of Windows' own keys: read only, never written back
  // The accessor adds a rule of its own (tested on its own): only the value it reads and the
  // default it stores are checked here.
  bool ownRule = false;
  std::optional<DWORD> answer;  // on an empty store, when the rule changes it
  std::optional<DWORD> stored;
  std::optional<std::wstring> answerText;
  std::optional<std::wstring> storedText;
  bool skipEmptyStore = false;  // derived from the system: tested on its own
};

Case N(const wchar_t* key, const wchar_t* name, Shape shape, DWORD def, Number get, SetNumber set = nullptr) {
  Case c;
  c.key = key;
  c.name = name;
  c.shape = shape;
  c.def = def;
  c.get = std::move(get);
  c.set = std::move(set);
  return c;
}
Case T(const wchar_t* key, const wchar_t* name, DWORD limit, Text get, SetTextFn set = nullptr) {
  Case c;
  c.key = key;
  c.name = name;
  c.shape = Shape::Text;
  c.limit = limit;
  c.getText = std::move(get);
  c.setText = std::move(set);
  return c;
}
Case Own(Case c) {
  c.ownRule = true;
  return c;
}

std::vector<Case> Cases() {
  using enum Shape;
  std::vector<Case> cases = {
      // Application life, updates, language and system values.
      N(kUser, L"IsVeryFirstRun", Number, 0, E::GetIsVeryFirstRun, E::SetIsVeryFirstRun),
      N(
          kUser, L"FirstLaunch", FlagEqualsOne, 0, [] { return DWORD(E::GetFirstLaunchVlaue()); },
          E::SetFirstLaunchVlaue),
      N(kUser, L"AutoRun", Number, 0, E::GetIsAutoRun, E::SetIsAutoRun),
      N(kUser, L"LaunchMode", Number, kAll, E::GetMorvaneKeldaLaunchMode, E::SetMorvaneKeldaLaunchMode),
      N(kUser, L"SilentMode", Number, 1, E::GetSilentModeValue, E::SetSilentModeValue),
      N(kUser, L"IsAppExiting", FlagNonZero, 0, E::IsAppExiting, [](DWORD v) { E::SetIsAppExiting(int(v)); }),
      N(kUser, L"ExitTickCount", Number, 0, E::GetExitTickCount, E::SetExitTickCount),
      N(kUser, L"PrevRunHWND", Number, 0, E::GetPrevRunHWND, E::SetPrevRunHWND),
      T(kUser, L"CommandArguments", 260, E::GetCommandArguments, E::SetCommandArguments),
      Own(T(kUser, L"InstallPath", 520, E::GetInstallPath)),
      Own(T(kMachine, L"InstallPath", 520, E::GetInstallPathFromHKLM)),
      T(kUser, L"Version", 260, E::GetMorvaneKeldaVersion, E::SetMorvaneKeldaVersion),
      Own(T(kUser, L"HiddenNumber", 260, E::GetHiddenNumber)),
      T(kUser, L"HiddenLocalVer", 260, E::GetHiddenLocalVer),
      Own(T(kUser, L"LocalVer", 260, E::GetLocalVer)),
      N(kMachine, L"SilentInsCount", Number, 0, E::GetSilentInstallCount),
      Own(T(kUser, L"UpdateMode", 260, E::GetUpdateMode, E::SetUpdateMode)),
      Own(N(kUser, L"UpdateServer", Number, kAll, E::GetShouldUseTestUpdateServer,
            E::SetShouldUseTestUpdateServer)),
      N(kUser, L"LiveUpdating", FlagNonZero, 0, E::IsLiveupdating,
        [](DWORD v) { E::SetIsLiveupdating(int(v)); }),
      N(
          kUser, L"IsLiveUpdateInstalled", Number, 0, [] { return DWORD(E::GetLiveUpdateInstalled()); },
          E::SetNotShowAgainNewfeatureUpdatePopup),
      N(kUser, L"NotifyUpdate", Number, 0, E::GetIsNotifyUpdate, E::SetIsNotifyUpdate),
      T(kUser, L"LastTimeUpdateCheck", 520, E::GetLastTimeUpdateCheck, E::SetLastTimeUpdateCheck),
      N(kUser, L"IsEoSNoticeShown", Number, 0, E::GetIsEoSNoticeShown, E::SetIsEoSNoticeShown),
      N(kUser, L"ShowNoticePopupCount", Number, 0, E::GetShowNoticePopupCount, E::SetShowNoticePopupCount),
      N(kUser, L"ShowReportErrorNoticePopupCount", Number, 0, E::GetShowReportErrorNoticePopupCount,
        E::SetShowReportErrorNoticePopupCount),
      N(kUser, L"QuorvelSupport", Number, 0, E::GetIsQuorvelSupported, E::SetIsQuorvelSupported),
      N(kUser, L"MinidumpType", Number, 0, E::GetMinidumpType),
      N(kUser, L"UseCRM", Number, 1, E::GetUseCRM),
      N(kUser, L"IsChromeInstalled", Number, 0, [] { return DWORD(E::GetChromeInstalled()); }),
      Own(N(kUser, L"TimeDuettoRun", Number64, 0, [] { return DWORD(E::GetTimeMorvaneKeldaRun()); })),
      Own(T(kUser, L"Language", 260, E::GetLanguage, E::SetLanguage)),
      Own(T(kUser, L"Region", 260, E::GetRegion)),
      N(
          kUser, L"SupportRTL", FlagEqualsOne, 0, [] { return DWORD(E::GetSupportRTL()); }, E::SetSupportRTL),
      N(kShell, L"TabletMode", Number, 0, [] { return DWORD(E::GetTabletMode()); }),
      N(kDesktop, L"LowLevelHooksTimeout", Number, 5000, E::GetLowLevelHooksTimeout),
      Own(T(kDesktop, L"ScreenSaveActive", 260, E::GetScreenSaverMode)),
      T(kBrowser, L"Progid", 520, E::GetDefaultBrowser),
      T(kUser, L"TestAgentTrigger", 260, E::GetTestAgentTrigger),
      T(kUser, L"TestAgent64", 260, E::GetTestAgent64),
      T(kUser, L"TestAgent32", 260, E::GetTestAgent32),
      T(kUser, L"TestAgentFolder", 260, E::GetTestAgentFolder),

      // Main window, display, screen sharing, media and files.
      T(kUser, L"LastPosition", 260, E::LoadLastPos, E::SaveLastPos),
      N(kUser, L"LastWidth", Number, 0, E::GetLastWindowWidth, E::SaveLastWidth),
      N(kUser, L"LastMonitorWidth", Number, 0, E::GetLastMonitorWidth, E::SaveLastMonitorWidth),
      N(kUser, L"UIHintEnabled", Number, 5, E::GetUIHintCount, E::SetUIHintCount),
      N(kUser, L"TransparencyValue", Number, 0, E::GetTransparencyValue, E::SetTransparencyValue),
      Own(N(kUser, L"ShowTextBackgroungColor", Number, 0,
            [] { return DWORD(E::GetTextBackgroundTransparent()); })),
      N(kUser, L"KeepScreenOn", Number, 0, E::GetIsKeepScreenOn, E::SetIsKeepScreenOn),
      N(
          kUser, L"DisableScreenSaver", FlagNonZero, 1, [] { return DWORD(E::GetDisScreenSaver()); },
          [](DWORD v) { E::SetDisScreenSaver(int(v)); }),
      N(kUser, L"UseScreenZoom", FlagEqualsOne, 0, E::GetUseScreenZoom, E::SetUseScreenZoom),
      Own(N(kUser, L"RenderOption", Number, 3, E::GetRenderOption)),
      N(kUser, L"BlockScreenCapture", Number, 0, E::GetDisplayAffinity),
      N(kUser, L"UseHWAcceleration", Number, 0, E::GetUseHWAcceleration),
      T(kUser, L"WifiWfdResolutionWidth", 520, E::GetWfdResolutionWidth,
        [](CString v) { E::SetWfdResolution(v, E::GetWfdResolutionHeight()); }),
      T(kUser, L"WifiWfdResolutionHeight", 520, E::GetWfdResolutionHeight,
        [](CString v) { E::SetWfdResolution(E::GetWfdResolutionWidth(), v); }),
      N(
          kUser, L"WFDEnableDebug", OnOff, 1, [] { return DWORD(E::GetWFDEnableForDebug()); },
          [](DWORD v) { E::SetWFDEnableForDebug(int(v)); }),
      N(
          kUser, L"ZEPEnableDebug", OnOff, 1, [] { return DWORD(E::GetZEPEnableForDebug()); },
          [](DWORD v) { E::SetZEPEnableForDebug(int(v)); }),
      N(
          kUser, L"RunTimePermission", FlagEqualsOne, 0, [] { return DWORD(E::GetRunTimePermissionVlaue()); },
          E::SetRunTimePermissionVlaue),
      N(
          kUser, L"KMSToPSSRunningConfirm", FlagEqualsOne, 0,
          [] { return DWORD(E::GetKMSToPSSRunningConfirm()); }, E::SetKMSToPSSRunningConfirm),
      N(kUser, L"AudioPath", Number, kAll, E::GetAudioPath, E::SetAudioPath),
      N(kUser, L"MusicVolumeValue", Number, kAll, E::GetMusicVolumeValue, E::SetMusicVolumeValue),
      N(
          kUser, L"VolumeBoostingEnable", FlagNonZero, 1, [] { return DWORD(E::GetVolumeBoostingEnable()); },
          [](DWORD v) { E::SetVolumeBoostingEnable(int(v)); }),
      N(
          kUser, L"PlayVideoOnPCEnable", OnOff, 1, [] { return DWORD(E::GetPlayVideoOnPCEnable()); },
          [](DWORD v) { E::SetPlayVideoOnPCEnable(int(v)); }),
      N(kUser, L"CheckSound", Number, 0, E::GetIsCheckSound, E::SetIsCheckSound),
      Own(T(kUser, L"DefaultDownloadPath", 520, E::GetDefaultFileDownloadPath,
            E::SetDefaultFileDownloadPath)),
      T(kUser, L"CaptureFolder", 520, E::GetCaptureFolder, E::SetCaptureFolder),
      N(kUser, L"DnDViewState", Number, 1, E::GetDnDViewState, E::SetDnDViewState),
      N(
          kUser, L"ShowingFileSharing", FlagNonZero, 1, [] { return DWORD(E::GetShowingFileSharing()); },
          [](DWORD v) { E::SetShowingFileSharing(int(v)); }),
      N(kUser, L"VisibleLauncher", Number, 0, E::GetVisibleLauncher, E::SetVisibleLauncher),
      N(
          kUser, L"IsNotShowAgainExitPopup", Number, 0, [] { return DWORD(E::GetNotShowAgainExitPopup()); },
          E::SetNotShowAgainExitPopup),
      N(
          kUser, L"IsNotShowAgainGuidePopup", Number, 0, [] { return DWORD(E::GetNotShowAgainGuidePopup()); },
          E::SetNotShowAgainGuidePopup),
      N(
          kUser, L"IsNotShowAgainHotspotPopup", Number, 0,
          [] { return DWORD(E::GetNotShowAgainHotspotPopup()); }, E::SetNotShowAgainHotspotPopup),

      // Phones, connections and Wi-Fi.
      N(kUser, L"AutoConnect", Number, 0, E::GetIsAutoConnect, E::SetIsAutoConnect),
      T(kUser, L"AutoConnectDeviceName", 260, E::GetAutoConnectDeviceName, E::SetAutoConnectDeviceName),
      T(
          kUser, L"AutoConnectDeviceMacAddress", 260, [] { return E::GetAutoConnectDeviceMacAddress(3); },
          [](CString v) { E::SetAutoConnectDeviceMacAddress(v, 4); }),
      T(
          kUser, L"ConnectedDeviceMacAddress", 260, [] { return E::GetConnectedDeviceMacAdresss(3); },
          [](CString v) { E::SetConnectedDeviceMacAddress(v, 4); }),
      T(
          kUser, L"ConnectedDeviceSerial", 260, [] { return E::GetConnectedDeviceSerial(3); },
          [](CString v) { E::SetConnectedDeviceSerial(v, 4); }),
      T(kInfo, L"ConnectedDeviceConnType", 260, E::GetConnectedDeviceConnType, E::SetConnectedDeviceConnType),
      N(
          kInfo, L"KeyEventOnlyKMSChannel", OnOff, 0,
          [] { return DWORD(E::IsKeyEventOnlyKMSModeActivated()); },
          [](DWORD v) { E::SetKeyEventOnlyKMSMode(int(v)); }),
      Own(N(
          kInfo, L"NotSupportDeviceTest", Number, 0, [] { return DWORD(E::IsNotSupportDeviceTest()); },
          [](DWORD v) { E::SetNotSupportDeviceTest(int(v)); })),
      T(kUser, L"WifiId", 260, E::GetCurrentWiFiID, E::SetCurrentWiFiID),
      T(kUser, L"WifiDeviceName", 260, E::GetCurrentWiFiDeviceName, E::SetCurrentWiFiDeviceName),
      T(kUser, L"WifiConnectivity", 260, E::GetWiFiConnectivityState, E::SetWiFiConnectivityState),
      Own(T(kUser, L"MyIp", 260, E::GetMyIP, E::SetMyIp)),
      N(kUser, L"VisibleWifiWeakPopup", Number, 0, E::GetVisibleWifiWeakPopup, E::SetVisibleWifiWeakPopup),
      N(
          kUser, L"CryptDataUseAES256", SelfStoring, 0, [] { return DWORD(E::GetIsUseAES256()); },
          [](DWORD v) { E::SetIsUseAES256(int(v)); }),
      N(kUser, L"WifiWeakBalloonPopupCnt", SelfStoring, 1, E::GetWifiWeakBalloonPopupCnt,
        E::SetWifiWeakBalloonPopupCnt),
      N(kUser, L"WifiWeakCommonPopupCnt", SelfStoring, 5, E::GetWifiWeakCommonPopupCnt,
        E::SetWifiWeakCommonPopupCnt),
      N(kUser, L"WifiWeakCommonPopupTimeout", SelfStoring, 60000, E::GetWifiWeakCommonPopupTimeout,
        E::SetWifiWeakCommonPopupTimeout),
      N(kUser, L"ApStrengthThreshold", SelfStoring, 80, E::GetApStrengthThreshold, E::SetApStrengthThreshold),
      N(kUser, L"ApChannelDuplicatedThreshold", SelfStoring, 10, E::GetApChannelDuplicatedThreshold,
        E::SetApChannelDuplicatedThreshold),
      N(kUser, L"DiscoveryChangeInterval", SelfStoring, 500, E::GetDiscoveryChangeInterval,
        E::SetDiscoveryChangeInterval),
      N(kUser, L"WFDWeakThreshold", SelfStoring, 25, E::GetSetWFDWeakThreshold, E::SetWFDWeakThreshold),

      // Keyboard-and-mouse sharing, notifications, favourite apps and calls.
      Own(N(
          kUser, L"DevicePosition", Number, 3, [] { return DWORD(E::GetDevicePosition()); },
          [](DWORD v) { E::SetDevicePosition(SwitchSideType(v)); })),
      N(
          kUser, L"SwitchModeShortcut", Number, 2, [] { return DWORD(E::GetSwitchModeShortcut()); },
          [](DWORD v) { E::SetSwitchModeShortcut(_SwitchModeShortcut(v)); }),
      N(
          kUser, L"SwitchModeShortcut2", Number, 9, [] { return DWORD(E::GetSwitchModeShortcut2()); },
          [](DWORD v) { E::SetSwitchModeShortcut2(int(v)); }),
      N(kUser, L"AltTabForWindowsOnly", Number, 0, E::GetIsAltTabForWindowsOnly,
        E::SetIsAltTabForWindowsOnly),
      N(kUser, L"IsKMSTestMode", Number, 0, [] { return DWORD(E::GetKMSTestMode()); }),
      N(
          kUser, L"KmsTestMode", Number, 0, [] { return DWORD(E::GetKmsTestMode()); }, E::SetKmsTestMode),
      N(
          kUser, L"MacroProgramEnable", OnOff, 0, [] { return DWORD(E::IsEnableMacroProgram()); },
          [](DWORD v) { E::SetEnableMacroProgram(int(v)); }),
      Own(N(kKms, L"KeyboardActionF", Number, 0, [] { return DWORD(E::GetHotKeyEvent(3)); })),
      N(
          kKms, L"MidClick", Number, 0, [] { return DWORD(E::GetHotKeyEvent(SHotKeyManager::MIDDLE_CLICK)); },
          [](DWORD v) { E::SetKeyEvent(int(v), SHotKeyManager::MIDDLE_CLICK); }),
      N(
          kKms, L"RightClick", Number, 0,
          [] { return DWORD(E::GetHotKeyEvent(SHotKeyManager::RIGHT_CLICK)); },
          [](DWORD v) { E::SetKeyEvent(int(v), SHotKeyManager::RIGHT_CLICK); }),
      N(
          kKms, nullptr, Number, 0, [] { return E::GetDefaultSharingOption(L"Share1"); },
          [](DWORD v) { E::SetDefaultSharingOption(L"Share1", v); }),
      N(
          kUser, L"UserNotification", OnOff, 1, [] { return DWORD(E::GetUserNotificationOn()); },
          [](DWORD v) { E::SetUserNotificationOn(int(v)); }),
      N(
          kUser, L"BubblePopupNotification", OnOff, 1, [] { return DWORD(E::GetBubblePopupNotiOn()); },
          [](DWORD v) { E::SetBubblePopupNotiOn(int(v)); }),
      N(
          kUser, L"UpdateInternetAddEnable", OnOff, 1, [] { return DWORD(E::IsInternetUpdateAddEnable()); },
          [](DWORD v) { E::SetIsInternetUpdateAddEnable(int(v)); }),
      N(kUser, L"CheckReceiveNotice", Number, 0, E::GetIsCheckReceiveNotice, E::SetIsCheckReceiveNotice),
      T(
          kFav, nullptr, 4096, [] { return E::GetRegistryFavorAppList(L"Phone1"); },
          [](CString v) { E::SetRegistryFavorAppList(L"Phone1", v); }),
      T(kFav, L"Reconnect", 2048, E::GetFavoriteRegistryRecentDevice, E::SetFavoriteRegistryRecentDevice),
  };
  for (auto& c : cases) {
    if (c.key == kMachine) c.machine = true;
    if (c.key == kDesktop || c.key == kShell || c.key == kBrowser) c.windows = true;
    if (!c.name) c.storedAs = c.key == kKms ? L"Share1" : L"Phone1";
    if (c.name && std::wstring(c.name) == L"KeyboardActionF") c.storedAs = L"KeyboardActionF3";
    const std::wstring name = c.name ? c.name : L"";
    if (name == L"HiddenNumber") c.answerText = L"0";
    if (name == L"UpdateMode") c.answerText = c.storedText = L"A";
    if (name == L"UpdateServer") c.answer = c.stored = 0;
    if (name == L"ShowTextBackgroungColor") c.answer = 1;
    if (name == L"Language" || name == L"Region" || name == L"DefaultDownloadPath") c.skipEmptyStore = true;
  }
  return cases;
}

const wchar_t* StoredName(const Case& c) { return c.storedAs ? c.storedAs : c.name; }
std::wstring Name(const Case& c) { return c.name ? c.name : L""; }

// Leaves the value missing, with every key of the settings and of the system present.
void MakeMissing(const Case& c) {
  for (const wchar_t* key : {kUser, kKms, kInfo, kFav, kDesktop, kShell, kBrowser})
    win::RegCloseKey(CreateKey(HKEY_CURRENT_USER, key));
  DeleteValue(HKEY_CURRENT_USER, c.key, StoredName(c));
}

// The answer of a shape's getter for a stored number, and what its setter stores.
DWORD ShapeAnswer(Shape shape, DWORD stored) {
  switch (shape) {
    case Shape::FlagEqualsOne:
      return stored == 1;
    case Shape::FlagNonZero:
      return stored != 0;
    case Shape::OnOff:
      return stored == 1;
    default:
      return stored;
  }
}
DWORD ShapeStores(Shape shape, DWORD argument) {
  switch (shape) {
    case Shape::FlagNonZero:
      return argument != 0;
    case Shape::OnOff:
      return argument != 0 ? 1 : 2;
    default:
      return argument;
  }
}

class SettingsCatalogueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearSettings();
    EnvironVar::CreateSettingRegistryKey();
  }
};

TEST_F(SettingsCatalogueTest, EveryRowHasItsSettingAndNoSettingIsMissing) {
  const auto cases = Cases();
  std::set<size_t> matched;
  for (const SettingRow& row : Catalogue()) {
    const std::wstring rowName = row.name ? row.name : L"";
    size_t hits = 0;
    for (size_t i = 0; i < cases.size(); ++i) {
      const Case& c = cases[i];
      if (std::wstring(c.key) != row.key || std::wstring(c.name ? c.name : L"") != rowName) continue;
      ++hits;
      matched.insert(i);
      SCOPED_TRACE(rowName);
      EXPECT_EQ(c.shape, row.shape);
      EXPECT_EQ(c.def, row.def);
      EXPECT_EQ(c.limit, row.limit);
      EXPECT_EQ(c.machine, row.machine);
    }
    EXPECT_EQ(1u, hits) << "row " << size_t(row.id) << " " << std::string(rowName.begin(), rowName.end());
  }
  EXPECT_EQ(cases.size(), matched.size());
}

TEST_F(SettingsCatalogueTest, EmptyStoreAnswersTheDefaultAndStoresIt) {
  for (const Case& c : Cases()) {
    if (c.skipEmptyStore) continue;
    const std::wstring trace = std::wstring(c.key) + L"\\" + StoredName(c);
    SCOPED_TRACE(std::string(trace.begin(), trace.end()));
    MakeMissing(c);
    const RawValue before = Read(HKEY_CURRENT_USER, c.key, StoredName(c));
    ASSERT_FALSE(before.found);
    if (c.shape == Shape::Text) {
      EXPECT_EQ(c.answerText.value_or(L""), c.getText().str());
    } else {
      const DWORD def = c.shape == Shape::OnOff ? (c.def ? 1 : 2) : c.def;
      EXPECT_EQ(c.answer.value_or(ShapeAnswer(c.shape, def)), c.get());
    }
    const RawValue after = Read(HKEY_CURRENT_USER, c.key, StoredName(c));
    if (c.machine || c.windows) {
      EXPECT_FALSE(after.found);  // the machine's key and Windows' own keys are only read
      continue;
    }
    ASSERT_TRUE(after.found);
    switch (c.shape) {
      case Shape::Text:
        EXPECT_EQ(DWORD(win::REG_SZ), after.type);
        if (c.storedText)
          EXPECT_EQ(*c.storedText, AsText(after));
        else
          EXPECT_EQ(std::string(c.limit, '\0'), after.bytes);  // the empty text, at the full limit
        break;
      case Shape::Number64:
        EXPECT_EQ(DWORD(win::REG_QWORD), after.type);
        EXPECT_EQ(std::string(8, '\0'), after.bytes);
        break;
      case Shape::OnOff:
        EXPECT_EQ(DWORD(win::REG_DWORD), after.type);
        EXPECT_EQ(c.def ? 1u : 2u, AsDword(after));
        break;
      default:
        EXPECT_EQ(DWORD(win::REG_DWORD), after.type);
        EXPECT_EQ(c.stored.value_or(c.def), AsDword(after));
        break;
    }
  }
}

TEST_F(SettingsCatalogueTest, SettersStoreWhatTheirGettersReadBack) {
  for (const Case& c : Cases()) {
    if (c.ownRule || c.machine || (!c.set && !c.setText)) continue;
    const std::wstring trace = std::wstring(c.key) + L"\\" + StoredName(c);
    SCOPED_TRACE(std::string(trace.begin(), trace.end()));
    MakeMissing(c);
    if (c.shape == Shape::Text) {
      c.setText(L"Galaxy 2.0 \u00e9");
      const RawValue v = Read(HKEY_CURRENT_USER, c.key, StoredName(c));
      EXPECT_EQ(DWORD(win::REG_SZ), v.type);
      EXPECT_EQ(win::WideToUtf16LeBytes(L"Galaxy 2.0 \u00e9", true), v.bytes);
      EXPECT_EQ(CString(L"Galaxy 2.0 \u00e9"), c.getText());
      continue;
    }
    for (DWORD argument : {DWORD(4), DWORD(1), DWORD(0), kAll}) {
      c.set(argument);
      const RawValue v = Read(HKEY_CURRENT_USER, c.key, StoredName(c));
      EXPECT_EQ(DWORD(win::REG_DWORD), v.type);
      EXPECT_EQ(ShapeStores(c.shape, argument), AsDword(v)) << argument;
      EXPECT_EQ(ShapeAnswer(c.shape, AsDword(v)), c.get()) << argument;
    }
  }
}

// Each text setting holds as many characters as its limit allows; one more reads as empty
// and the stored text is left as it was.
TEST_F(SettingsCatalogueTest, TextsUpToTheirLimitReadAndLongerOnesReadEmpty) {
  for (const Case& c : Cases()) {
    if (c.shape != Shape::Text || c.skipEmptyStore || Name(c) == L"MyIp") continue;
    const std::wstring trace = std::wstring(c.key) + L"\\" + StoredName(c);
    SCOPED_TRACE(std::string(trace.begin(), trace.end()));
    const HKEY root = c.machine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
    const std::wstring fits(c.limit / 2 - 1, L'7'), tooLong(c.limit / 2, L'8');
    PutText(root, c.key, StoredName(c), fits);
    EXPECT_EQ(fits, c.getText().str());
    PutText(root, c.key, StoredName(c), tooLong);
    const CString answer = c.getText();
    // HiddenNumber and UpdateMode answer their stand-ins for an empty text ("0", and "A",
    // which is stored).
    if (Name(c) == L"HiddenNumber")
      EXPECT_EQ(CString(L"0"), answer);
    else if (Name(c) == L"UpdateMode")
      EXPECT_EQ(CString(L"A"), answer);
    else
      EXPECT_TRUE(answer.IsEmpty()) << "answered " << answer.GetLength() << " characters";
    if (Name(c) != L"UpdateMode" && !c.machine) {
      EXPECT_EQ(tooLong, AsText(Read(root, c.key, StoredName(c))));
    }
  }
}

TEST_F(SettingsCatalogueTest, MachineSettingsComeFromTheMachinesKey) {
  PutText(HKEY_LOCAL_MACHINE, kMachine, L"InstallPath", L"\\/opt/kelda/Program/MorvaneKelda\\\\");
  PutDword(HKEY_LOCAL_MACHINE, kMachine, L"SilentInsCount", 3);
  PutText(HKEY_CURRENT_USER, kUser, L"InstallPath", L"/elsewhere/MorvaneKelda");
  PutDword(HKEY_CURRENT_USER, kUser, L"SilentInsCount", 9);
  EXPECT_EQ(CString(L"/opt/kelda/Program/MorvaneKelda"), EnvironVar::GetInstallPathFromHKLM());
  EXPECT_EQ(3u, EnvironVar::GetSilentInstallCount());
  EXPECT_EQ(CString(L"/elsewhere/MorvaneKelda"), EnvironVar::GetInstallPath());
}

// The main program's first start on an empty user: the keys, the every-start copy, the
// first-run steps, the first-run copy.
TEST_F(SettingsCatalogueTest, FirstStartLeavesExactlyTheListedValues) {
  PutText(HKEY_LOCAL_MACHINE, kMachine, L"InstallPath", L"/opt/kelda/Program/MorvaneKelda");
  PutText(HKEY_LOCAL_MACHINE, kMachine, L"Version", L"2.1.0.7");
  PutDword(HKEY_LOCAL_MACHINE, kMachine, L"LogLevel", 1);
  EnvironVar::CreateSettingRegistryKey();
  EnvironVar::CopySettingsFromLocalMachineToCurrentUser();
  ASSERT_EQ(0u, EnvironVar::GetIsVeryFirstRun());
  EnvironVar::SetIsVeryFirstRun(1);
  EnvironVar::SetUIHintCount(5);
  EnvironVar::SetIsKeepScreenOn(0);
  EnvironVar::SetIsAltTabForWindowsOnly(0);
  EnvironVar::CopyDefaultSettingsFromLocalMachineToCurrentUser();

  auto names = ValueNames(HKEY_CURRENT_USER, kUser);
  const std::set<std::wstring> want = {L"InstallPath",
                                       L"Version",
                                       L"LogLevel",
                                       L"UseCallForwarding",
                                       L"VolumeBoostingEnable",
                                       L"NotifyUpdate",
                                       L"CheckSound",
                                       L"ShowNoticePopupCount",
                                       L"WifiWfdResolutionWidth",
                                       L"WifiWfdResolutionHeight",
                                       L"IsLoggerRunning",
                                       L"IsVeryFirstRun",
                                       L"UIHintEnabled",
                                       L"KeepScreenOn",
                                       L"AltTabForWindowsOnly",
                                       L"AutoConnect",
                                       L"CheckReceiveNotice",
                                       L"UseFaultcast",
                                       L"Language"};
  EXPECT_EQ(want, std::set<std::wstring>(names.begin(), names.end()));
  EXPECT_EQ(1u, EnvironVar::GetIsVeryFirstRun());
  EXPECT_EQ(5u, EnvironVar::GetUIHintCount());
  EXPECT_EQ(CString(L"en-US"), EnvironVar::GetLanguage());
  EXPECT_EQ(CString(L"1920"), EnvironVar::GetWfdResolutionWidth());
  EXPECT_EQ(CString(L"1080"), EnvironVar::GetWfdResolutionHeight());
  EXPECT_EQ(172, EnvironVar::GetHotKeyEvent(SHotKeyManager::MIDDLE_CLICK));
  EXPECT_EQ(158, EnvironVar::GetHotKeyEvent(SHotKeyManager::RIGHT_CLICK));
  EXPECT_EQ(1u, EnvironVar::GetIsAutoConnect());
  EXPECT_EQ(1u, EnvironVar::GetIsNotifyUpdate());
  EXPECT_EQ(CString(L"/opt/kelda/Program/MorvaneKelda"), EnvironVar::GetInstallPath());
}

}  // namespace
