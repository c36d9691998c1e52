#include "platform/fs/RemoveTree.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace win::fs {
namespace {

void Remove(int parent, const std::string& name, const std::string& path, const RemoveTrace& traced,
            int depth);

void Empty(int folder, const std::string& path, const RemoveTrace& traced, int depth) {
  for (const std::string& name : FolderNames(folder)) {
    const std::string below = traced ? path + "/" + name : std::string();
    if (traced) traced(below);
    Remove(folder, name, below, traced, depth);
  }
}

void Remove(int parent, const std::string& name, const std::string& path, const RemoveTrace& traced,
            int depth) {
  struct stat st;
  if (::fstatat(parent, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return;
  if (!S_ISDIR(st.st_mode)) {
    ::unlinkat(parent, name.c_str(), 0);  // a link goes as a link
    return;
  }
  if (depth < kMaxRemoveDepth)
    if (base::UniqueFd folder = OpenFolderToEmpty(parent, name)) Empty(folder.get(), path, traced, depth + 1);
  ::unlinkat(parent, name.c_str(), AT_REMOVEDIR);
}

}  // namespace

std::vector<std::string> FolderNames(int folder) {
  std::vector<std::string> names;
  base::UniqueFd listing(::dup(folder));
  DIR* dir = listing ? ::fdopendir(listing.get()) : nullptr;
  if (!dir) return names;
  listing.release();  // the DIR owns it now
  // The copy shares the folder's reading position with the original: from the start.
  ::rewinddir(dir);
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(dir);
  return names;
}

base::UniqueFd OpenFolderToEmpty(int parent, const std::string& name) {
  const int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
  base::UniqueFd fd(::openat(parent, name.c_str(), flags));
  if (!fd && errno == EACCES) {
    struct stat st;
    if (::fstatat(parent, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode) &&
        ::fchmodat(parent, name.c_str(), (st.st_mode & 07777) | S_IRWXU, AT_SYMLINK_NOFOLLOW) == 0)
      fd.reset(::openat(parent, name.c_str(), flags));
  }
  if (!fd) return fd;
  struct stat st;
  if (::fstat(fd.get(), &st) == 0 && (st.st_mode & S_IRWXU) != S_IRWXU)
    ::fchmod(fd.get(), (st.st_mode & 07777) | S_IRWXU);
  return fd;
}

void EmptyFolderAt(int folder, const std::string& path, const RemoveTrace& traced) {
  Empty(folder, path, traced, 0);
}

void RemoveTreeAt(int parent, const std::string& name, const std::string& path, const RemoveTrace& traced) {
  Remove(parent, name, path, traced, 0);
}

}  // namespace win::fs
