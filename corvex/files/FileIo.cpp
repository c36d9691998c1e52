#include "corvex/files/FileIo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "platform/base/Io.h"
#include "platform/base/UniqueFd.h"
#include "platform/fs/Fs.h"

namespace corvex {

bool WriteWholeFile(const std::string& path, const void* data, size_t length) {
  win::base::UniqueFd fd(open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  if (!fd) return false;
  bool ok = win::base::WriteAll(fd.get(), data, length);
  const int saved = errno;
  // Bytes that the file system could not keep are no whole file.
  if (fd.reset() != 0)
    ok = false;
  else
    errno = saved;
  return ok;
}

namespace {
using win::fs::Folder;

// The product's folder in a base folder: where Windows keeps it under a platform root, where
// Linux keeps that kind of file otherwise.
std::string ProductFolder(Folder windows, Folder linux, const char* below, bool create = true,
                          bool* existed = nullptr) {
  const bool rooted = !win::fs::Root().empty();
  const std::string path = win::fs::FolderPath(rooted ? windows : linux) + below;
  if (existed) *existed = win::fs::IsDirectory(path);
  if (create) win::fs::MakePrivateDirectories(path);
  return path;
}
}  // namespace

std::string LogFolder(bool create, bool* existed) {
  return ProductFolder(Folder::RoamingAppData, Folder::State, "/Morvane/Morvane Kelda", create, existed);
}

std::string DumpFolder() { return ProductFolder(Folder::Temp, Folder::State, "/MorvaneKeldaDumpFile"); }

std::string TempFilesFolder() {
  return win::fs::Root().empty() ? ProductFolder(Folder::Cache, Folder::Cache, "/TempFiles") + "/"
                                 : ProductFolder(Folder::RoamingAppData, Folder::RoamingAppData,
                                                 "/Morvane/Morvane Kelda/TempFiles") +
                                       "/";
}

bool IsFileInsideFolder(const std::string& path, const std::string& folder) {
  char resolvedPath[PATH_MAX];
  char resolvedFolder[PATH_MAX];
  if (path.empty() || folder.empty() || !realpath(path.c_str(), resolvedPath) ||
      !realpath(folder.c_str(), resolvedFolder))
    return false;
  struct stat st;
  if (stat(resolvedPath, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  std::string base(resolvedFolder);
  if (base.back() != '/') base += '/';
  return std::string(resolvedPath).compare(0, base.size(), base) == 0;
}

}  // namespace corvex
