#include "corvex/files/ZipExtract.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unzip.h>
#include <zlib.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "corvex/Log.h"
#include "corvex/SafeNames.h"
#include "platform/base/Io.h"
#include "platform/base/UniqueFd.h"
#include "platform/fs/Fs.h"
#include "platform/text/Convert.h"

namespace corvex {
namespace {

constexpr size_t kStep = 16384;
constexpr uint32_t kSizeInZip64 = 0xFFFFFFFFu;
constexpr uint16_t kZip64ExtraId = 0x0001;
constexpr int kStored = 0;
constexpr int kDeflated = 8;
const wchar_t kWhere[] = L"SUtil::UnCompressToFolder";

bool IsLinkEntry(const unz_file_info64& info) {
  constexpr unsigned kMadeOnUnix = 3;
  return (info.version >> 8) == kMadeOnUnix && ((info.external_fa >> 16) & S_IFMT) == S_IFLNK;
}

uint64_t LittleEndian(const unsigned char* p, int bytes) {
  uint64_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

// The sizes of an entry. Debian's minizip leaves a size that the central directory keeps in
// the ZIP64 extra field at 0xFFFFFFFF on 64-bit machines, so those are read from the field
// here: it holds, in this order, each of the uncompressed and compressed sizes whose 32-bit
// field is 0xFFFFFFFF. False when a size is announced there but missing.
bool EntrySizes(const unz_file_info64& info, const std::vector<unsigned char>& extra, uint64_t& size,
                uint64_t& packed) {
  size = info.uncompressed_size;
  packed = info.compressed_size;
  const bool bigSize = size == kSizeInZip64, bigPacked = packed == kSizeInZip64;
  if (!bigSize && !bigPacked) return true;
  for (size_t at = 0; at + 4 <= extra.size();) {
    const uint16_t id = uint16_t(LittleEndian(&extra[at], 2));
    const size_t length = size_t(LittleEndian(&extra[at + 2], 2));
    const size_t body = at + 4;
    if (body + length > extra.size()) break;
    if (id == kZip64ExtraId) {
      size_t field = body;
      const size_t end = body + length;
      if (bigSize) {
        if (field + 8 > end) return false;
        size = LittleEndian(&extra[field], 8);
        field += 8;
      }
      if (bigPacked) {
        if (field + 8 > end) return false;
        packed = LittleEndian(&extra[field], 8);
      }
      return true;
    }
    at = body + length;
  }
  return false;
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

// What an entry's bytes come out as, checked against what the archive declares for them.
struct Entry {
  int method = 0;
  uint64_t size = 0;    // uncompressed, as declared
  uint64_t packed = 0;  // compressed, as declared
  uint32_t crc = 0;
  uint64_t offset = 0;  // of the compressed bytes in the archive
};

// Reads the entry's compressed bytes from the archive and writes what they give to out.
// minizip has found the entry and checked its local header; its reader is not used because it
// counts with the sizes it misread (see EntrySizes).
bool CopyEntry(int archive, const Entry& e, int out, const std::wstring& name) {
  z_stream z{};
  if (e.method == kDeflated && inflateInit2(&z, -MAX_WBITS) != Z_OK) return false;
  std::vector<unsigned char> in(kStep), buffer(kStep);
  uint64_t read = 0, written = 0;
  uLong crc = crc32(0L, Z_NULL, 0);
  bool ended = false, ok = true;
  while (ok && !ended) {
    const size_t want = size_t(std::min<uint64_t>(kStep, e.packed - read));
    ssize_t got = 0;
    if (want > 0) {
      do got = pread(archive, in.data(), want, off_t(e.offset + read));
      while (got < 0 && errno == EINTR);
      if (got <= 0) {
        _Log(1 | LOG_PRIVATE, kWhere, __LINE__, L"entry %s is cut short", name.c_str());
        ok = false;
        break;
      }
      read += uint64_t(got);
    }
    auto emit = [&](const unsigned char* p, size_t n) {
      if (written + n > e.size) {
        _Log(1 | LOG_PRIVATE, kWhere, __LINE__, L"entry %s is longer than declared", name.c_str());
        return false;
      }
      written += n;
      crc = crc32(crc, p, uInt(n));
      if (!win::base::WriteAll(out, p, n)) {
        _Log(1, kWhere, __LINE__, L"write failed (errno %d)", errno);
        return false;
      }
      return true;
    };
    if (e.method == kStored) {
      ok = emit(in.data(), size_t(got));
      ended = read == e.packed;
      continue;
    }
    z.next_in = in.data();
    z.avail_in = uInt(got);
    do {
      z.next_out = buffer.data();
      z.avail_out = uInt(buffer.size());
      const int rc = inflate(&z, Z_NO_FLUSH);
      if (rc != Z_OK && rc != Z_STREAM_END && !(rc == Z_BUF_ERROR && z.avail_in == 0)) {
        _Log(1 | LOG_PRIVATE, kWhere, __LINE__, L"damaged entry %s (%d)", name.c_str(), rc);
        ok = false;
        break;
      }
      if (!emit(buffer.data(), buffer.size() - z.avail_out)) ok = false;
      if (rc == Z_STREAM_END) ended = true;
    } while (ok && !ended && z.avail_out == 0);
    if (ok && !ended && read == e.packed && z.avail_in == 0) {
      _Log(1 | LOG_PRIVATE, kWhere, __LINE__, L"entry %s is cut short", name.c_str());
      ok = false;
    }
  }
  if (e.method == kDeflated) inflateEnd(&z);
  if (ok && written != e.size) {
    _Log(1 | LOG_PRIVATE, kWhere, __LINE__, L"entry %s is shorter than declared", name.c_str());
    ok = false;
  }
  if (ok && uint32_t(crc) != e.crc) {
    _Log(1 | LOG_PRIVATE, kWhere, __LINE__, L"entry %s failed its check", name.c_str());
    ok = false;
  }
  return ok;
}

Outcome ExtractCurrent(unzFile zip, int archive, const unz_file_info64& info,
                       const std::vector<unsigned char>& extra, const std::string& base,
                       const std::wstring& name, uint64_t& total, uint64_t maxTotalBytes) {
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

  const std::string folder = path;
  path += "/" + win::WideToUtf8(parts.back());
  // A link already standing at the entry's place is not replaced, nor is a folder.
  struct stat st;
  if (lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    _Log(1 | LOG_PRIVATE, kWhere, __LINE__, L"refused entry in the place of a link or folder: %s",
         name.c_str());
    return Outcome::Refused;
  }
  Entry e;
  e.method = int(info.compression_method);
  e.crc = uint32_t(info.crc);
  if (!EntrySizes(info, extra, e.size, e.packed)) {
    _Log(1 | LOG_PRIVATE, kWhere, __LINE__, L"entry %s lacks its ZIP64 sizes", name.c_str());
    return Outcome::Failed;
  }
  if ((info.flag & 1) || (e.method != kStored && e.method != kDeflated) ||
      (e.method == kStored && e.packed != e.size)) {
    _Log(1 | LOG_PRIVATE, kWhere, __LINE__, L"entry %s is encrypted or of method %d", name.c_str(), e.method);
    return Outcome::Failed;
  }
  // The cap is decided on what the entry declares; an entry that gives more than it
  // declares fails while it is read, so nothing beyond the cap is ever written.
  if (e.size > maxTotalBytes - total) {
    _Log(1, kWhere, __LINE__, L"stopped: the archive holds more than %I64u bytes", maxTotalBytes);
    return Outcome::Capped;
  }
  if (unzOpenCurrentFile(zip) != UNZ_OK) {
    _Log(1 | LOG_PRIVATE, kWhere, __LINE__, L"cannot read entry %s", name.c_str());
    return Outcome::Failed;
  }
  e.offset = unzGetCurrentFileZStreamPos64(zip);
  unzCloseCurrentFile(zip);

  // Written under a temporary name and put in place only once whole and checked: a damaged
  // entry leaves nothing behind.
  std::string part = folder + "/.kelda-part-XXXXXX";
  win::base::UniqueFd out(mkostemp(part.data(), O_CLOEXEC));
  if (!out) {
    _Log(1 | LOG_PRIVATE, kWhere, __LINE__, L"cannot create entry %s (errno %d)", name.c_str(), errno);
    return Outcome::Failed;
  }
  fchmod(out.get(), 0644);
  bool ok = CopyEntry(archive, e, out.get(), name);
  if (out.reset() != 0) ok = false;
  if (ok && rename(part.c_str(), path.c_str()) != 0) {
    _Log(1 | LOG_PRIVATE, kWhere, __LINE__, L"cannot place entry %s (errno %d)", name.c_str(), errno);
    ok = false;
  }
  if (!ok) {
    unlink(part.c_str());
    return Outcome::Failed;
  }
  total += e.size;
  return Outcome::Extracted;
}

}  // namespace

ZipExtractResult ExtractZip(const CString& archive, const CString& folder, uint64_t maxTotalBytes) {
  ZipExtractResult result;
  const std::string archivePath = win::WideToUtf8(archive.str());
  win::base::UniqueFd data(open(archivePath.c_str(), O_RDONLY | O_CLOEXEC));
  unzFile zip = data ? unzOpen64(archivePath.c_str()) : nullptr;
  if (!zip) {
    _Log(1, kWhere, __LINE__, L"cannot open the archive");
    return result;
  }
  result.opened = true;
  std::string base = win::WideToUtf8(folder.str());
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  win::fs::MakeDirectories(base);
  uint64_t total = 0;
  int err = unzGoToFirstFile(zip);
  for (; err == UNZ_OK; err = unzGoToNextFile(zip)) {
    unz_file_info64 info;
    if (unzGetCurrentFileInfo64(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) break;
    std::string raw(info.size_filename + 1, '\0');
    std::vector<unsigned char> extra(info.size_file_extra);
    unzGetCurrentFileInfo64(zip, nullptr, raw.data(), uLong(raw.size()), extra.data(), uLong(extra.size()),
                            nullptr, 0);
    raw.resize(info.size_filename);
    const std::wstring name = win::Utf8ToWide(raw);
    if (IsLinkEntry(info)) {
      _Log(1 | LOG_PRIVATE, kWhere, __LINE__, L"refused link entry %s", name.c_str());
      ++result.refused;
      continue;
    }
    switch (ExtractCurrent(zip, data.get(), info, extra, base, name, total, maxTotalBytes)) {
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
  // A central directory that ends in the middle is a damaged archive, not a finished one.
  if (err != UNZ_END_OF_LIST_OF_FILE && !result.capped) ++result.failed;
  unzClose(zip);
  return result;
}

}  // namespace corvex
