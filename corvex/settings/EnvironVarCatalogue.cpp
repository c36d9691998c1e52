// The accessors of the settings catalogue: thin wrappers over the rows of SettingsCatalogue,
// plus the few settings that add a rule of their own.
#include <cstring>
#include <mutex>

#include "corvex/EnvironVar.h"
#include "corvex/Log.h"
#include "corvex/RegistryManager.h"
#include "corvex/SUtil.h"
#include "corvex/settings/FunctionKeys.h"
#include "corvex/settings/SettingShapes.h"
#include "corvex/settings/SettingsCatalogue.h"
#include "lindra/Lindra.h"
#include "platform/fs/Fs.h"
#include "platform/sync/Clock.h"
#include "platform/text/Convert.h"
#include "platform/text/Locale.h"

using namespace corvex::settings;
using S = Setting;

namespace corvex {
// The account type, kept in memory only (see CorvexStatics.cpp for its place in the order).
extern std::mutex gAccountTypeLock;
extern CString gAccountType;
}  // namespace corvex

namespace {

CString WithoutBackslashesAtEnds(CString text) {
  text.Trim(L'\\');
  return text;
}

// Paths longer than a text setting's limit are read whole, up to the longest path the system
// can name (32,767 UTF-16 units).
constexpr DWORD kLongestPathBytes = 65536;

CString WholeText(Setting id) {
  CString text = TextValue(id);
  if (!text.IsEmpty()) return text;
  const SettingRow& row = Row(id);
  for (DWORD size = row.limit * 2; size < 2 * kLongestPathBytes; size *= 2)
    if (ReadText(row.key, row.name, 1, 0, size, text)) return text;
  return CString();
}

// A file URL or a path with the other separator becomes a path of this system, and the
// escapes that file managers put into such URLs are decoded, each "%xx" once.
CString NormalisedDownloadPath(CString path) {
  path.Replace(L"file://", L"");
  path.Replace(L'\\', L'/');
  static constexpr struct {
    const wchar_t* escape;
    wchar_t character;
  } kEscapes[] = {{L"%20", L' '}, {L"%25", L'%'}, {L"%26", L'&'}, {L"%5B", L'['},
                  {L"%5D", L']'}, {L"%7B", L'{'}, {L"%7D", L'}'}};
  CString out;
  for (int i = 0; i < path.GetLength();) {
    bool decoded = false;
    if (path[i] == L'%')
      for (const auto& e : kEscapes)
        if (path.Mid(i, 3) == e.escape) {
          out += e.character;
          i += 3;
          decoded = true;
          break;
        }
    if (!decoded) out += path[i++];
  }
  return out;
}

CString LanguageCode(const wchar_t* method, const wchar_t* source, win::LANGID ui) {
  _Log(1, method, __LINE__, L"%s = %d", source, int(ui));
  const CString code = AfxGetLocale()->GetLanguageCodeFromLCID(ui);
  EnvironVar::SetLanguage(code);
  _Log(1, method, __LINE__, L"strLanguageCode = %s", code.GetString());
  return code;
}

}  // namespace

// --- Application life, updates, language and system values -----------------------------------

