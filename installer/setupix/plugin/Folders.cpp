#include "installer/setupix/plugin/Folders.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cwctype>

#include "installer/setupix/Setupix.h"
#include "installer/setupix/plugin/CSetupixApp.h"
#include "installer/setupix/plugin/CStdioFileEx.h"
#include "platform/base/UniqueFd.h"
#include "platform/fs/Fs.h"
#include "platform/fs/RemoveTree.h"
#include "platform/text/Convert.h"
#include "platform/text/Format.h"

using win::base::UniqueFd;

namespace setupix {
namespace {

constexpr char kListFile[] = "filelist.dat";

std::vector<std::string> Split(const std::string& path) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= path.size()) {
    const size_t slash = path.find('/', start);
    const size_t end = slash == std::string::npos ? path.size() : slash;
    if (end > start) parts.push_back(path.substr(start, end - start));
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  return parts;
}

std::string CurrentFolder() {
  char buffer[4096];
  return ::getcwd(buffer, sizeof(buffer)) ? std::string(buffer) : std::string("/");
}

UniqueFd OpenFolderAt(int parent, const std::string& name) {
  return UniqueFd(::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

bool IsRealFolderAt(int parent, const std::string& name) {
  struct stat st;
  return ::fstatat(parent, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
}

// Deletes the entry that parts name below the open folder, through real folders only. The
// list file itself (same device and inode) stays.
void RemoveInside(int folder, const std::vector<std::string>& parts, const struct stat& list) {
  UniqueFd at(::dup(folder));
  for (size_t i = 0; at && i + 1 < parts.size(); ++i) at = OpenFolderAt(at.get(), parts[i]);
  if (!at) return;
  struct stat st;
  if (::fstatat(at.get(), parts.back().c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return;
  if (st.st_dev == list.st_dev && st.st_ino == list.st_ino) return;
  win::fs::RemoveTreeAt(at.get(), parts.back());
}

// Returns 1 when something stays in the folder, 0 when it was found empty; the empty
// sub-folders are recorded and removed on the way (bottom-up, so an empty tree goes in one
// walk). A folder that cannot be enumerated counts as empty.
int CollectEmptyFolders(int folder, const std::string& path, std::vector<std::string>& found, int depth) {
  bool kept = false;
  for (const std::string& name : win::fs::FolderNames(folder)) {
    if (!IsRealFolderAt(folder, name)) {
      kept = true;  // files and links stay
      continue;
    }
    const std::string below = path + "/" + name;
    UniqueFd sub = OpenFolderAt(folder, name);
    const int subKept = depth >= win::fs::kMaxRemoveDepth
                            ? 1
                            : (sub ? CollectEmptyFolders(sub.get(), below, found, depth + 1) : 0);
    if (subKept) {
      kept = true;
    } else {
      found.push_back(below);
      ::unlinkat(folder, name.c_str(), AT_REMOVEDIR);
    }
  }
  return kept ? 1 : 0;
}

void CollectAndRemoveEmpty(const std::string& folder) {
  std::vector<std::string>& found = TheSetupixApp().EmptyFolders();
  for (int walk = 0; walk < 2; ++walk) {
    UniqueFd top(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    const int kept = top ? CollectEmptyFolders(top.get(), folder, found, 0) : 0;
    top.reset();
    if (!kept) {
      found.push_back(folder);
      ::rmdir(folder.c_str());
    }
    // What the walk found is gone already; the list starts again for the next walk.
    found.clear();
  }
}

}  // namespace

std::string NormalPath(const std::string& path, const std::string& base) {
  const std::string absolute = !path.empty() && path[0] == '/' ? path : base + "/" + path;
  std::vector<std::string> out;
  for (const std::string& part : Split(absolute)) {
    if (part == ".") continue;
    if (part == "..") {
      if (!out.empty()) out.pop_back();
      continue;
    }
    out.push_back(part);
  }
  std::string joined;
  for (const std::string& part : out) joined += "/" + part;
  return joined.empty() ? std::string("/") : joined;
}

bool PartsInside(const std::string& folder, const std::string& line, std::vector<std::string>& parts) {
  const std::string top = NormalPath(folder, CurrentFolder());
  const std::string path = NormalPath(line, top);
  const std::string prefix = top == "/" ? top : top + "/";
  if (path.size() <= prefix.size() || path.compare(0, prefix.size(), prefix) != 0) return false;
  parts = Split(path.substr(prefix.size()));
  return !parts.empty();
}

void DeleteListedAndEmpty(const std::string& given) {
  TheSetupixApp().EmptyFolders().clear();
  const std::string folder = NormalPath(given, CurrentFolder());
  try {
    CStdioFileEx list;
    CStdioFileEx::OpenError error;
    if (list.Open(folder + "/" + kListFile, CStdioFileEx::modeReadWrite | CStdioFileEx::typeText, &error)) {
      struct stat listStat {};
      ::fstat(list.Descriptor(), &listStat);
      UniqueFd top(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
      CString line;
      while (list.ReadString(line)) {
        line.TrimRight();
        std::vector<std::string> parts;
        if (line.IsEmpty() || !PartsInside(folder, win::WideToUtf8(line.str()), parts)) continue;
        if (top) RemoveInside(top.get(), parts, listStat);
      }
    }
    CollectAndRemoveEmpty(folder);
  } catch (const std::exception&) {
    // A list that cannot be read to its end ends the clean-up there, as the installer expects.
  }
  TheSetupixApp().EmptyFolders().clear();
}

int DeleteTree(const std::string& folder) {
  UniqueFd top = win::fs::OpenFolderToEmpty(AT_FDCWD, folder);
  if (!top) {
    ::rmdir(folder.c_str());
    return -1;
  }
  win::fs::EmptyFolderAt(top.get(), folder, [](const std::string& path) {
    Trace(win::FormatW(L"[Install] PackageDelete Files : %s", win::Utf8ToWide(path).c_str()));
  });
  top.reset();
  ::rmdir(folder.c_str());
  return 0;
}

}  // namespace setupix

SETUPIX_API int DeleteFolder(const char* folder) {
  if (folder && *folder) setupix::DeleteListedAndEmpty(ToInstaller(FromInstaller(folder)));
  return 1;
}

SETUPIX_API int DeleteFolderAtRecur(const char* folder) {
  if (folder && *folder) setupix::DeleteTree(folder);
  return 1;
}

SETUPIX_API void DeleteShortcutFolder(void) {
  wchar_t programs[MAX_PATH] = {};
  if (win::SHGetFolderPathW(nullptr, win::CSIDL_COMMON_PROGRAMS | win::CSIDL_FLAG_CREATE, nullptr, 0,
                            programs) != win::S_OK)
    return;
  const std::string folder = win::WideToUtf8(win::FormatW(L"%s/Morvane", programs));
  for (int check = 0; check < 2; ++check) {
    struct stat st;
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return;
    UniqueFd open(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!open || !win::fs::FolderNames(open.get()).empty()) return;
    ::rmdir(folder.c_str());
  }
}
