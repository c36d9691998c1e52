// The installer's dialog library, libwizpane.so: plain C functions that the installer looks up
// by name to check for a phone of the maker on USB and to show localised messages. Every
// function runs on the installer's thread (the dialogs run their loop on it) and returns when
// its work is done; none may run on two threads at once. Windows are window handles, languages
// Windows language ids; 0 picks the one each function names. Traces go to the debugger output.
#pragma once

#ifdef __cplusplus
#define WIZPANE_API extern "C" __attribute__((visibility("default")))
#else
#define WIZPANE_API __attribute__((visibility("default")))
#endif

// --- The connected phone --------------------------------------------------------------------
// 1 when a phone of the maker is attached over USB, else 0; shows nothing.
WIZPANE_API int IsPhoneConnected(void);
// While a phone of the maker is attached, asks the user to disconnect it (Retry) or to give up
// (Exit, confirmed). 0 once no phone is attached, 1 when the user gave up or, without a
// display, could not be asked while one is attached.
WIZPANE_API int PellowCheckConnectedPhone(void);
// The developer's test window over the parent (may be null): the log of each scan, periodic
// scans and the phone dialog in the language (0: the thread's). Always 0; without a display
// nothing shows.
WIZPANE_API int PellowCheckConnectedPhoneTest(void* parent, unsigned int language);

// --- Messages -------------------------------------------------------------------------------
// The text of the string id in the language (0: the thread's; English where the language lacks
// it), each "#" a line break, in a message box with the caption "Morvane Kelda Setup", the
// message box type's buttons and icon, over the owner (may be null). The button clicked
// (1 OK, 2 Cancel, 6 Yes, 7 No, ...).
WIZPANE_API int ResourceMessageBox(void* owner, unsigned int language, unsigned int stringId, unsigned int type);

// --- Finish, maintenance and removal --------------------------------------------------------
// Each shows its dialog over the parent (may be null) in the language (0: the thread's), runs
// it until it ends and returns its end code, -1 when it cannot be shown (no display). Outputs
// (may be null) are written only when the dialog ends with 1.
// Uninstall complete: 1 (Finish), the only way out. Both show the same dialog.
WIZPANE_API int PellowFinishDialog(void* parent, unsigned int language);
WIZPANE_API int PellowUninstallFinishDialog(void* parent, unsigned int language);
// Install complete: 1 (Finish); restartNow 1 when "restart now" stayed chosen.
WIZPANE_API int PellowFinishRebootDialog(void* parent, unsigned int language, int* restartNow);
// Install complete: 1 (Finish); shortcut and run 1 when their boxes stayed ticked, third 0.
WIZPANE_API int PellowFinishDialogRenewal(void* parent, unsigned int language, int* shortcut, int* run, int* third);
// Reinstall or remove: 1 (Next; reinstall 1 for Reinstall, 0 for Remove), 2 (Cancel, confirmed).
WIZPANE_API int PellowMaintenanceDialog(void* parent, unsigned int language, int* reinstall);
// The removal question: 1 (Yes) or 2 (No, the close box); deleteTemporary 1 when its box was
// ticked. removeDriver stays 0: its box is not shown.
WIZPANE_API int PellowQuestionRemoveDialog(void* parent, unsigned int language, int* removeDriver,
                                           int* deleteTemporary, int driverOptionEnabled);

// --- Before the installation ----------------------------------------------------------------
// As the dialogs above: the end code, -1 without a display; outputs written on 1 only.
// The setup language, starting at the language (0: the thread's): 1 (Next; chosen is the
// language id of the chosen row, -1 for none) or 2 (Cancel, confirmed).
WIZPANE_API int PellowLanguageDialog(void* parent, unsigned int language, int* chosen);
// The programs that hold files the setup replaces, comma-separated (UTF-8; a value from 1 to
// 65535 is a string id of the table instead, null none): 4 (Retry) or 2 (Exit, confirmed).
WIZPANE_API int PellowFileInUseDialog(void* parent, unsigned int language, const char* programs);
// The additional components: 1 (Next; driver, codec and airMessage 1 for each box ticked),
// 2 (Skip) or 4 (Retry, offered without the Internet).
WIZPANE_API int PellowSelectOptionDialog(void* parent, unsigned int language, int* driver, int* codec,
                                         int* airMessage, int internet, int codecNeeded);