DWORD EnvironVar::GetIsVeryFirstRun() { return Value(S::IsVeryFirstRun); }
void EnvironVar::SetIsVeryFirstRun(DWORD value) { Store(S::IsVeryFirstRun, value); }
int EnvironVar::GetFirstLaunchVlaue() { return int(Value(S::FirstLaunch)); }
void EnvironVar::SetFirstLaunchVlaue(DWORD value) { Store(S::FirstLaunch, value); }
DWORD EnvironVar::GetIsAutoRun() { return Value(S::AutoRun); }
void EnvironVar::SetIsAutoRun(DWORD value) { Store(S::AutoRun, value); }
DWORD EnvironVar::GetMorvaneKeldaLaunchMode() { return Value(S::LaunchMode); }
void EnvironVar::SetMorvaneKeldaLaunchMode(DWORD value) { Store(S::LaunchMode, value); }
DWORD EnvironVar::GetSilentModeValue() { return Value(S::SilentMode); }
void EnvironVar::SetSilentModeValue(DWORD value) { Store(S::SilentMode, value); }
DWORD EnvironVar::IsAppExiting() { return Value(S::IsAppExiting); }
void EnvironVar::SetIsAppExiting(int exiting) { Store(S::IsAppExiting, DWORD(exiting)); }
DWORD EnvironVar::GetExitTickCount() { return Value(S::ExitTickCount); }
void EnvironVar::SetExitTickCount(DWORD tick) { Store(S::ExitTickCount, tick); }
DWORD EnvironVar::GetPrevRunHWND() { return Value(S::PrevRunHWND); }
void EnvironVar::SetPrevRunHWND(DWORD hwnd) { Store(S::PrevRunHWND, hwnd); }
CString EnvironVar::GetCommandArguments() { return TextValue(S::CommandArguments); }
void EnvironVar::SetCommandArguments(CString arguments) { StoreText(S::CommandArguments, arguments); }

CString EnvironVar::GetInstallPath() { return WithoutBackslashesAtEnds(TextValue(S::InstallPath)); }
CString EnvironVar::GetInstallPathFromHKLM() {
  return WithoutBackslashesAtEnds(TextValue(S::InstallPathMachine));
}
CString EnvironVar::GetMorvaneKeldaVersion() { return TextValue(S::Version); }
void EnvironVar::SetMorvaneKeldaVersion(CString version) { StoreText(S::Version, version); }

CString EnvironVar::GetHiddenNumber() {
  const CString number = TextValue(S::HiddenNumber);
  return number.IsEmpty() ? CString(L"0") : number;
}

CString EnvironVar::GetHiddenLocalVer() { return TextValue(S::HiddenLocalVer); }

CString EnvironVar::GetLocalVer() {
  CString version = TextValue(S::LocalVer);
  version.Trim();
  const int first = version.Find(L'_');
  const int second = first < 0 ? -1 : version.Find(L'_', first + 1);
  return second < 0 ? version : version.Left(second);
}

DWORD EnvironVar::GetSilentInstallCount() { return Value(S::SilentInsCount); }

CString EnvironVar::GetUpdateMode() {
  const CString mode = TextValue(S::UpdateMode);
  if (!mode.IsEmpty()) return mode;
  SetUpdateMode(L"A");
  return L"A";
}

void EnvironVar::SetUpdateMode(CString mode) { StoreText(S::UpdateMode, mode); }

DWORD EnvironVar::GetShouldUseTestUpdateServer() {
  const DWORD server = Value(S::UpdateServer);
  if (server != 0xFFFFFFFF) return server;
  SetShouldUseTestUpdateServer(0);
  return 0;
}

void EnvironVar::SetShouldUseTestUpdateServer(DWORD value) { Store(S::UpdateServer, value); }

DWORD EnvironVar::IsLiveupdating() {
  const DWORD updating = Value(S::LiveUpdating);
  _Log(1, L"EnvironVar::IsLiveupdating", __LINE__, L"IsLiveupdating return %d", int(updating));
  return updating;
}

void EnvironVar::SetIsLiveupdating(int updating) {
  const int flag = updating ? 1 : 0;
  _Log(1, L"EnvironVar::SetIsLiveupdating", __LINE__, L"SetIsLiveupdating return %d", flag);
  Store(S::LiveUpdating, DWORD(flag));
}

int EnvironVar::GetLiveUpdateInstalled() { return int(Value(S::IsLiveUpdateInstalled)); }
void EnvironVar::SetNotShowAgainNewfeatureUpdatePopup(DWORD value) { Store(S::IsLiveUpdateInstalled, value); }
DWORD EnvironVar::GetIsNotifyUpdate() { return Value(S::NotifyUpdate); }
void EnvironVar::SetIsNotifyUpdate(DWORD value) { Store(S::NotifyUpdate, value); }
CString EnvironVar::GetLastTimeUpdateCheck() { return TextValue(S::LastTimeUpdateCheck); }
void EnvironVar::SetLastTimeUpdateCheck(CString time) { StoreText(S::LastTimeUpdateCheck, time); }

