// The named settings of the whole system, in the current user's registry key
// "Software\Morvane\Morvane Kelda" and its sub-keys KMS, ConnectedDeviceList,
// AllowedDeviceList, FavoriteAppList and ConnectedDeviceInfo.
//
// Every accessor is one registry access (no lock, no cache), so a value written by one
// program is seen by the next read in any other: the settings are also how the main
// program, the update client and the error reporter signal each other. Getters never fail
// visibly: they answer the setting's default and store it when the value is missing.
// Any thread may call any accessor.
#pragma once

#include <cstdint>

#include "corvex/CorvexApi.h"
#include "corvex/SHotKeyManager.h"
#include "platform/text/CString.h"

// The side of the PC's screen beyond which the phone lies for keyboard-and-mouse sharing.
enum SwitchSideType : int32_t {
  SWITCH_SIDE_LEFT = 1,
  SWITCH_SIDE_TOP = 2,
  SWITCH_SIDE_RIGHT = 3,
  SWITCH_SIDE_BOTTOM = 4,
};
// The shortcut that switches keyboard and mouse between PC and phone, stored as its number.
enum _SwitchModeShortcut : int32_t {};

class CORVEX_API EnvironVar {
 public:
  EnvironVar() = default;
  ~EnvironVar() = default;
  EnvironVar& operator=(const EnvironVar&) = default;

  // --- The store ----------------------------------------------------------------------------

  // Creates the settings key and its five sub-keys where they are missing.
  static void CreateSettingRegistryKey();
  // Very first run for this user: fills AutoConnect, CheckReceiveNotice, UseFaultcast,
  // Language and LastPosition from the machine-wide key or the built-in defaults, where the
  // user has none.
  static void CopyDefaultSettingsFromLocalMachineToCurrentUser();
  // Every start: mirrors InstallPath, Version, LogLevel and HiddenNumber from the machine-wide
  // key, gives nine settings their defaults where the user has none, then makes the logger
  // read its two settings again.
  static void CopySettingsFromLocalMachineToCurrentUser();
  // Names and registry types of the values directly in the settings key; types must have
  // room for every value.
  static void ReadMorvaneKeldaRegistry(CStringArray* names, DWORD* types);
  // One value of the settings key as text: REG_SZ as it is, REG_DWORD with "%d", anything
  // else empty.
  static CString GetValuebyItem(CString valueName, DWORD type);

  // --- Application life, updates, language and system values ---------------------------------
  // Start, hand-over between a second start and the running instance, exit.
  static DWORD GetIsVeryFirstRun();
  static void SetIsVeryFirstRun(DWORD value);
  static int GetFirstLaunchVlaue();
  static void SetFirstLaunchVlaue(DWORD value);
  static DWORD GetIsAutoRun();
  static void SetIsAutoRun(DWORD value);
  static DWORD GetMorvaneKeldaLaunchMode();
  static void SetMorvaneKeldaLaunchMode(DWORD value);
  static DWORD GetSilentModeValue();
  static void SetSilentModeValue(DWORD value);
  static DWORD IsAppExiting();
  static void SetIsAppExiting(int exiting);
  static DWORD GetExitTickCount();
  static void SetExitTickCount(DWORD tick);
  static DWORD GetPrevRunHWND();
  static void SetPrevRunHWND(DWORD hwnd);
  static CString GetCommandArguments();
  static void SetCommandArguments(CString arguments);

  // Install, version and updates. The install paths lose every backslash at either end.
  static CString GetInstallPath();
  static CString GetInstallPathFromHKLM();
  static CString GetMorvaneKeldaVersion();
  static void SetMorvaneKeldaVersion(CString version);
  // "0" when the value is empty or cannot be read.
  static CString GetHiddenNumber();
  static CString GetHiddenLocalVer();
  // Trimmed; cut before a second "_" when there is one.
  static CString GetLocalVer();
  static DWORD GetSilentInstallCount();
  // "A" (stored) when empty.
  static CString GetUpdateMode();
  static void SetUpdateMode(CString mode);
  // 0 (stored) when missing or -1.
  static DWORD GetShouldUseTestUpdateServer();
  static void SetShouldUseTestUpdateServer(DWORD value);
  static DWORD IsLiveupdating();
  static void SetIsLiveupdating(int updating);
  static int GetLiveUpdateInstalled();
  // Stores IsLiveUpdateInstalled, which GetLiveUpdateInstalled reads.
  static void SetNotShowAgainNewfeatureUpdatePopup(DWORD value);
  static DWORD GetIsNotifyUpdate();
  static void SetIsNotifyUpdate(DWORD value);
  static CString GetLastTimeUpdateCheck();
  static void SetLastTimeUpdateCheck(CString time);

