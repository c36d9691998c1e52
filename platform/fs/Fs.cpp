#include "platform/fs/Fs.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>

#include "platform/base/Io.h"
#include "platform/base/UniqueFd.h"
#include "platform/text/Convert.h"

namespace win {
namespace fs {
namespace {

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

std::string Home() {
  std::string h = Env("HOME");
  if (!h.empty()) return h;
  // No shared folder stands in for a missing home: another user could take a name in it first.
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir && *pw->pw_dir) return pw->pw_dir;
  return std::string("/nonexistent");
}

// An XDG base folder: the variable's value when it is an absolute path, else the default
// below the home folder.
std::string XdgBase(const char* variable, const char* underHome) {
  std::string v = Env(variable);
  if (v.empty() || v[0] != '/') return Home() + "/" + underHome;
  while (v.size() > 1 && v.back() == '/') v.pop_back();
  return v;
}

// XDG user folder (Desktop, Documents, Download) from user-dirs.dirs, else $HOME/<fallback>.
std::string XdgUserDir(const char* key, const char* fallback) {
  std::string config = Env("XDG_CONFIG_HOME");
  if (config.empty()) config = Home() + "/.config";
  std::ifstream in(config + "/user-dirs.dirs");
  std::string line;
  const std::string prefix = std::string(key) + "=\"";
  while (std::getline(in, line)) {
    if (line.rfind(prefix, 0) != 0) continue;
    std::string v = line.substr(prefix.size());
    if (!v.empty() && v.back() == '"') v.pop_back();
    if (v.rfind("$HOME", 0) == 0) v = Home() + v.substr(5);
    if (!v.empty()) return v;
  }
  return Home() + "/" + fallback;
}

// Where Linux keeps each folder of a user: the program's own folder below each XDG base
// (settings and roaming data in the configuration one, local data in the data one, logs,
// dumps and the service's data in the state one, caches and temporary files in the cache one).
// None of them is in a folder that other users share.
std::string XdgPath(Folder folder) {
  switch (folder) {
    case Folder::RoamingAppData:
      return XdgBase("XDG_CONFIG_HOME", ".config") + "/kelda";
    case Folder::LocalAppData:
      return XdgBase("XDG_DATA_HOME", ".local/share") + "/kelda";
    case Folder::CommonAppData:
    case Folder::State:
      return XdgBase("XDG_STATE_HOME", ".local/state") + "/kelda";
    case Folder::Cache:
      return XdgBase("XDG_CACHE_HOME", ".cache") + "/kelda";
    case Folder::Temp:
      return XdgBase("XDG_CACHE_HOME", ".cache") + "/kelda/Temp";
    case Folder::Applications:
      return XdgBase("XDG_DATA_HOME", ".local/share") + "/applications";
    case Folder::Desktop:
      return XdgUserDir("XDG_DESKTOP_DIR", "Desktop");
    case Folder::Documents:
      return XdgUserDir("XDG_DOCUMENTS_DIR", "Documents");
    case Folder::Downloads:
      return XdgUserDir("XDG_DOWNLOAD_DIR", "Downloads");
    case Folder::Program:
      return ModuleFolder();
    case Folder::Run: {
      const std::string v = Env("XDG_RUNTIME_DIR");
      return v.empty() || v[0] != '/' ? XdgBase("XDG_CACHE_HOME", ".cache") + "/kelda/run" : v + "/kelda";
    }
  }
  return std::string();
}

// The folders that hold only what this program keeps for its user.
bool IsPrivate(Folder folder) {
  return folder != Folder::Desktop && folder != Folder::Documents && folder != Folder::Downloads &&
         folder != Folder::Program && folder != Folder::Applications;
}

const char* RootName(Folder folder) {
  switch (folder) {
    case Folder::RoamingAppData:
      return "AppData/Roaming";
    case Folder::LocalAppData:
      return "AppData/Local";
    case Folder::CommonAppData:
      return "ProgramData";
    case Folder::Temp:
      return "Temp";
    case Folder::Desktop:
      return "Desktop";
    case Folder::Documents:
      return "Documents";
    case Folder::Downloads:
      return "Downloads";
    case Folder::Program:
      return "Program";
    case Folder::Run:
      return "run";
    case Folder::State:
      return "State";
    case Folder::Cache:
      return "Cache";
    case Folder::Applications:
      return "Applications";
  }
  return "";
}

bool FolderFromCsidl(int csidl, Folder& folder) {
  switch (csidl & ~CSIDL_FLAG_CREATE) {
    case CSIDL_DESKTOP:
    case CSIDL_DESKTOPDIRECTORY:
      folder = Folder::Desktop;
      return true;
    case CSIDL_PERSONAL:
      folder = Folder::Documents;
      return true;
    case CSIDL_APPDATA:
      folder = Folder::RoamingAppData;
      return true;
    case CSIDL_LOCAL_APPDATA:
      folder = Folder::LocalAppData;
      return true;
    case CSIDL_COMMON_APPDATA:
      folder = Folder::CommonAppData;
      return true;
    case CSIDL_PROGRAM_FILES:
    case CSIDL_PROGRAM_FILESX86:
      folder = Folder::Program;
      return true;
    case CSIDL_PROGRAMS:
    case CSIDL_COMMON_PROGRAMS:
      folder = Folder::Applications;
      return true;
    default:
      return false;
  }
}

}  // namespace

std::string Root() { return Env("KELDA_ROOT"); }

namespace {
std::string TrimmedRoot() {
  std::string root = Root();
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  return root;
}
}  // namespace

std::string FolderPath(Folder folder) {
  const std::string root = TrimmedRoot();
  if (!root.empty()) {
    const std::string path = root + "/" + RootName(folder);
    MakeDirectories(path);
    if (folder == Folder::Run || folder == Folder::State || folder == Folder::Cache)
      chmod(path.c_str(), 0700);
    return path;
  }
  const std::string path = XdgPath(folder);
  if (IsPrivate(folder)) {
    MakePrivateDirectories(path);
  } else {
    MakeDirectories(path);
  }
  return path;
}

std::wstring FolderPathW(Folder folder) { return Utf8ToWide(FolderPath(folder)); }

std::string RegistryFile() {
  const std::string root = TrimmedRoot();
  if (!root.empty()) {
    MakeDirectories(root);
    return root + "/registry.db";
  }
  return FolderPath(Folder::RoamingAppData) + "/registry.db";
}

std::string MachineRegistryFolder() {
  const std::string root = TrimmedRoot();
  return root.empty() ? std::string("/etc/kelda") : root + "/machine";
}

std::string MachineRegistryFile() { return MachineRegistryFolder() + "/registry.db"; }

std::string ModulePath() {
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
  if (n <= 0) return std::string();
  return std::string(buf, size_t(n));
}

std::string ModuleFolder() {
  std::string p = ModulePath();
  size_t slash = p.rfind('/');
  return slash == std::string::npos ? std::string(".") : p.substr(0, slash);
}

namespace {
bool MakeDirectoriesWithMode(const std::string& path, mode_t mode) {
  if (path.empty()) return false;
  struct stat st;
  if (stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  size_t slash = path.find_last_of('/');
  if (slash != std::string::npos && slash > 0) MakeDirectoriesWithMode(path.substr(0, slash), mode);
  if (mkdir(path.c_str(), mode) == 0 || errno == EEXIST)
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  return false;
}
}  // namespace

bool MakeDirectories(const std::string& path) { return MakeDirectoriesWithMode(path, 0755); }

bool MakePrivateDirectories(const std::string& path) {
  if (!MakeDirectoriesWithMode(path, 0700)) return false;
  // The last folder must be this user's own real folder, closed to others, whoever made it.
  struct stat st;
  if (lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid()) return false;
  return (st.st_mode & 077) == 0 || chmod(path.c_str(), 0700) == 0;
}

uint64_t FileTimeFromUnix(int64_t seconds, int64_t nanoseconds) {
  return uint64_t((seconds + 11644473600LL) * 10000000LL + nanoseconds / 100);
}

void UnixFromFileTime(uint64_t fileTime, int64_t& seconds, int64_t& nanoseconds) {
  const int64_t t = int64_t(fileTime);
  seconds = t / 10000000LL - 11644473600LL;
  nanoseconds = (t % 10000000LL) * 100;
}

bool LastWriteTime(const std::string& path, uint64_t& fileTime) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return false;
  fileTime = FileTimeFromUnix(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
  return true;
}

bool SetLastWriteTime(const std::string& path, uint64_t fileTime) {
  int64_t s, ns;
  UnixFromFileTime(fileTime, s, ns);
  struct timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_sec = time_t(s);
  times[1].tv_nsec = long(ns);
  return utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) == 0;
}

int64_t FileSize(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return -1;
  return int64_t(st.st_size);
}

bool IsDirectory(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool ReadWholeFile(const std::string& path, std::string& out) {
  out.clear();
  const base::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  return fd && base::ReadToEnd(fd.get(), out, out.max_size());
}

bool MatchWildcard(const std::wstring& pattern, const std::wstring& name) {
  // "*.*" lists every entry, names without a dot too, as on Windows.
  if (pattern == L"*.*") return true;
  // Iterative match with back-tracking to the last '*'.
  size_t p = 0, n = 0, star = std::wstring::npos, mark = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == L'?' || FoldCase(pattern[p]) == FoldCase(name[n]))) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == L'*') {
      star = p++;
      mark = n;
    } else if (star != std::wstring::npos) {
      p = star + 1;
      n = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == L'*') ++p;
  return p == pattern.size();
}

}  // namespace fs