DWORD EnvironVar::GetIsEoSNoticeShown() { return Value(S::IsEoSNoticeShown); }
void EnvironVar::SetIsEoSNoticeShown(DWORD value) { Store(S::IsEoSNoticeShown, value); }
DWORD EnvironVar::GetShowNoticePopupCount() { return Value(S::ShowNoticePopupCount); }
void EnvironVar::SetShowNoticePopupCount(DWORD count) { Store(S::ShowNoticePopupCount, count); }
DWORD EnvironVar::GetShowReportErrorNoticePopupCount() { return Value(S::ShowReportErrorNoticePopupCount); }
void EnvironVar::SetShowReportErrorNoticePopupCount(DWORD count) {
  Store(S::ShowReportErrorNoticePopupCount, count);
}
DWORD EnvironVar::GetIsQuorvelSupported() { return Value(S::QuorvelSupport); }
void EnvironVar::SetIsQuorvelSupported(DWORD value) { Store(S::QuorvelSupport, value); }
DWORD EnvironVar::GetMinidumpType() { return Value(S::MinidumpType); }
DWORD EnvironVar::GetUseCRM() { return Value(S::UseCRM); }
int EnvironVar::GetChromeInstalled() { return int(Value(S::IsChromeInstalled)); }
int64_t EnvironVar::GetTimeMorvaneKeldaRun() { return Value64(S::TimeDuettoRun); }
void EnvironVar::SetTimeMorvaneKeldaRun(int64_t time) { Store64(S::TimeDuettoRun, time); }

CString EnvironVar::GetLanguage() {
  const CString stored = TextValue(S::Language);
  if (!stored.IsEmpty()) return stored;
  return LanguageCode(L"EnvironVar::GetLanguage", L"GetUserDefaultUILanguage",
                      win::GetUserDefaultUILanguage());
}

const wchar_t* EnvironVar::GetLanguageT() {
  thread_local CString language;
  language = TextValue(S::Language);
  if (language.IsEmpty())
    language = LanguageCode(L"EnvironVar::GetLanguageT", L"GetSystemDefaultUILanguage",
                            win::GetSystemDefaultUILanguage());
  return language.GetString();
}

void EnvironVar::SetLanguage(CString language) { StoreText(S::Language, language); }

CString EnvironVar::GetRegion() {
  const CString stored = TextValue(S::Region);
  if (!stored.IsEmpty()) return stored;
  wchar_t country[100] = {};
  CString region = L"GB";
  if (win::GetLocaleInfoW(win::GetSystemDefaultUILanguage(), win::LOCALE_SISO3166CTRYNAME, country, 100) > 0)
    region = country;
  StoreText(S::Region, region);
  return region;
}

int EnvironVar::GetSupportRTL() { return int(Value(S::SupportRTL)); }
void EnvironVar::SetSupportRTL(DWORD value) { Store(S::SupportRTL, value); }

// The user interface shows the language of the Language setting, which the user may have
// chosen, so its direction is that language's; the user's default user-interface language
// stands in only for a code that names no known language.
int EnvironVar::IsLanguageRTL() {
  win::LCID language = win::LcidFromLanguageTag(GetLanguage().str());
  if (language == 0) language = win::GetUserDefaultUILanguage();
  wchar_t signature[16] = {};
  const bool rtl = win::GetLocaleInfoW(language, win::LOCALE_FONTSIGNATURE, signature, 16) > 0 &&
                   ((DWORD(signature[6] & 0xFFFF) | (DWORD(signature[7] & 0xFFFF) << 16)) & (1u << 27)) != 0;
  SetSupportRTL(rtl ? 1 : 0);
  return rtl ? 1 : 0;
}

int EnvironVar::GetTabletMode() { return int(Value(S::TabletMode)); }
DWORD EnvironVar::GetLowLevelHooksTimeout() { return Value(S::LowLevelHooksTimeout); }