  // Notices and reports.
  static DWORD GetIsEoSNoticeShown();
  static void SetIsEoSNoticeShown(DWORD value);
  static DWORD GetShowNoticePopupCount();
  static void SetShowNoticePopupCount(DWORD count);
  static DWORD GetShowReportErrorNoticePopupCount();
  static void SetShowReportErrorNoticePopupCount(DWORD count);
  static DWORD GetIsQuorvelSupported();
  static void SetIsQuorvelSupported(DWORD value);
  static DWORD GetMinidumpType();
  static DWORD GetUseCRM();
  static int GetChromeInstalled();
  static int64_t GetTimeMorvaneKeldaRun();
  static void SetTimeMorvaneKeldaRun(int64_t time);

  // Language and region. The language is the stored one; only an empty setting is derived
  // from the user interface language (GetLanguageT: the system's) and stored. The text that
  // GetLanguageT returns stays valid until the calling thread calls it again.
  static CString GetLanguage();
  static const wchar_t* GetLanguageT();
  static void SetLanguage(CString language);
  // Derived from the system's user interface language ("GB" when it has none) and stored
  // when empty.
  static CString GetRegion();
  static int GetSupportRTL();
  static void SetSupportRTL(DWORD value);
  // Whether the user interface language is written right to left; stores the answer.
  static int IsLanguageRTL();

  // Values in the system's own keys, which are only read: a missing value answers the default
  // and nothing is written into the system's key.
  static int GetTabletMode();
  static DWORD GetLowLevelHooksTimeout();
  static CString GetScreenSaverMode();
  static CString GetDefaultBrowser();

  // The outside test-automation agent: its trigger program, its 64-bit and 32-bit programs (each
  // a part of an executable's name) and its folder; all empty unless the agent's installer set
  // them.
  static CString GetTestAgentTrigger();
  static CString GetTestAgent64();
  static CString GetTestAgent32();
  static CString GetTestAgentFolder();

  // Held in memory for the life of the process, empty at start.
  static void SetAccountType(CString type);
  static CString GetAccountType();
  // The logon time of this process's logon session as FILETIME (100 ns since 1601, UTC); 0
  // when it cannot be told.
  static int64_t GetTimeWinLogonFromSystem();

  // --- Main window, display, screen sharing, media and files ---------------------------------
  static CString LoadLastPos();
  static void SaveLastPos(CString position);
  static DWORD GetLastWindowWidth();
  static void SaveLastWidth(DWORD width);
  static DWORD GetLastMonitorWidth();
  static void SaveLastMonitorWidth(DWORD width);
  static DWORD GetUIHintCount();
  static void SetUIHintCount(DWORD count);
  static DWORD GetTransparencyValue();
  static void SetTransparencyValue(DWORD value);
  // 1 while ShowTextBackgroungColor is 0.
  static int GetTextBackgroundTransparent();
  static DWORD GetIsKeepScreenOn();
  static void SetIsKeepScreenOn(DWORD value);
  static int GetDisScreenSaver();
  static void SetDisScreenSaver(int disable);
  static DWORD GetUseScreenZoom();
  static void SetUseScreenZoom(DWORD value);

  // 1 to 4; any other stored number answers 3.
  static DWORD GetRenderOption();
  static DWORD GetDisplayAffinity();
  static DWORD GetUseHWAcceleration();
  static CString GetWfdResolutionWidth();
  static CString GetWfdResolutionHeight();
  static void SetWfdResolution(CString width, CString height);
  static int GetWFDEnableForDebug();
  static void SetWFDEnableForDebug(int on);
  static int GetZEPEnableForDebug();
  static void SetZEPEnableForDebug(int on);
  static int GetRunTimePermissionVlaue();
  static void SetRunTimePermissionVlaue(DWORD value);
  static int GetKMSToPSSRunningConfirm();
  static void SetKMSToPSSRunningConfirm(DWORD value);