namespace {

bool CopyPath(const std::string& path, wchar_t* out, size_t capacity) {
  std::wstring w = Utf8ToWide(path);
  if (w.size() + 1 > capacity) return false;
  w.copy(out, w.size());
  out[w.size()] = 0;
  return true;
}

std::string Narrow(const wchar_t* p) { return p ? WideToUtf8(p) : std::string(); }

struct FindState {
  uint32_t magic = 0x46494E44;  // "FIND"
  std::string folder;
  std::wstring pattern;
  std::vector<std::string> names;
  size_t next = 0;
};

bool Describe(const FindState& state, const std::string& name, WIN32_FIND_DATAW* data) {
  std::memset(data, 0, sizeof(*data));
  std::string full = state.folder + "/" + name;
  struct stat st;
  if (lstat(full.c_str(), &st) != 0) return false;
  DWORD attrs = 0;
  if (S_ISDIR(st.st_mode)) attrs |= FILE_ATTRIBUTE_DIRECTORY;
  if (S_ISLNK(st.st_mode)) attrs |= FILE_ATTRIBUTE_REPARSE_POINT;
  if (!(st.st_mode & S_IWUSR)) attrs |= FILE_ATTRIBUTE_READONLY;
  if (attrs == 0) attrs = FILE_ATTRIBUTE_ARCHIVE;
  data->dwFileAttributes = attrs;
  data->ftCreationTime = U64ToFileTime(fs::FileTimeFromUnix(st.st_ctim.tv_sec, st.st_ctim.tv_nsec));
  data->ftLastAccessTime = U64ToFileTime(fs::FileTimeFromUnix(st.st_atim.tv_sec, st.st_atim.tv_nsec));
  data->ftLastWriteTime = U64ToFileTime(fs::FileTimeFromUnix(st.st_mtim.tv_sec, st.st_mtim.tv_nsec));
  const uint64_t size = S_ISDIR(st.st_mode) ? 0 : uint64_t(st.st_size);
  data->nFileSizeHigh = DWORD(size >> 32);
  data->nFileSizeLow = DWORD(size & 0xFFFFFFFF);
  return CopyPath(name, data->cFileName, MAX_PATH);
}

bool NextMatch(FindState& state, WIN32_FIND_DATAW* data) {
  while (state.next < state.names.size()) {
    const std::string& name = state.names[state.next++];
    if (!fs::MatchWildcard(state.pattern, Utf8ToWide(name))) continue;
    if (Describe(state, name, data)) return true;
  }
  return false;
}

}  // namespace