CString EnvironVar::GetScreenSaverMode() {
  const CString mode = TextValue(S::ScreenSaveActive);
  _Log(1, L"EnvironVar::GetScreenSaverMode", __LINE__, L"retString = %s", mode.GetString());
  return mode;
}

CString EnvironVar::GetDefaultBrowser() { return TextValue(S::DefaultBrowser); }

CString EnvironVar::GetTestAgentTrigger() { return TextValue(S::TestAgentTrigger); }
CString EnvironVar::GetTestAgent64() { return TextValue(S::TestAgent64); }
CString EnvironVar::GetTestAgent32() { return TextValue(S::TestAgent32); }
CString EnvironVar::GetTestAgentFolder() { return TextValue(S::TestAgentFolder); }

void EnvironVar::SetAccountType(CString type) {
  std::lock_guard<std::mutex> lock(corvex::gAccountTypeLock);
  corvex::gAccountType = type;
}

CString EnvironVar::GetAccountType() {
  std::lock_guard<std::mutex> lock(corvex::gAccountTypeLock);
  return corvex::gAccountType;
}

int64_t EnvironVar::GetTimeWinLogonFromSystem() {
  FILETIME logon = {};
  if (!win::GetLogonSessionTime(&logon)) return 0;
  return int64_t(win::FileTimeToU64(logon));
}

// --- Main window, display, screen sharing, media and files -------------------------------------

CString EnvironVar::LoadLastPos() { return TextValue(S::LastPosition); }
void EnvironVar::SaveLastPos(CString position) { StoreText(S::LastPosition, position); }
DWORD EnvironVar::GetLastWindowWidth() { return Value(S::LastWidth); }
void EnvironVar::SaveLastWidth(DWORD width) { Store(S::LastWidth, width); }
DWORD EnvironVar::GetLastMonitorWidth() { return Value(S::LastMonitorWidth); }
void EnvironVar::SaveLastMonitorWidth(DWORD width) { Store(S::LastMonitorWidth, width); }
DWORD EnvironVar::GetUIHintCount() { return Value(S::UIHintEnabled); }
void EnvironVar::SetUIHintCount(DWORD count) { Store(S::UIHintEnabled, count); }
DWORD EnvironVar::GetTransparencyValue() { return Value(S::TransparencyValue); }
void EnvironVar::SetTransparencyValue(DWORD value) { Store(S::TransparencyValue, value); }
int EnvironVar::GetTextBackgroundTransparent() { return Value(S::ShowTextBackgroungColor) == 0 ? 1 : 0; }
DWORD EnvironVar::GetIsKeepScreenOn() { return Value(S::KeepScreenOn); }
void EnvironVar::SetIsKeepScreenOn(DWORD value) { Store(S::KeepScreenOn, value); }
int EnvironVar::GetDisScreenSaver() { return int(Value(S::DisableScreenSaver)); }
void EnvironVar::SetDisScreenSaver(int disable) { Store(S::DisableScreenSaver, DWORD(disable)); }
DWORD EnvironVar::GetUseScreenZoom() { return Value(S::UseScreenZoom); }
void EnvironVar::SetUseScreenZoom(DWORD value) { Store(S::UseScreenZoom, value); }

DWORD EnvironVar::GetRenderOption() {
  const DWORD option = Value(S::RenderOption);
  return option < 1 || option > 4 ? 3 : option;
}

DWORD EnvironVar::GetDisplayAffinity() { return Value(S::BlockScreenCapture); }
DWORD EnvironVar::GetUseHWAcceleration() { return Value(S::UseHWAcceleration); }
CString EnvironVar::GetWfdResolutionWidth() { return TextValue(S::WifiWfdResolutionWidth); }
CString EnvironVar::GetWfdResolutionHeight() { return TextValue(S::WifiWfdResolutionHeight); }

void EnvironVar::SetWfdResolution(CString width, CString height) {
  StoreText(S::WifiWfdResolutionWidth, width);
  StoreText(S::WifiWfdResolutionHeight, height);
}