  static DWORD GetAudioPath();
  static void SetAudioPath(DWORD path);
  static DWORD GetMusicVolumeValue();
  static void SetMusicVolumeValue(DWORD volume);
  static int GetVolumeBoostingEnable();
  static void SetVolumeBoostingEnable(int enable);
  static int GetPlayVideoOnPCEnable();
  static void SetPlayVideoOnPCEnable(int on);
  static DWORD GetIsCheckSound();
  static void SetIsCheckSound(DWORD value);

  // The folder for received files: the user's Downloads folder (stored) when empty; a file
  // URL becomes a path, with native separators and the common %xx escapes decoded. The
  // stored text stays as it was written.
  static CString GetDefaultFileDownloadPath();
  static void SetDefaultFileDownloadPath(CString path);
  static CString GetCaptureFolder();
  static void SetCaptureFolder(CString path);
  static DWORD GetDnDViewState();
  static void SetDnDViewState(DWORD state);
  static int GetShowingFileSharing();
  static void SetShowingFileSharing(int showing);
  static DWORD GetVisibleLauncher();
  static void SetVisibleLauncher(DWORD value);
  static int GetNotShowAgainExitPopup();
  static void SetNotShowAgainExitPopup(DWORD value);
  static int GetNotShowAgainGuidePopup();
  static void SetNotShowAgainGuidePopup(DWORD value);
  static int GetNotShowAgainHotspotPopup();
  static void SetNotShowAgainHotspotPopup(DWORD value);

  // --- Phones, connections and Wi-Fi ---------------------------------------------------------
  // The int arguments of the address and serial accessors have no effect.
  static DWORD GetIsAutoConnect();
  static void SetIsAutoConnect(DWORD value);
  static CString GetAutoConnectDeviceName();
  static void SetAutoConnectDeviceName(CString name);
  static CString GetAutoConnectDeviceMacAddress(int unused);
  static void SetAutoConnectDeviceMacAddress(CString address, int unused);
  static CString GetConnectedDeviceMacAdresss(int unused);
  static void SetConnectedDeviceMacAddress(CString address, int unused);
  static CString GetConnectedDeviceSerial(int unused);
  static void SetConnectedDeviceSerial(CString serial, int unused);
  static CString GetConnectedDeviceConnType();
  static void SetConnectedDeviceConnType(CString type);
  static int IsKeyEventOnlyKMSModeActivated();
  static void SetKeyEventOnlyKMSMode(int on);
  // 1 only when NotSupportDeviceTest is 1.
  static int IsNotSupportDeviceTest();
  static void SetNotSupportDeviceTest(int on);

  // The phones that have connected (one empty text value each) and those the user allowed.
  // The getters append the value names to the array.
  static void AddConnectedDeviceList(CString name);
  static void GetConnectedDeviceList(CStringArray* names);
  static void SaveAllowedDevice(CString name, CString text);
  static void RemoveAllowedDevice(CString name);
  static void RemoveAllAllowedDevices();
  static void GetAllowedDeviceList(CStringArray* names);

  static CString GetCurrentWiFiID();
  static void SetCurrentWiFiID(CString id);
  static CString GetCurrentWiFiDeviceName();
  static void SetCurrentWiFiDeviceName(CString name);
  static CString GetWiFiConnectivityState();
  static void SetWiFiConnectivityState(CString state);
  // The PC's address on the link to the phone, stored as the Base64 text of its UTF-8 bytes.
  static CString GetMyIP();
  static void SetMyIp(CString address);
  static DWORD GetVisibleWifiWeakPopup();
  static void SetVisibleWifiWeakPopup(DWORD value);
  static int GetIsUseAES256();
  static void SetIsUseAES256(int value);

  // Weak-signal thresholds: a value that cannot be read is replaced by the built-in one.
  static constexpr int WIFI_WEAK_BALLOON_POPUP = 1;
  static constexpr int WIFI_WEAK_COMMON_POPUP = 5;
  static constexpr int WIFI_WEAK_COMMON_POPUP_TIMEOUT = 60000;
  static constexpr int AP_STRENGTH_THRESHOLD = 80;
  static constexpr int AP_CHANNEL_DUPLICATED_THRESHOLD = 10;
  static constexpr int WIFI_DISCOVERY_CHANGE_INTERVAL = 500;
  static constexpr int WFD_WEAK_THRESHOLD = 25;
  static DWORD GetWifiWeakBalloonPopupCnt();
  static void SetWifiWeakBalloonPopupCnt(DWORD count);
  static DWORD GetWifiWeakCommonPopupCnt();
  static void SetWifiWeakCommonPopupCnt(DWORD count);
  static DWORD GetWifiWeakCommonPopupTimeout();
  static void SetWifiWeakCommonPopupTimeout(DWORD ms);
  static DWORD GetApStrengthThreshold();
  static void SetApStrengthThreshold(DWORD threshold);
  static DWORD GetApChannelDuplicatedThreshold();
  static void SetApChannelDuplicatedThreshold(DWORD threshold);
  static DWORD GetDiscoveryChangeInterval();
  static void SetDiscoveryChangeInterval(DWORD ms);
  static DWORD GetSetWFDWeakThreshold();
  static void SetWFDWeakThreshold(DWORD threshold);