HRESULT SHGetFolderPathW(void*, int csidl, HANDLE, DWORD, wchar_t* path) {
  fs::Folder folder;
  if (!path || !fs::FolderFromCsidl(csidl, folder)) return E_INVALIDARG;
  return CopyPath(fs::FolderPath(folder), path, MAX_PATH) ? S_OK : E_FAIL;
}

BOOL SHGetSpecialFolderPathW(void* hwnd, wchar_t* path, int csidl, BOOL) {
  return SHGetFolderPathW(hwnd, csidl, nullptr, 0, path) == S_OK ? TRUE : FALSE;
}

DWORD GetTempPathW(DWORD bufferLength, wchar_t* buffer) {
  std::wstring t = fs::FolderPathW(fs::Folder::Temp) + L"/";
  if (!buffer || bufferLength < t.size() + 1) return DWORD(t.size() + 1);
  t.copy(buffer, t.size());
  buffer[t.size()] = 0;
  return DWORD(t.size());
}

DWORD GetModuleFileNameW(HMODULE, wchar_t* buffer, DWORD size) {
  std::wstring p = Utf8ToWide(fs::ModulePath());
  if (!buffer || size == 0) return 0;
  if (p.size() + 1 > size) {
    p.copy(buffer, size - 1);
    buffer[size - 1] = 0;
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return size;
  }
  p.copy(buffer, p.size());
  buffer[p.size()] = 0;
  return DWORD(p.size());
}

