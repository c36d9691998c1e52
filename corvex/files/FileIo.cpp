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

std::string DumpFolder() { return win::fs::FolderPath(win::fs::Folder::Temp) + "/MorvaneKeldaDumpFile"; }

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