int EnvironVar::GetWFDEnableForDebug() { return int(Value(S::WFDEnableDebug)); }
void EnvironVar::SetWFDEnableForDebug(int on) { Store(S::WFDEnableDebug, DWORD(on)); }
int EnvironVar::GetZEPEnableForDebug() { return int(Value(S::ZEPEnableDebug)); }
void EnvironVar::SetZEPEnableForDebug(int on) { Store(S::ZEPEnableDebug, DWORD(on)); }
int EnvironVar::GetRunTimePermissionVlaue() { return int(Value(S::RunTimePermission)); }
void EnvironVar::SetRunTimePermissionVlaue(DWORD value) { Store(S::RunTimePermission, value); }
int EnvironVar::GetKMSToPSSRunningConfirm() { return int(Value(S::KMSToPSSRunningConfirm)); }
void EnvironVar::SetKMSToPSSRunningConfirm(DWORD value) { Store(S::KMSToPSSRunningConfirm, value); }

DWORD EnvironVar::GetAudioPath() { return Value(S::AudioPath); }
void EnvironVar::SetAudioPath(DWORD path) { Store(S::AudioPath, path); }
DWORD EnvironVar::GetMusicVolumeValue() { return Value(S::MusicVolumeValue); }
void EnvironVar::SetMusicVolumeValue(DWORD volume) { Store(S::MusicVolumeValue, volume); }
int EnvironVar::GetVolumeBoostingEnable() { return int(Value(S::VolumeBoostingEnable)); }
void EnvironVar::SetVolumeBoostingEnable(int enable) { Store(S::VolumeBoostingEnable, DWORD(enable)); }
int EnvironVar::GetPlayVideoOnPCEnable() { return int(Value(S::PlayVideoOnPCEnable)); }
void EnvironVar::SetPlayVideoOnPCEnable(int on) { Store(S::PlayVideoOnPCEnable, DWORD(on)); }
DWORD EnvironVar::GetIsCheckSound() { return Value(S::CheckSound); }
void EnvironVar::SetIsCheckSound(DWORD value) { Store(S::CheckSound, value); }

CString EnvironVar::GetDefaultFileDownloadPath() {
  CString path = WholeText(S::DefaultDownloadPath);
  if (path.IsEmpty()) {
    path = win::fs::FolderPathW(win::fs::Folder::Downloads);
    SetDefaultFileDownloadPath(path);
  }
  return NormalisedDownloadPath(path);
}

void EnvironVar::SetDefaultFileDownloadPath(CString path) { StoreText(S::DefaultDownloadPath, path); }
CString EnvironVar::GetCaptureFolder() { return TextValue(S::CaptureFolder); }
void EnvironVar::SetCaptureFolder(CString path) { StoreText(S::CaptureFolder, path); }
DWORD EnvironVar::GetDnDViewState() { return Value(S::DnDViewState); }
void EnvironVar::SetDnDViewState(DWORD state) { Store(S::DnDViewState, state); }
int EnvironVar::GetShowingFileSharing() { return int(Value(S::ShowingFileSharing)); }
void EnvironVar::SetShowingFileSharing(int showing) { Store(S::ShowingFileSharing, DWORD(showing)); }
DWORD EnvironVar::GetVisibleLauncher() { return Value(S::VisibleLauncher); }
void EnvironVar::SetVisibleLauncher(DWORD value) { Store(S::VisibleLauncher, value); }
int EnvironVar::GetNotShowAgainExitPopup() { return int(Value(S::IsNotShowAgainExitPopup)); }
void EnvironVar::SetNotShowAgainExitPopup(DWORD value) { Store(S::IsNotShowAgainExitPopup, value); }
int EnvironVar::GetNotShowAgainGuidePopup() { return int(Value(S::IsNotShowAgainGuidePopup)); }
void EnvironVar::SetNotShowAgainGuidePopup(DWORD value) { Store(S::IsNotShowAgainGuidePopup, value); }
int EnvironVar::GetNotShowAgainHotspotPopup() { return int(Value(S::IsNotShowAgainHotspotPopup)); }
void EnvironVar::SetNotShowAgainHotspotPopup(DWORD value) { Store(S::IsNotShowAgainHotspotPopup, value); }