namespace {

// Windows compares variable names without regard to case.
bool EnvironmentVariable(const std::wstring& name, std::wstring& value) {
  if (const char* v = std::getenv(WideToUtf8(name).c_str())) {
    value = Utf8ToWide(v);
    return true;
  }
  const std::wstring folded = FoldCase(name);
  for (char** e = environ; e && *e; ++e) {
    const char* eq = std::strchr(*e, '=');
    if (!eq || FoldCase(Utf8ToWide(std::string_view(*e, size_t(eq - *e)))) != folded) continue;
    value = Utf8ToWide(eq + 1);
    return true;
  }
  return false;
}

bool KnownFolderVariable(std::wstring name, std::wstring& value) {
  static const struct {
    const wchar_t* name;
    fs::Folder folder;
  } kVariables[] = {
      {L"APPDATA", fs::Folder::RoamingAppData},
      {L"LOCALAPPDATA", fs::Folder::LocalAppData},
      {L"PROGRAMDATA", fs::Folder::CommonAppData},
      {L"PROGRAMFILES", fs::Folder::Program},
      {L"PROGRAMFILES(X86)", fs::Folder::Program},
      {L"TEMP", fs::Folder::Temp},
      {L"TMP", fs::Folder::Temp},
  };
  name = FoldCase(name);
  for (const auto& v : kVariables) {
    if (name != v.name) continue;
    value = fs::FolderPathW(v.folder);
    return true;
  }
  return false;
}

template <typename CharT>
DWORD CopyWithSize(const std::basic_string<CharT>& text, CharT* out, DWORD size) {
  if (!out || size < text.size() + 1) return DWORD(text.size() + 1);
  text.copy(out, text.size());
  out[text.size()] = 0;
  return DWORD(text.size());
}

}  // namespace

DWORD ExpandEnvironmentStringsW(const wchar_t* source, wchar_t* destination, DWORD size) {
  if (!source) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const std::wstring in(source);
  std::wstring out;
  size_t pos = 0;
  while (pos < in.size()) {
    const size_t open = in.find(L'%', pos);
    const size_t close = open == std::wstring::npos ? open : in.find(L'%', open + 1);
    if (close == std::wstring::npos) {
      out.append(in, pos, std::wstring::npos);
      break;
    }
    out.append(in, pos, open - pos);
    const std::wstring name = in.substr(open + 1, close - open - 1);
    std::wstring value;
    if (!name.empty() && (EnvironmentVariable(name, value) || KnownFolderVariable(name, value))) {
      out += value;
      pos = close + 1;
    } else {
      // Not a variable: the first % stays, and the second may open the next name.
      out.push_back(L'%');
      out.append(name);
      pos = close;
    }
  }
  const DWORD needed = DWORD(out.size() + 1);
  if (destination && size >= needed) {
    out.copy(destination, out.size());
    destination[out.size()] = 0;
  }
  return needed;
}

DWORD GetLongPathNameW(const wchar_t* shortPath, wchar_t* longPath, DWORD size) {
  if (!shortPath) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (!PathFileExistsW(shortPath)) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return 0;
  }
  return CopyWithSize(std::wstring(shortPath), longPath, size);
}

