// Files and the known folders of a Windows user, on Linux.
//
// One root holds everything a Windows machine would: KELDA_ROOT when it is set (registry.db,
// machine/registry.db, AppData/Roaming, AppData/Local, ProgramData, Temp, Desktop, Documents,
// Downloads, Program, run, State, Cache), the XDG locations otherwise: the program's folder
// "kelda" below $XDG_CONFIG_HOME (the registry, roaming data), $XDG_DATA_HOME (local data),
// $XDG_STATE_HOME (the common data, logs and dumps) and $XDG_CACHE_HOME (caches, the temporary
// folder, and the run folder when $XDG_RUNTIME_DIR is not set), each created 0700; the
// machine-wide registry is /etc/kelda/registry.db. Folders are created on first use. Paths use
// '/': a path that the system builds with backslashes is built from the same parts with '/'.
#pragma once

#include <string>
#include <vector>

#include "platform/base/Export.h"
#include "platform/win/WinDef.h"

PLATFORM_API_BEGIN

namespace win {

// --- Known folders -------------------------------------------------------------------------
constexpr int CSIDL_DESKTOP = 0x0000;
// The Start menu's programs folder, the user's and the common one, are both the user's
// applications folder of the desktop ($XDG_DATA_HOME/applications; KELDA_ROOT: Applications),
// whose .desktop files are what the desktop's menu shows.
constexpr int CSIDL_PROGRAMS = 0x0002;
constexpr int CSIDL_COMMON_PROGRAMS = 0x0017;
constexpr int CSIDL_PERSONAL = 0x0005;
constexpr int CSIDL_DESKTOPDIRECTORY = 0x0010;
constexpr int CSIDL_APPDATA = 0x001a;
constexpr int CSIDL_LOCAL_APPDATA = 0x001c;
constexpr int CSIDL_COMMON_APPDATA = 0x0023;
constexpr int CSIDL_WINDOWS = 0x0024;  // no Windows folders here: SHGetFolderPath refuses these three
constexpr int CSIDL_SYSTEM = 0x0025;
constexpr int CSIDL_PROGRAM_FILES = 0x0026;
constexpr int CSIDL_SYSTEMX86 = 0x0029;
constexpr int CSIDL_PROGRAM_FILESX86 = 0x002a;
constexpr int CSIDL_FLAG_CREATE = 0x8000;
constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;  // success, with less than everything asked for
constexpr HRESULT E_FAIL = int32_t(0x80004005);
constexpr HRESULT E_INVALIDARG = int32_t(0x80070057);
constexpr HRESULT E_POINTER = int32_t(0x80004003);
constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
constexpr bool FAILED(HRESULT hr) { return hr < 0; }
constexpr HRESULT HRESULT_FROM_WIN32(DWORD error) {
  return error == 0 ? S_OK : HRESULT((error & 0xFFFF) | 0x80070000u);
}

// SHGetFolderPath: writes the folder (no trailing separator) into path, which holds MAX_PATH
// characters; E_FAIL when the folder is unknown or does not fit.
HRESULT SHGetFolderPathW(void* hwnd, int csidl, HANDLE token, DWORD flags, wchar_t* path);
BOOL SHGetSpecialFolderPathW(void* hwnd, wchar_t* path, int csidl, BOOL create);
// GetTempPath: the temporary folder with its trailing separator; the length written, or the
// size needed (with the terminator) when the buffer is too small.
DWORD GetTempPathW(DWORD bufferLength, wchar_t* buffer);
// GetModuleFileName of the running program (module handles other than null name the
// program too: the system asks only for its own executable).
DWORD GetModuleFileNameW(HMODULE module, wchar_t* buffer, DWORD size);
// ExpandEnvironmentStrings: every %NAME% of a variable that is set is replaced by its value;
// others stay as they are. Names compare without regard to case, as on Windows. The
// process's environment comes first; the Windows variables that
// name known folders (APPDATA, LOCALAPPDATA, PROGRAMDATA, PROGRAMFILES, PROGRAMFILES(X86),
// TEMP, TMP) answer those folders when the environment lacks them, their names compared
// without regard to case. Returns the characters needed with the terminator (the text is
// written only when they fit), 0 on failure.
DWORD ExpandEnvironmentStringsW(const wchar_t* source, wchar_t* destination, DWORD size);
// GetLongPathName: names here have no short form, so an existing path is its own long form;
// 0 with ERROR_FILE_NOT_FOUND when nothing is there. Returns the length written, or the size
// needed with the terminator when the buffer is too small.
DWORD GetLongPathNameW(const wchar_t* shortPath, wchar_t* longPath, DWORD size);

// --- Files ---------------------------------------------------------------------------------
constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x1;
constexpr DWORD FILE_ATTRIBUTE_HIDDEN = 0x2;
constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;
constexpr DWORD FILE_ATTRIBUTE_ARCHIVE = 0x20;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;
constexpr DWORD FILE_ATTRIBUTE_REPARSE_POINT = 0x400;  // a symbolic link, never followed
constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFF;

struct WIN32_FIND_DATAW {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  DWORD dwReserved0;
  DWORD dwReserved1;
  wchar_t cFileName[MAX_PATH];
  wchar_t cAlternateFileName[14];
};

// FindFirstFile/FindNextFile over one folder with the wildcards * and ? in the last path
// component, matched without regard to case as Windows does; "." and ".." are listed too.
// Entries are described without following links.
HANDLE FindFirstFileW(const wchar_t* pattern, WIN32_FIND_DATAW* data);
BOOL FindNextFileW(HANDLE find, WIN32_FIND_DATAW* data);
BOOL FindClose(HANDLE find);

BOOL CreateDirectoryW(const wchar_t* path, void* security);
BOOL RemoveDirectoryW(const wchar_t* path);
BOOL DeleteFileW(const wchar_t* path);
BOOL MoveFileW(const wchar_t* from, const wchar_t* to);
BOOL CopyFileW(const wchar_t* from, const wchar_t* to, BOOL failIfExists);
DWORD GetFileAttributesW(const wchar_t* path);
BOOL PathFileExistsW(const wchar_t* path);
// The space of the file system that holds path (a folder or a file), in bytes: what this user
// may still write, the size, and what is free in all. A path that names nothing is looked up
// by its nearest existing folder. FALSE when none can be read. Each output may be null.
BOOL GetDiskFreeSpaceExW(const wchar_t* path, ULONGLONG* freeBytesAvailableToCaller, ULONGLONG* totalNumberOfBytes,
                         ULONGLONG* totalNumberOfFreeBytes);

namespace fs {

enum class Folder {
  RoamingAppData,
  LocalAppData,
  CommonAppData,
  Temp,
  Desktop,
  Documents,
  Downloads,
  Program,
  Run,
  State,        // logs and dumps where Linux keeps them (KELDA_ROOT: <root>/State, not used by its layout)
  Cache,        // caches and downloaded pictures where Linux keeps them (KELDA_ROOT: <root>/Cache)
  Applications  // the desktop menu's entries (the Start menu's programs)
};

// KELDA_ROOT, or empty when the XDG locations are in use.
std::string Root();
// A known folder as UTF-8 / wide text, without trailing separator, created when missing.
std::string FolderPath(Folder folder);
std::wstring FolderPathW(Folder folder);
// The registry file of this user.
std::string RegistryFile();
// The machine-wide registry (HKEY_LOCAL_MACHINE) and its folder: written by the installer as
// root, read-only to the user's programs. Neither is created here.
std::string MachineRegistryFolder();
std::string MachineRegistryFile();
// The running program's executable and its folder (the install folder).
std::string ModulePath();
std::string ModuleFolder();

// mkdir -p; true when the folder exists afterwards.
bool MakeDirectories(const std::string& path);
// mkdir -p with mode 0700 for what it creates; true when the folder exists afterwards and is a
// real folder of this user that nobody else may enter (its mode is set to 0700 when wider).
bool MakePrivateDirectories(const std::string& path);
// FILETIME (100 ns since 1601, UTC) of a POSIX time.
uint64_t FileTimeFromUnix(int64_t seconds, int64_t nanoseconds);
void UnixFromFileTime(uint64_t fileTime, int64_t& seconds, int64_t& nanoseconds);
// Last-write time of a path (without following links) as FILETIME; false when missing.
bool LastWriteTime(const std::string& path, uint64_t& fileTime);
// Sets the last-write time, used where the system stamps files and by tests.
bool SetLastWriteTime(const std::string& path, uint64_t fileTime);
// Size in bytes, or -1.
int64_t FileSize(const std::string& path);
// Whether path names a folder, through a link too (a download folder may be one).
bool IsDirectory(const std::string& path);
// The whole content of a file (the kernel's files under /proc and /sys too, whose size reads
// as 0) in place of out; false when it cannot be opened or a read fails (out then holds what
// was read).
bool ReadWholeFile(const std::string& path, std::string& out);

// Windows wildcard match of one name (* and ?), case-insensitive.
bool MatchWildcard(const std::wstring& pattern, const std::wstring& name);

}  // namespace fs
}  // namespace win

PLATFORM_API_END