// --- Phones, connections and Wi-Fi ---------------------------------------------------------------

DWORD EnvironVar::GetIsAutoConnect() { return Value(S::AutoConnect); }
void EnvironVar::SetIsAutoConnect(DWORD value) { Store(S::AutoConnect, value); }
CString EnvironVar::GetAutoConnectDeviceName() { return TextValue(S::AutoConnectDeviceName); }
void EnvironVar::SetAutoConnectDeviceName(CString name) { StoreText(S::AutoConnectDeviceName, name); }
CString EnvironVar::GetAutoConnectDeviceMacAddress(int) { return TextValue(S::AutoConnectDeviceMacAddress); }
void EnvironVar::SetAutoConnectDeviceMacAddress(CString address, int) {
  StoreText(S::AutoConnectDeviceMacAddress, address);
}
CString EnvironVar::GetConnectedDeviceMacAdresss(int) { return TextValue(S::ConnectedDeviceMacAddress); }
void EnvironVar::SetConnectedDeviceMacAddress(CString address, int) {
  StoreText(S::ConnectedDeviceMacAddress, address);
}
CString EnvironVar::GetConnectedDeviceSerial(int) { return TextValue(S::ConnectedDeviceSerial); }
void EnvironVar::SetConnectedDeviceSerial(CString serial, int) {
  StoreText(S::ConnectedDeviceSerial, serial);
}
CString EnvironVar::GetConnectedDeviceConnType() { return TextValue(S::ConnectedDeviceConnType); }
void EnvironVar::SetConnectedDeviceConnType(CString type) { StoreText(S::ConnectedDeviceConnType, type); }
int EnvironVar::IsKeyEventOnlyKMSModeActivated() { return int(Value(S::KeyEventOnlyKMSChannel)); }
void EnvironVar::SetKeyEventOnlyKMSMode(int on) { Store(S::KeyEventOnlyKMSChannel, DWORD(on)); }

// A test switch: on only when it holds exactly 1, and a number that no setter writes is left
// as it is.
int EnvironVar::IsNotSupportDeviceTest() {
  switch (Value(S::NotSupportDeviceTest)) {
    case 0:
      SetNotSupportDeviceTest(0);
      return 0;
    case 1:
      return 1;
    default:
      return 0;
  }
}

void EnvironVar::SetNotSupportDeviceTest(int on) { Store(S::NotSupportDeviceTest, on ? 1 : 0); }

void EnvironVar::AddConnectedDeviceList(CString name) { SetText(L"ConnectedDeviceList", name, CString()); }
void EnvironVar::GetConnectedDeviceList(CStringArray* names) {
  RegistryManager::GetValues(KeyPath(L"ConnectedDeviceList"), names);
}
void EnvironVar::SaveAllowedDevice(CString name, CString text) { SetText(L"AllowedDeviceList", name, text); }
void EnvironVar::RemoveAllowedDevice(CString name) {
  RegistryManager::DeleteValue(KeyPath(L"AllowedDeviceList"), name);
}
void EnvironVar::RemoveAllAllowedDevices() {
  RegistryManager::DeleteAllSubKeys(KeyPath(L"AllowedDeviceList"));
}
void EnvironVar::GetAllowedDeviceList(CStringArray* names) {
  RegistryManager::GetValues(KeyPath(L"AllowedDeviceList"), names);
}

CString EnvironVar::GetCurrentWiFiID() { return TextValue(S::WifiId); }
void EnvironVar::SetCurrentWiFiID(CString id) { StoreText(S::WifiId, id); }
CString EnvironVar::GetCurrentWiFiDeviceName() { return TextValue(S::WifiDeviceName); }
void EnvironVar::SetCurrentWiFiDeviceName(CString name) { StoreText(S::WifiDeviceName, name); }
CString EnvironVar::GetWiFiConnectivityState() { return TextValue(S::WifiConnectivity); }
void EnvironVar::SetWiFiConnectivityState(CString state) { StoreText(S::WifiConnectivity, state); }

