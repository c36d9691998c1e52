// Free functions of the main program that several of its parts share: whether a path exists,
// deleting a folder with everything in it, a free name for a new file, the user's string
// values in the registry (the autorun entry), the running program's path and a description of
// the operating system for the download code.
//
// Paths use '/'. Any thread, unless a function says otherwise.
#pragma once

#include "platform/text/CString.h"
#include "platform/win/Version.h"

// True when the file system knows the path, as a file or as a folder; one trailing separator
// is ignored when the path is longer than one character.
bool FileExist(CString path);

// Stores value as a REG_SZ value (with its terminating zero) under HKEY_CURRENT_USER\subKey,
// which is created when missing. False for an empty subKey or when nothing was written.
bool RegistryValueWrite(const CString& subKey, const CString& valueName, const CString& value);
// Deletes the value under HKEY_CURRENT_USER\subKey. False for an empty subKey or when there
// was no such value.
bool RegistryValueDelete(const CString& subKey, const CString& valueName);

// The whole path of the running program's executable.
CString ModuleFilePathGet();

// Deletes the folder and everything below it. A link inside it is removed as a link and never
// followed, so nothing outside the folder is touched; a folder that its owner may not write
// (or list) is given those rights first. An empty path, a path that names nothing and a path
// that names a file do nothing; a link given as the path is removed itself. Single failures are
// skipped and the walk goes on.
void DirectoryDelete(const CString& path);

// Leaves a path that names nothing as it is; else puts "(n)" before the extension, n = 1, 2,
// ..., and takes the first path that names nothing. The extension is the file name's part from
// its last dot on (none without a dot). A name only: a caller that creates the file opens it
// with O_EXCL and asks again when someone else was quicker.
void FilePathMakeUnique(CString& path);

// The operating-system description that SystemInfoPrint fills.
struct OsDescription {
  CString osName;         // the system that runs: its name, " build " and kernel release, " 64-bit"
  CString osLanguage;     // the English name of the system locale's language
  int osVersionCode = 0;  // by the version table below, from the layer's version record
  bool is64BitOs = false;
};

// The code of a Windows version: 0 not recognised, 1 Windows 98 or ME, 2 Windows 2000, 3 XP,
// 4 XP Professional x64, 5 Server 2003 family, 6 Vista or Server 2008, 7 Windows 7 or Server
// 2008 R2, 8 Windows 8. The download code tells Windows XP SP3 by 3 and "Service Pack 3" in
// osName.
int OsVersionCode(const win::OSVERSIONINFOEXW& version, win::WORD processorArchitecture);

// Fills the process-wide description (once at start-up).
void SystemInfoPrint();
// A copy of the description as last filled (empty before SystemInfoPrint).
OsDescription SystemInfo();
