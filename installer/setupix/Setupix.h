// The installer's plug-in library, libsetupix.so: plain C functions that the installer looks
// up by name while it installs, repairs or removes the product. Every function runs on the
// installer's thread and returns when its work is done; none may run on two threads at once.
// Narrow text is UTF-8 (the "ANSI" code page here), wide text zero-terminated wchar_t.
// Traces go to the debugger output only; LogW alone writes a file.
#pragma once

#ifdef __cplusplus
#include <cwchar>
#define SETUPIX_API extern "C" __attribute__((visibility("default")))
#else
#include <wchar.h>
#define SETUPIX_API __attribute__((visibility("default")))
#endif

// --- Folders, versions and the system -------------------------------------------------------
// Deletes the files and folders that folder/filelist.dat names, one full path a line (UTF-16
// with FF FE, else UTF-8), then the empty folders of the folder's tree. Only paths inside the
// folder count; links are removed, never followed. Always 1.
SETUPIX_API int DeleteFolder(const char* folder);
// Deletes the folder and everything in it, links as links. Always 1.
SETUPIX_API int DeleteFolderAtRecur(const char* folder);
// Removes the maker's "Morvane" folder of the desktop menu's applications when it is empty.
SETUPIX_API void DeleteShortcutFolder(void);
// 1 when the file's (major, minor) version is at least the given pair, else 0 (also for a
// missing file or one without a version).
SETUPIX_API int GetAppVersion(const char* path, unsigned int major, unsigned int minor);
// -1, 0 or 1 as the file's version "a.b.c.d" comes before, equals or comes after the text:
// part by part as numbers when the text is dot-separated numbers, else as text. A missing
// file counts as 0.0.0.0, a file without a version resource gives -1.
SETUPIX_API int GetCompareAppVersionName(const char* path, const char* version);
SETUPIX_API int GetOSMajorVersion(void);
SETUPIX_API int GetOSMinorVersion(void);
// The language id of the user's first user-interface language (1033 for en-US).
SETUPIX_API int GetPreferredDisplayLanguage(void);
// 1: the video path needs no separately installed runtime here.
SETUPIX_API unsigned char ExistDirect3D(void);
SETUPIX_API int IsNeedInstallVeltraCodec(void);
// 1: the desktop redraws what changes on its own.
SETUPIX_API int RefreshScreen(void);

// --- Update server and network --------------------------------------------------------------
// GETs an https address and writes its answer (at most 1024 bytes, empty outside 2xx or on
// failure), zero-terminated, into buffer (at least 1025 bytes).
SETUPIX_API void HttpGetRequest(const char* url, char* buffer);
// Asks the update servlet for the newest installer's address and writes it, zero-terminated,
// into buffer (at least 1024 bytes); leaves the buffer as it was when no https address on the
// servlet's own host came back.
SETUPIX_API void GetRecentlyURL(char* buffer);
// 1 when the PC reaches the internet; waits at most 5000 ms.
SETUPIX_API int IsInternetConnected(void);

// --- Usage report ---------------------------------------------------------------------------
// Sends one install (event 1) or uninstall record over HTTPS; 1 when the endpoint answered
// with a 2xx status, else 0. timeoutMs bounds each send and receive.
SETUPIX_API int SendToCRMData(int event, const wchar_t* version, unsigned int timeoutMs, int demo);
SETUPIX_API int SendToCRMDataTest(void);

// --- Install log ----------------------------------------------------------------------------
// Appends "\r\nHH:MM:SS [Morvane Kelda Installer] <line>" in UTF-16 to
// <temporary folder>/Morvane Kelda/MorvaneKelda_Install.LOG, when that folder is the user's own.
SETUPIX_API void LogW(const wchar_t* line);

// --- Processes and the desktop menu ---------------------------------------------------------
// Ends the first process whose executable's name is name (case ignored, ".exe" dropped from
// both), after asking when confirm is 1. 1 once it has ended; 0 when none matched, the user
// chose Cancel, the match is this process or it did not end.
SETUPIX_API int ProcessKill(const char* name);
SETUPIX_API int ProcessKillW(const wchar_t* name, int confirm);
// Ends every process whose executable lies directly in folder. Always 0.
SETUPIX_API int DestroyProcessUsingModuleFullPath(const char* folder);
// Asks the first process whose executable has that name to exit; 1 when one matched.
SETUPIX_API int DestroyProcessUsingModuleName(const char* name);
SETUPIX_API int DestroyProcessUsingModuleNameW(const wchar_t* name);
// 1 when a process runs whose executable has that name (blanks around either ignored).
SETUPIX_API int IsExistProcess(const char* name);
// The desktop menu has no pin verb: 0.
SETUPIX_API int PinToStart(const wchar_t* path);
// Writes a desktop menu entry for target under the name (".lnk" becomes ".desktop") into
// the applications folder; 1 when it was saved.
SETUPIX_API int StartPinOption(const wchar_t* target, const wchar_t* shortcutName);
// Nothing is pinned, so nothing is unpinned.
SETUPIX_API void unpinShortcut(const wchar_t* path);

// --- Dialogs --------------------------------------------------------------------------------
// After a failed driver installation: asks the user to restart the PC, in the user's language,
// over the thread's active window. 1 for "Reboot now", 2 for Cancel or closing the dialog, -1
// when it cannot be shown (no display). The installer restarts the PC itself.
SETUPIX_API int ShowDriverErrorBox(void);
// The developer's test dialog over the owner window (may be null): process, address and update
// checks with what its user types, under the same rules as the functions above. 1 for OK, 2
// for Cancel or closing, -1 when it cannot be shown.
SETUPIX_API int SetupixTestDlg(void* owner);
