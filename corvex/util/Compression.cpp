#include <sys/stat.h>
#include <zip.h>
#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <set>
#include <string>
#include <vector>

#include "corvex/Log.h"
#include "corvex/SUtil.h"
#include "corvex/files/ZipExtract.h"
#include "platform/text/Convert.h"

namespace {

constexpr size_t kGzipStep = 256;
constexpr size_t kZipStep = 16384;

std::string Narrow(const CString& path) { return win::WideToAnsi(path.str()); }

// "name(n).ext" for the first n that no earlier entry has; names compare without regard to
// case, as the folders they are extracted into on Windows do.
CString UniqueEntryName(const CString& name, std::set<std::wstring>& used) {
  if (used.insert(win::FoldCase(name.str())).second) return name;
  const int dot = name.ReverseFind(L'.');
  const CString stem = dot > 0 ? name.Left(dot) : name;
  const CString extension = dot > 0 ? name.Mid(dot) : CString();
  for (int n = 1;; ++n) {
    CString candidate;
    candidate.Format(L"%s(%d)%s", stem.GetString(), n, extension.GetString());
    if (used.insert(win::FoldCase(candidate.str())).second) return candidate;
  }
}

zip_fileinfo EntryInfo(const std::string& path) {
  zip_fileinfo info = {};
  struct stat st;
  struct tm local;
  if (stat(path.c_str(), &st) == 0 && localtime_r(&st.st_mtime, &local)) {
    info.tmz_date.tm_sec = uInt(local.tm_sec);
    info.tmz_date.tm_min = uInt(local.tm_min);
    info.tmz_date.tm_hour = uInt(local.tm_hour);
    info.tmz_date.tm_mday = uInt(local.tm_mday);
    info.tmz_date.tm_mon = uInt(local.tm_mon);
    info.tmz_date.tm_year = uInt(local.tm_year + 1900);
  }
  return info;
}

bool IsAscii(const std::string& text) {
  for (const unsigned char c : text)
    if (c >= 0x80) return false;
  return true;
}

// Adds one file under name; answers the ZIP code of the last call (ZIP_OK or an error).
int AddEntry(zipFile zip, const std::string& path, const std::string& name) {
  FILE* in = std::fopen(path.c_str(), "rb");
  if (!in) return ZIP_ERRNO;
  struct stat st;
  const bool large = fstat(fileno(in), &st) == 0 && uint64_t(st.st_size) >= 0xFFFFFFFFull;
  const zip_fileinfo info = EntryInfo(path);
  // Bit 11 marks a UTF-8 name, so that extraction elsewhere reads it as such.
  const uLong flags = IsAscii(name) ? 0 : (1u << 11);
  int code = zipOpenNewFileInZip4_64(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                     Z_DEFAULT_COMPRESSION, 0, -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY,
                                     nullptr, 0, 0, flags, large ? 1 : 0);
  std::vector<char> buffer(kZipStep);
  while (code == ZIP_OK) {
    const size_t n = std::fread(buffer.data(), 1, buffer.size(), in);
    if (n > 0) code = zipWriteInFileInZip(zip, buffer.data(), unsigned(n));
    if (n < buffer.size()) {
      if (std::ferror(in) && code == ZIP_OK) code = ZIP_ERRNO;
      break;
    }
  }
  std::fclose(in);
  const int closed = zipCloseFileInZip(zip);
  return code != ZIP_OK ? code : closed;
}

}  // namespace

int SUtil::Compress(CString source, CString target) {
  FILE* in = std::fopen(Narrow(source).c_str(), "rb");
  if (!in) {
    _Log(1, L"SUtil::Compress", __LINE__, L"cannot open the source (errno %d)", errno);
    return 0;
  }
  const std::string targetPath = Narrow(target);
  gzFile out = gzopen(targetPath.c_str(), "wb");
  if (!out) {
    std::fclose(in);
    _Log(1, L"SUtil::Compress", __LINE__, L"cannot create the target (errno %d)", errno);
    return 0;
  }
  bool ok = true;
  char buffer[kGzipStep];
  for (;;) {
    const size_t n = std::fread(buffer, 1, sizeof(buffer), in);
    if (n > 0 && gzwrite(out, buffer, unsigned(n)) != int(n)) ok = false;
    if (!ok || n < sizeof(buffer)) {
      if (std::ferror(in)) ok = false;
      break;
    }
  }
  std::fclose(in);
  if (gzclose(out) != Z_OK) ok = false;
  if (!ok) {
    // A cut-short target would pass for the source's gzip form.
    std::remove(targetPath.c_str());
    _Log(1, L"SUtil::Compress", __LINE__, L"compression failed");
    return 0;
  }
  return 1;
}

void SUtil::UnCompress(CString source, CString target) {
  // The source is opened first, so that a missing one leaves an existing target as it was.
  gzFile in = gzopen(Narrow(source).c_str(), "rb");
  if (!in) {
    _Log(1, L"SUtil::UnCompress", __LINE__, L"cannot open the source (errno %d)", errno);
    return;
  }
  FILE* out = std::fopen(Narrow(target).c_str(), "wb");
  if (!out) {
    gzclose(in);
    _Log(1, L"SUtil::UnCompress", __LINE__, L"cannot create the target (errno %d)", errno);
    return;
  }
  char buffer[kGzipStep];
  int n;
  while ((n = gzread(in, buffer, sizeof(buffer))) > 0)
    if (std::fwrite(buffer, 1, size_t(n), out) != size_t(n)) break;
  // A stream cut short ends like a whole one; only the stream's error tells them apart.
  int code = Z_OK;
  const char* error = gzerror(in, &code);
  if (code != Z_OK) _Log(1, L"SUtil::UnCompress", __LINE__, L"damaged source: %S", error);
  gzclose(in);
  std::fclose(out);
}

int SUtil::MakeZipFile(CStringList& files, CString archive) {
  zipFile zip = zipOpen64(Narrow(archive).c_str(), APPEND_STATUS_CREATE);
  int code = zip ? ZIP_OK : ZIP_ERRNO;
  std::set<std::wstring> used;
  for (POSITION pos = files.GetHeadPosition(); pos;) {
    const CString path = files.GetNext(pos);
    const CString name = UniqueEntryName(GetFilename(path, 1), used);
    if (zip) code = AddEntry(zip, Narrow(path), win::WideToUtf8(name.str()));
    if (code != ZIP_OK) {
      _Log(1, L"SUtil::MakeZipFile", __LINE__, L"Error occured: %d, File Name: %s, File Path: %s", code,
           name.GetString(), path.GetString());
      if (zip) zipClose(zip, nullptr);
      return 0;
    }
  }
  code = zipClose(zip, nullptr);
  if (code != ZIP_OK) {
    _Log(1, L"SUtil::MakeZipFile", __LINE__, L"Error occured: %d, File Name: %s, File Path: %s", code, L"",
         archive.GetString());
    return 0;
  }
  return 1;
}

int SUtil::UnCompressToFolder(CString archive, CString folder) {
  return corvex::ExtractZip(archive, folder, corvex::kMaxExtractedBytes).Whole() ? 1 : 0;
}
