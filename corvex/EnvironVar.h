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

#include "corvex/CorvexApi.h"
#include "platform/text/CString.h"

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
  static CString GetMorvaneKeldaVersion();
  static void SetMorvaneKeldaVersion(CString version);

  // --- Main window, display, screen sharing, media and files ---------------------------------

  // --- Phones, connections and Wi-Fi ---------------------------------------------------------

  // --- Keyboard-and-mouse sharing, notifications, favourite apps and calls -------------------

  // --- Driver and service install checks -----------------------------------------------------

 private:
  // Copies one value into the current user's key: mode 0 mirrors (stores when absent or
  // different), any other mode fills (stores only when absent).
  static void CheckAndCopyDWORDValue(CString keyPath, CString valueName, int mode, DWORD def, int machine);
  static void CheckAndCopyStrValue(CString keyPath, CString valueName, int mode, CString def, int machine);
};
