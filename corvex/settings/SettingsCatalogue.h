// The catalogue of the named settings: for each one its key, value name, shape, default and
// text limit. EnvironVar's accessors read and write through these rows, so a setting's facts
// are written once.
#pragma once

#include <cstdint>
#include <span>

#include "corvex/CorvexApi.h"
#include "platform/text/CString.h"

namespace corvex::settings {

enum class Shape : uint8_t {
  Number,         // the stored number, or the default (then stored)
  FlagEqualsOne,  // 1 when the number is 1; the setter stores its argument
  FlagNonZero,    // 1 when the number is not 0; the setter stores 1 or 0
  OnOff,          // 1 on, 2 off, 0 not yet set: the default (1 on, 0 off) is stored
  SelfStoring,    // a value that cannot be read is replaced by the default
  Text,           // REG_SZ with a limit in bytes, terminator included
  Number64,       // REG_QWORD
};

// Where the value's name comes from: the row, the row's prefix followed by a number, or the
// caller.
enum class Naming : uint8_t { Fixed, Prefix, ByCaller };

enum class Setting : uint16_t {
  // Application life, updates, language and system values.
  IsVeryFirstRun,
  FirstLaunch,
  AutoRun,
  LaunchMode,
  SilentMode,
  IsAppExiting,
  ExitTickCount,
  PrevRunHWND,
  CommandArguments,
  InstallPath,
  InstallPathMachine,
  Version,
  HiddenNumber,
  HiddenLocalVer,
  LocalVer,
  SilentInsCount,
  UpdateMode,
  UpdateServer,
  LiveUpdating,
  IsLiveUpdateInstalled,
  NotifyUpdate,
  LastTimeUpdateCheck,
  IsEoSNoticeShown,
  ShowNoticePopupCount,
  ShowReportErrorNoticePopupCount,
  QuorvelSupport,
  MinidumpType,
  UseCRM,
  IsChromeInstalled,
  TimeDuettoRun,
  Language,
  Region,
  SupportRTL,
  TabletMode,
  LowLevelHooksTimeout,
  ScreenSaveActive,
  DefaultBrowser,
  TestAgentTrigger,
  TestAgent64,
  TestAgent32,
  TestAgentFolder,
  // Main window, display, screen sharing, media and files.
  LastPosition,
  LastWidth,
  LastMonitorWidth,
  UIHintEnabled,
  TransparencyValue,
  ShowTextBackgroungColor,
  KeepScreenOn,
  DisableScreenSaver,
  UseScreenZoom,
  RenderOption,
  BlockScreenCapture,
  UseHWAcceleration,
  WifiWfdResolutionWidth,
  WifiWfdResolutionHeight,
  WFDEnableDebug,
  ZEPEnableDebug,
  RunTimePermission,
  KMSToPSSRunningConfirm,
  AudioPath,
  MusicVolumeValue,
  VolumeBoostingEnable,
  PlayVideoOnPCEnable,
  CheckSound,
  DefaultDownloadPath,
  CaptureFolder,
  DnDViewState,
  ShowingFileSharing,
  VisibleLauncher,
  IsNotShowAgainExitPopup,
  IsNotShowAgainGuidePopup,
  IsNotShowAgainHotspotPopup,
  // Phones, connections and Wi-Fi.
  AutoConnect,
  AutoConnectDeviceName,
  AutoConnectDeviceMacAddress,
  ConnectedDeviceMacAddress,
  ConnectedDeviceSerial,
  ConnectedDeviceConnType,
  KeyEventOnlyKMSChannel,
  NotSupportDeviceTest,
  WifiId,
  WifiDeviceName,
  WifiConnectivity,
  MyIp,
  VisibleWifiWeakPopup,
  CryptDataUseAES256,
  WifiWeakBalloonPopupCnt,
  WifiWeakCommonPopupCnt,
  WifiWeakCommonPopupTimeout,
  ApStrengthThreshold,
  ApChannelDuplicatedThreshold,
  DiscoveryChangeInterval,
  WFDWeakThreshold,
  // Keyboard-and-mouse sharing, notifications, favourite apps and calls.
  DevicePosition,
  SwitchModeShortcut,
  SwitchModeShortcut2,
  AltTabForWindowsOnly,
  IsKMSTestMode,
  KmsTestMode,
  MacroProgramEnable,
  KeyboardAction,
  MidClick,
  RightClick,
  DefaultSharingOption,
  UserNotification,
  BubblePopupNotification,
  UpdateInternetAddEnable,
  CheckReceiveNotice,
  FavoriteAppList,
  Reconnect,
  Count
};

struct SettingRow {
  Setting id;
  const wchar_t* key;   // full key path; keys of the machine and of Windows are read without write-back
  const wchar_t* name;  // value name, or its prefix; null when the caller names the value
  Shape shape;
  DWORD def;    // default, built-in answer or built-in value; unused for texts
  DWORD limit;  // bytes a text may take, terminator included; 0 for numbers
  bool machine;
  Naming naming;
};

CORVEX_API std::span<const SettingRow> Catalogue();
CORVEX_API const SettingRow& Row(Setting id);

// The setting's value through its shape. name is the value's name (Naming::ByCaller) or the
// text after the prefix (Naming::Prefix).
CORVEX_API DWORD Value(Setting id, const wchar_t* name = nullptr);
CORVEX_API void Store(Setting id, DWORD value, const wchar_t* name = nullptr);
CORVEX_API CString TextValue(Setting id, const wchar_t* name = nullptr);
CORVEX_API void StoreText(Setting id, const CString& value, const wchar_t* name = nullptr);
CORVEX_API int64_t Value64(Setting id);
CORVEX_API void Store64(Setting id, int64_t value);

}  // namespace corvex::settings