CString EnvironVar::GetMyIP() {
  const CString stored = TextValue(S::MyIp);
  if (stored.IsEmpty()) return stored;
  return SUtil::Base64Decode(stored);
}

void EnvironVar::SetMyIp(CString address) {
  if (address.IsEmpty()) {
    StoreText(S::MyIp, address);
    return;
  }
  char* utf8 = SUtil::UTF8_Encode(address);
  char* base64 = nullptr;
  SUtil::base64_encode(utf8, utf8 ? int(std::strlen(utf8)) : 0, &base64);
  StoreText(S::MyIp, SUtil::UTF8_Decode(base64));
  SUtil::freeReource(utf8);
  SUtil::freeReource(base64);
}

DWORD EnvironVar::GetVisibleWifiWeakPopup() { return Value(S::VisibleWifiWeakPopup); }
void EnvironVar::SetVisibleWifiWeakPopup(DWORD value) { Store(S::VisibleWifiWeakPopup, value); }
int EnvironVar::GetIsUseAES256() { return int(Value(S::CryptDataUseAES256)); }
void EnvironVar::SetIsUseAES256(int value) { Store(S::CryptDataUseAES256, DWORD(value)); }

DWORD EnvironVar::GetWifiWeakBalloonPopupCnt() { return Value(S::WifiWeakBalloonPopupCnt); }
void EnvironVar::SetWifiWeakBalloonPopupCnt(DWORD count) { Store(S::WifiWeakBalloonPopupCnt, count); }
DWORD EnvironVar::GetWifiWeakCommonPopupCnt() { return Value(S::WifiWeakCommonPopupCnt); }
void EnvironVar::SetWifiWeakCommonPopupCnt(DWORD count) { Store(S::WifiWeakCommonPopupCnt, count); }
DWORD EnvironVar::GetWifiWeakCommonPopupTimeout() { return Value(S::WifiWeakCommonPopupTimeout); }
void EnvironVar::SetWifiWeakCommonPopupTimeout(DWORD ms) { Store(S::WifiWeakCommonPopupTimeout, ms); }
DWORD EnvironVar::GetApStrengthThreshold() { return Value(S::ApStrengthThreshold); }
void EnvironVar::SetApStrengthThreshold(DWORD threshold) { Store(S::ApStrengthThreshold, threshold); }
DWORD EnvironVar::GetApChannelDuplicatedThreshold() { return Value(S::ApChannelDuplicatedThreshold); }
void EnvironVar::SetApChannelDuplicatedThreshold(DWORD threshold) {
  Store(S::ApChannelDuplicatedThreshold, threshold);
}
DWORD EnvironVar::GetDiscoveryChangeInterval() { return Value(S::DiscoveryChangeInterval); }
void EnvironVar::SetDiscoveryChangeInterval(DWORD ms) { Store(S::DiscoveryChangeInterval, ms); }
DWORD EnvironVar::GetSetWFDWeakThreshold() { return Value(S::WFDWeakThreshold); }
void EnvironVar::SetWFDWeakThreshold(DWORD threshold) { Store(S::WFDWeakThreshold, threshold); }

// --- Keyboard-and-mouse sharing, notifications, favourite apps and calls ------------------------

SwitchSideType EnvironVar::GetDevicePosition() {
  const DWORD side = Value(S::DevicePosition);
  if (side == SWITCH_SIDE_LEFT || side == SWITCH_SIDE_RIGHT || side == SWITCH_SIDE_BOTTOM)
    return SwitchSideType(side);
  SetDevicePosition(SWITCH_SIDE_RIGHT);
  return SWITCH_SIDE_RIGHT;
}

