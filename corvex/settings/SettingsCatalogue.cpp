#include "corvex/settings/SettingsCatalogue.h"

#include "corvex/EnvironVar.h"
#include "corvex/settings/SettingShapes.h"

namespace corvex::settings {
namespace {

constexpr const wchar_t* U = kSettingsKey;
constexpr const wchar_t* KMS = CORVEX_SETTINGS_KEY L"\\KMS";
constexpr const wchar_t* INFO = CORVEX_SETTINGS_KEY L"\\ConnectedDeviceInfo";
constexpr const wchar_t* FAV = CORVEX_SETTINGS_KEY L"\\FavoriteAppList";
constexpr const wchar_t* MACHINE = kMachineKey;
constexpr const wchar_t* DESKTOP = L"Control Panel\\Desktop";
constexpr const wchar_t* SHELL = L"Software\\Microsoft\\Windows\\CurrentVersion\\ImmersiveShell";
constexpr const wchar_t* BROWSER =
    L"Software\\Microsoft\\Windows\\Shell\\Associations\\UrlAssociations\\http\\UserChoice";

constexpr DWORD kAllBits = 0xFFFFFFFF;
constexpr DWORD kOn = 1, kOff = 0;
// Text limits in bytes: names, addresses, versions, modes and positions; paths.
constexpr DWORD kShort = 260, kPath = 520;

using S = Setting;
using enum Shape;

constexpr SettingRow N(S id, const wchar_t* key, const wchar_t* name, Shape shape, DWORD def) {
  return {id, key, name, shape, def, 0, false, Naming::Fixed};
}
constexpr SettingRow T(S id, const wchar_t* key, const wchar_t* name, DWORD limit) {
  return {id, key, name, Text, 0, limit, false, Naming::Fixed};
}

constexpr SettingRow kRows[] = {
    // Application life, updates, language and system values.
    N(S::IsVeryFirstRun, U, L"IsVeryFirstRun", Number, 0),
    N(S::FirstLaunch, U, L"FirstLaunch", FlagEqualsOne, 0),
    N(S::AutoRun, U, L"AutoRun", Number, 0),
    N(S::LaunchMode, U, L"LaunchMode", Number, kAllBits),
    N(S::SilentMode, U, L"SilentMode", Number, 1),
    N(S::IsAppExiting, U, L"IsAppExiting", FlagNonZero, 0),
    N(S::ExitTickCount, U, L"ExitTickCount", Number, 0),
    N(S::PrevRunHWND, U, L"PrevRunHWND", Number, 0),
    T(S::CommandArguments, U, L"CommandArguments", kShort),
    T(S::InstallPath, U, L"InstallPath", kPath),
    {S::InstallPathMachine, MACHINE, L"InstallPath", Text, 0, kPath, true, Naming::Fixed},
    T(S::Version, U, L"Version", kShort),
    T(S::HiddenNumber, U, L"HiddenNumber", kShort),
    T(S::HiddenLocalVer, U, L"HiddenLocalVer", kShort),
    T(S::LocalVer, U, L"LocalVer", kShort),
    {S::SilentInsCount, MACHINE, L"SilentInsCount", Number, 0, 0, true, Naming::Fixed},
    T(S::UpdateMode, U, L"UpdateMode", kShort),
    N(S::UpdateServer, U, L"UpdateServer", Number, kAllBits),
    N(S::LiveUpdating, U, L"LiveUpdating", FlagNonZero, 0),
    N(S::IsLiveUpdateInstalled, U, L"IsLiveUpdateInstalled", Number, 0),
    N(S::NotifyUpdate, U, L"NotifyUpdate", Number, 0),
    T(S::LastTimeUpdateCheck, U, L"LastTimeUpdateCheck", kPath),
    N(S::IsEoSNoticeShown, U, L"IsEoSNoticeShown", Number, 0),
    N(S::ShowNoticePopupCount, U, L"ShowNoticePopupCount", Number, 0),
    N(S::ShowReportErrorNoticePopupCount, U, L"ShowReportErrorNoticePopupCount", Number, 0),
    N(S::QuorvelSupport, U, L"QuorvelSupport", Number, 0),
    N(S::MinidumpType, U, L"MinidumpType", Number, 0),
    N(S::UseCRM, U, L"UseCRM", Number, 1),
    N(S::IsChromeInstalled, U, L"IsChromeInstalled", Number, 0),
    N(S::TimeDuettoRun, U, L"TimeDuettoRun", Number64, 0),
    T(S::Language, U, L"Language", kShort),
    T(S::Region, U, L"Region", kShort),
    N(S::SupportRTL, U, L"SupportRTL", FlagEqualsOne, 0),
    N(S::TabletMode, SHELL, L"TabletMode", Number, 0),
    N(S::LowLevelHooksTimeout, DESKTOP, L"LowLevelHooksTimeout", Number, 5000),
    T(S::ScreenSaveActive, DESKTOP, L"ScreenSaveActive", kShort),
    T(S::DefaultBrowser, BROWSER, L"Progid", kPath),
    T(S::TestAgentTrigger, U, L"TestAgentTrigger", kShort),
    T(S::TestAgent64, U, L"TestAgent64", kShort),
    T(S::TestAgent32, U, L"TestAgent32", kShort),
    T(S::TestAgentFolder, U, L"TestAgentFolder", kShort),

    // Main window, display, screen sharing, media and files.
    T(S::LastPosition, U, L"LastPosition", kShort),
    N(S::LastWidth, U, L"LastWidth", Number, 0),
    N(S::LastMonitorWidth, U, L"LastMonitorWidth", Number, 0),
    N(S::UIHintEnabled, U, L"UIHintEnabled", Number, 5),
    N(S::TransparencyValue, U, L"TransparencyValue", Number, 0),
    N(S::ShowTextBackgroungColor, U, L"ShowTextBackgroungColor", Number, 0),
    N(S::KeepScreenOn, U, L"KeepScreenOn", Number, 0),
    N(S::DisableScreenSaver, U, L"DisableScreenSaver", FlagNonZero, 1),
    N(S::UseScreenZoom, U, L"UseScreenZoom", FlagEqualsOne, 0),
    N(S::RenderOption, U, L"RenderOption", Number, 3),
    N(S::BlockScreenCapture, U, L"BlockScreenCapture", Number, 0),
    N(S::UseHWAcceleration, U, L"UseHWAcceleration", Number, 0),
    T(S::WifiWfdResolutionWidth, U, L"WifiWfdResolutionWidth", kPath),
    T(S::WifiWfdResolutionHeight, U, L"WifiWfdResolutionHeight", kPath),
    N(S::WFDEnableDebug, U, L"WFDEnableDebug", OnOff, kOn),
    N(S::ZEPEnableDebug, U, L"ZEPEnableDebug", OnOff, kOn),
    N(S::RunTimePermission, U, L"RunTimePermission", FlagEqualsOne, 0),
    N(S::KMSToPSSRunningConfirm, U, L"KMSToPSSRunningConfirm", FlagEqualsOne, 0),
    N(S::AudioPath, U, L"AudioPath", Number, kAllBits),
    N(S::MusicVolumeValue, U, L"MusicVolumeValue", Number, kAllBits),
    N(S::VolumeBoostingEnable, U, L"VolumeBoostingEnable", FlagNonZero, 1),
    N(S::PlayVideoOnPCEnable, U, L"PlayVideoOnPCEnable", OnOff, kOn),
    N(S::CheckSound, U, L"CheckSound", Number, 0),
    T(S::DefaultDownloadPath, U, L"DefaultDownloadPath", kPath),
    T(S::CaptureFolder, U, L"CaptureFolder", kPath),
    N(S::DnDViewState, U, L"DnDViewState", Number, 1),
    N(S::ShowingFileSharing, U, L"ShowingFileSharing", FlagNonZero, 1),
    N(S::VisibleLauncher, U, L"VisibleLauncher", Number, 0),
    N(S::IsNotShowAgainExitPopup, U, L"IsNotShowAgainExitPopup", Number, 0),
    N(S::IsNotShowAgainGuidePopup, U, L"IsNotShowAgainGuidePopup", Number, 0),
    N(S::IsNotShowAgainHotspotPopup, U, L"IsNotShowAgainHotspotPopup", Number, 0),

    // Phones, connections and Wi-Fi.
    N(S::AutoConnect, U, L"AutoConnect", Number, 0),
    T(S::AutoConnectDeviceName, U, L"AutoConnectDeviceName", kShort),
    T(S::AutoConnectDeviceMacAddress, U, L"AutoConnectDeviceMacAddress", kShort),
    T(S::ConnectedDeviceMacAddress, U, L"ConnectedDeviceMacAddress", kShort),
    T(S::ConnectedDeviceSerial, U, L"ConnectedDeviceSerial", kShort),
    T(S::ConnectedDeviceConnType, INFO, L"ConnectedDeviceConnType", kShort),
    N(S::KeyEventOnlyKMSChannel, INFO, L"KeyEventOnlyKMSChannel", OnOff, kOff),
    N(S::NotSupportDeviceTest, INFO, L"NotSupportDeviceTest", Number, 0),
    T(S::WifiId, U, L"WifiId", kShort),
    T(S::WifiDeviceName, U, L"WifiDeviceName", kShort),
    T(S::WifiConnectivity, U, L"WifiConnectivity", kShort),
    T(S::MyIp, U, L"MyIp", kShort),
    N(S::VisibleWifiWeakPopup, U, L"VisibleWifiWeakPopup", Number, 0),
    N(S::CryptDataUseAES256, U, L"CryptDataUseAES256", SelfStoring, 0),
    N(S::WifiWeakBalloonPopupCnt, U, L"WifiWeakBalloonPopupCnt", SelfStoring,
      EnvironVar::WIFI_WEAK_BALLOON_POPUP),
    N(S::WifiWeakCommonPopupCnt, U, L"WifiWeakCommonPopupCnt", SelfStoring,
      EnvironVar::WIFI_WEAK_COMMON_POPUP),
    N(S::WifiWeakCommonPopupTimeout, U, L"WifiWeakCommonPopupTimeout", SelfStoring,
      EnvironVar::WIFI_WEAK_COMMON_POPUP_TIMEOUT),
    N(S::ApStrengthThreshold, U, L"ApStrengthThreshold", SelfStoring, EnvironVar::AP_STRENGTH_THRESHOLD),
    N(S::ApChannelDuplicatedThreshold, U, L"ApChannelDuplicatedThreshold", SelfStoring,
      EnvironVar::AP_CHANNEL_DUPLICATED_THRESHOLD),
    N(S::DiscoveryChangeInterval, U, L"DiscoveryChangeInterval", SelfStoring,
      EnvironVar::WIFI_DISCOVERY_CHANGE_INTERVAL),
    N(S::WFDWeakThreshold, U, L"WFDWeakThreshold", SelfStoring, EnvironVar::WFD_WEAK_THRESHOLD),

    // Keyboard-and-mouse sharing, notifications, favourite apps and calls.
    N(S::DevicePosition, U, L"DevicePosition", Number, SWITCH_SIDE_RIGHT),
    N(S::SwitchModeShortcut, U, L"SwitchModeShortcut", Number, 2),
    N(S::SwitchModeShortcut2, U, L"SwitchModeShortcut2", Number, 9),
    N(S::AltTabForWindowsOnly, U, L"AltTabForWindowsOnly", Number, 0),
    N(S::IsKMSTestMode, U, L"IsKMSTestMode", Number, 0),
    N(S::KmsTestMode, U, L"KmsTestMode", Number, 0),
    N(S::MacroProgramEnable, U, L"MacroProgramEnable", OnOff, kOff),
    {S::KeyboardAction, KMS, L"KeyboardActionF", Number, 0, 0, false, Naming::Prefix},
    N(S::MidClick, KMS, L"MidClick", Number, 0),
    N(S::RightClick, KMS, L"RightClick", Number, 0),
    {S::DefaultSharingOption, KMS, nullptr, Number, 0, 0, false, Naming::ByCaller},
    N(S::UserNotification, U, L"UserNotification", OnOff, kOn),
    N(S::BubblePopupNotification, U, L"BubblePopupNotification", OnOff, kOn),
    N(S::UpdateInternetAddEnable, U, L"UpdateInternetAddEnable", OnOff, kOn),
    N(S::CheckReceiveNotice, U, L"CheckReceiveNotice", Number, 0),
    {S::FavoriteAppList, FAV, nullptr, Text, 0, 4096, false, Naming::ByCaller},
    T(S::Reconnect, FAV, L"Reconnect", 2048),
};

constexpr bool InIdOrder() {
  if (std::size(kRows) != size_t(Setting::Count)) return false;
  for (size_t i = 0; i < std::size(kRows); ++i)
    if (size_t(kRows[i].id) != i) return false;
  return true;
}
static_assert(InIdOrder(), "one row per setting, in the order of Setting");

// The value's name: the row's own, its prefix with the caller's suffix, or the caller's.
CString NameOf(const SettingRow& row, const wchar_t* name) {
  switch (row.naming) {
    case Naming::Fixed:
      return CString(row.name);
    case Naming::Prefix:
      return CString(row.name) + (name ? name : L"");
    case Naming::ByCaller:
      break;
  }
  return CString(name ? name : L"");
}

}  // namespace

std::span<const SettingRow> Catalogue() { return kRows; }

const SettingRow& Row(Setting id) { return kRows[size_t(id)]; }

DWORD Value(Setting id, const wchar_t* name) {
  const SettingRow& row = Row(id);
  const CString value = NameOf(row, name);
  if (row.machine) {
    DWORD number = row.def;
    ReadNumber(row.key, value, 0, 1, number);
    return number;
  }
  switch (row.shape) {
    case Shape::FlagEqualsOne:
      return DWORD(GetFlagEqualsOneAt(row.key, value, row.def));
    case Shape::FlagNonZero:
      return DWORD(GetFlagNonZeroAt(row.key, value, row.def));
    case Shape::OnOff:
      return DWORD(GetOnOffAt(row.key, value, row.def != 0));
    case Shape::SelfStoring:
      return GetSelfStoringAt(row.key, value, row.def);
    default:
      return GetNumberAt(row.key, value, row.def);
  }
}

void Store(Setting id, DWORD value, const wchar_t* name) {
  const SettingRow& row = Row(id);
  const CString valueName = NameOf(row, name);
  switch (row.shape) {
    case Shape::FlagNonZero:
      SetFlagAt(row.key, valueName, int(value));
      break;
    case Shape::OnOff:
      SetOnOffAt(row.key, valueName, int(value));
      break;
    default:
      SetNumberAt(row.key, valueName, value);
      break;
  }
}

CString TextValue(Setting id, const wchar_t* name) {
  const SettingRow& row = Row(id);
  const CString valueName = NameOf(row, name);
  if (row.machine) {
    CString text;
    ReadText(row.key, valueName, 0, 1, row.limit, text);
    return text;
  }
  return GetTextAt(row.key, valueName, row.limit);
}

void StoreText(Setting id, const CString& value, const wchar_t* name) {
  const SettingRow& row = Row(id);
  SetTextAt(row.key, NameOf(row, name), value);
}

int64_t Value64(Setting id) {
  const SettingRow& row = Row(id);
  return GetNumber64At(row.key, row.name, int64_t(row.def));
}

void Store64(Setting id, int64_t value) {
  const SettingRow& row = Row(id);
  SetNumber64At(row.key, row.name, value);
}

}  // namespace corvex::settings
