#include "corvex/files/ZipExtract.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unzip.h>

#include <cerrno>
#include <string>
#include <vector>

#include "corvex/Log.h"
#include "corvex/files/SafeNames.h"
#include "platform/base/Io.h"
#include "platform/fs/Fs.h"
#include "platform/text/Convert.h"

namespace corvex {
namespace {

constexpr size_t kStep = 16384;
const wchar_t kWhere[] = L"SUtil::UnCompressToFolder";

bool IsLinkEntry(const unz_file_info64& info) {
  constexpr unsigned kMadeOnUnix = 3;
  return (info.version >> 8) == kMadeOnUnix && ((info.external_fa >> 16) & S_IFMT) == S_IFLNK;
}

// Walks down from base, creating what is missing; anything on the way that is not a real
// folder (a link, a file) refuses the entry.
bool MakeFolders(std::string& path, const std::vector<std::wstring>& parts, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    path += "/" + win::WideToUtf8(parts[i]);
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) {
      if (mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) return false;
      if (lstat(path.c_str(), &st) != 0) return false;
    }
    if (!S_ISDIR(st.st_mode)) return false;
  }
  return true;
}

enum class Outcome { Extracted, Refused, Failed, Capped };

Outcome ExtractCurrent(unzFile zip, const std::string& base, const std::wstring& name, uint64_t& total,
                       uint64_t maxTotalBytes) {
  std::vector<std::wstring> parts;
  if (!SplitRelativeName(name, parts)) {
    _Log(1 | LOG_PRIVATE, kWhere, __LINE__, L"refused entry outside the folder: %s", name.c_str());
    return Outcome::Refused;
  }
  const bool isFolder = name.back() == L'/' || name.back() == L'\\';
  std::string path = base;
  if (!MakeFolders(path, parts, isFolder ? parts.size() : parts.size() - 1)) {
    _Log(1 | LOG_PRIVATE, kWhere, __LINE__, L"refused entry below a link or file: %s", name.c_str());
    return Outcome::Refused;
  }
  if (isFolder) return Outcome::Extracted;

  path += "/" + win::WideToUtf8(parts.back());
  if (unzOpenCurrentFile(zip) != UNZ_OK) {
    _Log(1 | LOG_PRIVATE, kWhere, __LINE__, L"cannot read entry %s", name.c_str());
    return Outcome::Failed;
  }
  // O_NOFOLLOW: a link already standing at the entry's place is not written through.
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) {
    const int error = errno;
    unzCloseCurrentFile(zip);
    _Log(1 | LOG_PRIVATE, kWhere, __LINE__, L"cannot create entry %s (errno %d)", name.c_str(), error);
    return error == ELOOP ? Outcome::Refused : Outcome::Failed;
  }
  Outcome outcome = Outcome::Extracted;
  std::vector<char> buffer(kStep);
  for (;;) {
    const int n = unzReadCurrentFile(zip, buffer.data(), unsigned(buffer.size()));
    if (n == 0) break;
    if (n < 0) {
      _Log(1 | LOG_PRIVATE, kWhere, __LINE__, L"damaged entry %s (%d)", name.c_str(), n);
      outcome = Outcome::Failed;
      break;
    }
    if (total + uint64_t(n) > maxTotalBytes) {
      outcome = Outcome::Capped;
      break;
    }
    total += uint64_t(n);
    if (!win::base::WriteAll(fd, buffer.data(), size_t(n))) {
      _Log(1, kWhere, __LINE__, L"write failed (errno %d)", errno);
      outcome = Outcome::Failed;
      break;
    }
  }
  if (close(fd) != 0 && outcome == Outcome::Extracted) outcome = Outcome::Failed;
  const int closed = unzCloseCurrentFile(zip);
  if (outcome == Outcome::Extracted && closed != UNZ_OK) {
    _Log(1 | LOG_PRIVATE, kWhere, __LINE__, L"entry %s failed its check (%d)", name.c_str(), closed);
    outcome = Outcome::Failed;
  }
  if (outcome == Outcome::Capped) {
    unlink(path.c_str());
    _Log(1, kWhere, __LINE__, L"stopped: the archive holds more than %I64u bytes", maxTotalBytes);
  }
  return outcome;
}

}  // namespace

ZipExtractResult ExtractZip(const CString& archive, const CString& folder, uint64_t maxTotalBytes) {
  ZipExtractResult result;
  unzFile zip = unzOpen64(win::WideToUtf8(archive.str()).c_str());
  if (!zip) {
    _Log(1, kWhere, __LINE__, L"cannot open the archive");
    return result;
  }
  result.opened = true;
  std::string base = win::WideToUtf8(folder.str());
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  win::fs::MakeDirectories(base);
  uint64_t total = 0;
  for (int err = unzGoToFirstFile(zip); err == UNZ_OK; err = unzGoToNextFile(zip)) {
    unz_file_info64 info;
    if (unzGetCurrentFileInfo64(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) break;
    std::string raw(info.size_filename + 1, '\0');
    unzGetCurrentFileInfo64(zip, nullptr, raw.data(), uLong(raw.size()), nullptr, 0, nullptr, 0);
    raw.resize(info.size_filename);
    const std::wstring name = win::Utf8ToWide(raw);
    if (IsLinkEntry(info)) {
      _Log(1 | LOG_PRIVATE, kWhere, __LINE__, L"refused link entry %s", name.c_str());
      ++result.refused;
      continue;
    }
    switch (ExtractCurrent(zip, base, name, total, maxTotalBytes)) {
      case Outcome::Extracted:
        ++result.extracted;
        break;
      case Outcome::Refused:
        ++result.refused;
        break;
      case Outcome::Failed:
        ++result.failed;
        break;
      case Outcome::Capped:
        result.capped = true;
        break;
    }
    if (result.capped) break;
  }
  unzClose(zip);
  return result;
}

}  // namespace corvex