void EnvironVar::SetDevicePosition(SwitchSideType side) { Store(S::DevicePosition, DWORD(side)); }
_SwitchModeShortcut EnvironVar::GetSwitchModeShortcut() {
  return _SwitchModeShortcut(Value(S::SwitchModeShortcut));
}
void EnvironVar::SetSwitchModeShortcut(_SwitchModeShortcut shortcut) {
  Store(S::SwitchModeShortcut, DWORD(shortcut));
}
int EnvironVar::GetSwitchModeShortcut2() { return int(Value(S::SwitchModeShortcut2)); }
void EnvironVar::SetSwitchModeShortcut2(int key) { Store(S::SwitchModeShortcut2, DWORD(key)); }
DWORD EnvironVar::GetIsAltTabForWindowsOnly() { return Value(S::AltTabForWindowsOnly); }
void EnvironVar::SetIsAltTabForWindowsOnly(DWORD value) { Store(S::AltTabForWindowsOnly, value); }
int EnvironVar::GetKMSTestMode() { return int(Value(S::IsKMSTestMode)); }
int EnvironVar::GetKmsTestMode() { return int(Value(S::KmsTestMode)); }
void EnvironVar::SetKmsTestMode(DWORD value) { Store(S::KmsTestMode, value); }
int EnvironVar::IsEnableMacroProgram() { return int(Value(S::MacroProgramEnable)); }
void EnvironVar::SetEnableMacroProgram(int on) { Store(S::MacroProgramEnable, DWORD(on)); }

int EnvironVar::GetHotKeyEvent(int n) {
  CString number;
  number.Format(L"%d", n);
  return int(Value(S::KeyboardAction, number));
}

int EnvironVar::GetHotKeyEvent(SHotKeyManager::MouseAction action) {
  switch (action) {
    case SHotKeyManager::MIDDLE_CLICK:
      return int(Value(S::MidClick));
    case SHotKeyManager::RIGHT_CLICK:
      return int(Value(S::RightClick));
  }
  return 0;
}

void EnvironVar::SetKeyEvent(int event, int keyCode) {
  const int n = FunctionKeyNumber(keyCode);
  if (n == 0) return;
  CString number;
  number.Format(L"%d", n);
  Store(S::KeyboardAction, DWORD(event), number);
}

void EnvironVar::SetKeyEvent(int event, SHotKeyManager::MouseAction action) {
  switch (action) {
    case SHotKeyManager::MIDDLE_CLICK:
      Store(S::MidClick, DWORD(event));
      break;
    case SHotKeyManager::RIGHT_CLICK:
      Store(S::RightClick, DWORD(event));
      break;
  }
}

DWORD EnvironVar::GetDefaultSharingOption(CString name) {
  return name.IsEmpty() ? 0 : Value(S::DefaultSharingOption, name);
}

void EnvironVar::SetDefaultSharingOption(CString name, DWORD value) {
  Store(S::DefaultSharingOption, value, name);
}

int EnvironVar::GetUserNotificationOn() { return int(Value(S::UserNotification)); }
void EnvironVar::SetUserNotificationOn(int on) { Store(S::UserNotification, DWORD(on)); }
int EnvironVar::GetBubblePopupNotiOn() { return int(Value(S::BubblePopupNotification)); }
void EnvironVar::SetBubblePopupNotiOn(int on) { Store(S::BubblePopupNotification, DWORD(on)); }
int EnvironVar::IsInternetUpdateAddEnable() { return int(Value(S::UpdateInternetAddEnable)); }
void EnvironVar::SetIsInternetUpdateAddEnable(int on) { Store(S::UpdateInternetAddEnable, DWORD(on)); }
DWORD EnvironVar::GetIsCheckReceiveNotice() { return Value(S::CheckReceiveNotice); }
void EnvironVar::SetIsCheckReceiveNotice(DWORD value) { Store(S::CheckReceiveNotice, value); }

CString EnvironVar::GetRegistryFavorAppList(CString name) { return TextValue(S::FavoriteAppList, name); }
void EnvironVar::SetRegistryFavorAppList(CString name, CString text) {
  StoreText(S::FavoriteAppList, text, name);
}
CString EnvironVar::GetFavoriteRegistryRecentDevice() { return TextValue(S::Reconnect); }
void EnvironVar::SetFavoriteRegistryRecentDevice(CString device) { StoreText(S::Reconnect, device); }

DWORD EnvironVar::GetUseCallForwarding() { return 1; }