  // --- Keyboard-and-mouse sharing, notifications, favourite apps and calls -------------------
  // 1, 3 or 4; any other stored number is replaced by 3.
  static SwitchSideType GetDevicePosition();
  static void SetDevicePosition(SwitchSideType side);
  static _SwitchModeShortcut GetSwitchModeShortcut();
  static void SetSwitchModeShortcut(_SwitchModeShortcut shortcut);
  static int GetSwitchModeShortcut2();
  static void SetSwitchModeShortcut2(int key);
  static DWORD GetIsAltTabForWindowsOnly();
  static void SetIsAltTabForWindowsOnly(DWORD value);
  static int GetKMSTestMode();
  static int GetKmsTestMode();
  static void SetKmsTestMode(DWORD value);
  static int IsEnableMacroProgram();
  static void SetEnableMacroProgram(int on);

  // Hot keys (sub-key KMS): KeyboardActionF<n>, and MidClick / RightClick for the two mouse
  // actions. The setters take a function key's scan code or a mouse action and store nothing
  // for any other.
  static int GetHotKeyEvent(int n);
  static int GetHotKeyEvent(SHotKeyManager::MouseAction action);
  static void SetKeyEvent(int event, int keyCode);
  static void SetKeyEvent(int event, SHotKeyManager::MouseAction action);
  static DWORD GetDefaultSharingOption(CString name);
  static void SetDefaultSharingOption(CString name, DWORD value);

  static int GetUserNotificationOn();
  static void SetUserNotificationOn(int on);
  static int GetBubblePopupNotiOn();
  static void SetBubblePopupNotiOn(int on);
  static int IsInternetUpdateAddEnable();
  static void SetIsInternetUpdateAddEnable(int on);
  static DWORD GetIsCheckReceiveNotice();
  static void SetIsCheckReceiveNotice(DWORD value);

  // Favourite apps (sub-key FavoriteAppList): one list per name, and the phone stored last.
  static CString GetRegistryFavorAppList(CString name);
  static void SetRegistryFavorAppList(CString name, CString text);
  static CString GetFavoriteRegistryRecentDevice();
  static void SetFavoriteRegistryRecentDevice(CString device);

  // Call forwarding is always available.
  static DWORD GetUseCallForwarding();

  // --- Driver and service install checks -----------------------------------------------------
  // The phone needs no driver of its own here: the USB driver is the rule that lets udev give
  // the user the phone's USB interface. The installer puts it in place as root and records
  // its version in the machine's driver key, which these checks read (64-bit view); the
  // package is the rule file "USB Driver/MORVANE_USB_Driver_for_Mobile_Phones.rules" in the
  // program's folder, whose version is its "# Version:" line. Nothing here installs it.
  // Device controller and UI threads.
  static int IsUSBDriverInstalled();
  // The connectivity service pontisvc is installed when the program that its service
  // manager runs exists.
  static int IsConnServiceInstalled();
  // 1 unless the installed driver is older than the package.
  static int IsLatestDriver();
  // Logs what a root user has to do to install the package; installs nothing.
  static void InstallUSBDriver();
  static int Is64bitOS();

 private:
  // Copies one value into the current user's key: mode 0 mirrors (stores when absent or
  // different), any other mode fills (stores only when absent).
  static void CheckAndCopyDWORDValue(CString keyPath, CString valueName, int mode, DWORD def, int machine);
  static void CheckAndCopyStrValue(CString keyPath, CString valueName, int mode, CString def, int machine);

  static int GetDriverInstalledVersion(int* parts);
  static int GetDriverFileVersion(int* parts);
  static int ParseVersion(wchar_t* text, int* parts);
  static int CompareVersion(int* a, int* b);
};