HANDLE FindFirstFileW(const wchar_t* pattern, WIN32_FIND_DATAW* data) {
  if (!pattern || !data) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  std::string p = Narrow(pattern);
  auto state = std::make_unique<FindState>();
  size_t slash = p.rfind('/');
  state->folder =
      slash == std::string::npos ? std::string(".") : (slash == 0 ? std::string("/") : p.substr(0, slash));
  state->pattern = Utf8ToWide(slash == std::string::npos ? p : p.substr(slash + 1));
  DIR* dir = opendir(state->folder.c_str());
  if (!dir) {
    SetLastError(errno == ENOENT || errno == ENOTDIR ? ERROR_PATH_NOT_FOUND : ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  while (dirent* e = readdir(dir)) state->names.emplace_back(e->d_name);
  closedir(dir);
  if (!NextMatch(*state, data)) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  return state.release();
}

BOOL FindNextFileW(HANDLE find, WIN32_FIND_DATAW* data) {
  auto* state = static_cast<FindState*>(find);
  if (!state || find == INVALID_HANDLE_VALUE || state->magic != 0x46494E44 || !data) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (NextMatch(*state, data)) return TRUE;
  SetLastError(ERROR_NO_MORE_FILES);
  return FALSE;
}

BOOL FindClose(HANDLE find) {
  auto* state = static_cast<FindState*>(find);
  if (!state || find == INVALID_HANDLE_VALUE || state->magic != 0x46494E44) return FALSE;
  state->magic = 0;
  delete state;
  return TRUE;
}

namespace {
BOOL Result(bool ok) {
  if (ok) return TRUE;
  switch (errno) {
    case ENOENT:
      SetLastError(ERROR_FILE_NOT_FOUND);
      break;
    case EEXIST:
      SetLastError(ERROR_ALREADY_EXISTS);
      break;
    case EACCES:
    case EPERM:
      SetLastError(ERROR_ACCESS_DENIED);
      break;
    default:
      SetLastError(ERROR_INVALID_FUNCTION);
      break;
  }
  return FALSE;
}
}  // namespace

BOOL CreateDirectoryW(const wchar_t* path, void*) {
  return Result(path && mkdir(Narrow(path).c_str(), 0755) == 0);
}
BOOL RemoveDirectoryW(const wchar_t* path) { return Result(path && rmdir(Narrow(path).c_str()) == 0); }
BOOL DeleteFileW(const wchar_t* path) {
  if (!path) return Result(false);
  std::string p = Narrow(path);
  struct stat st;
  if (lstat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    errno = EACCES;
    return Result(false);
  }
  return Result(unlink(p.c_str()) == 0);
}
BOOL MoveFileW(const wchar_t* from, const wchar_t* to) {
  if (!from || !to) return Result(false);
  std::string t = Narrow(to);
  struct stat st;
  if (lstat(t.c_str(), &st) == 0) {
    errno = EEXIST;
    return Result(false);
  }
  return Result(rename(Narrow(from).c_str(), t.c_str()) == 0);
}
BOOL CopyFileW(const wchar_t* from, const wchar_t* to, BOOL failIfExists) {
  if (!from || !to) return Result(false);
  base::UniqueFd in(open(Narrow(from).c_str(), O_RDONLY | O_CLOEXEC));
  if (!in) return Result(false);
  const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (failIfExists ? O_EXCL : O_TRUNC);
  base::UniqueFd out(open(Narrow(to).c_str(), flags, 0644));
  if (!out) return Result(false);
  char buf[65536];
  bool ok = true;
  for (;;) {
    const ssize_t n = base::ReadSome(in.get(), buf, sizeof(buf));
    if (n == 0) break;
    if (n < 0 || !base::WriteAll(out.get(), buf, size_t(n))) {
      ok = false;
      break;
    }
  }
  const int e = errno;
  in.reset();
  // A copy that the file system could not keep is no copy.
  if (out.reset() != 0) ok = false;
  errno = e;
  return Result(ok);
}

BOOL GetDiskFreeSpaceExW(const wchar_t* path, ULONGLONG* freeBytesAvailableToCaller, ULONGLONG* totalNumberOfBytes,
                         ULONGLONG* totalNumberOfFreeBytes) {
  if (!path || !*path) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return FALSE;
  }
  std::string at = Narrow(path);
  struct statvfs st {};
  while (::statvfs(at.c_str(), &st) != 0) {
    // A folder still to be made: its nearest existing parent tells.
    while (at.size() > 1 && at.back() == '/') at.pop_back();
    const size_t slash = at.rfind('/');
    if (errno != ENOENT || slash == std::string::npos || at == "/") {
      SetLastError(ERROR_PATH_NOT_FOUND);
      return FALSE;
    }
    at = slash == 0 ? std::string("/") : at.substr(0, slash);
  }
  const ULONGLONG unit = st.f_frsize ? st.f_frsize : st.f_bsize;
  if (freeBytesAvailableToCaller) *freeBytesAvailableToCaller = ULONGLONG(st.f_bavail) * unit;
  if (totalNumberOfBytes) *totalNumberOfBytes = ULONGLONG(st.f_blocks) * unit;
  if (totalNumberOfFreeBytes) *totalNumberOfFreeBytes = ULONGLONG(st.f_bfree) * unit;
  return TRUE;
}

DWORD GetFileAttributesW(const wchar_t* path) {
  if (!path) return INVALID_FILE_ATTRIBUTES;
  struct stat st;
  if (lstat(Narrow(path).c_str(), &st) != 0) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_FILE_ATTRIBUTES;
  }
  DWORD attrs = 0;
  if (S_ISDIR(st.st_mode)) attrs |= FILE_ATTRIBUTE_DIRECTORY;
  if (S_ISLNK(st.st_mode)) attrs |= FILE_ATTRIBUTE_REPARSE_POINT;
  if (!(st.st_mode & S_IWUSR)) attrs |= FILE_ATTRIBUTE_READONLY;
  return attrs ? attrs : FILE_ATTRIBUTE_NORMAL;
}

BOOL PathFileExistsW(const wchar_t* path) { return GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES; }

}  // namespace win
