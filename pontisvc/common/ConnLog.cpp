#include "pontisvc/common/ConnLog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <cwchar>
#include <mutex>
#include <string>

#include "platform/fs/Fs.h"
#include "platform/sync/Clock.h"
#include "platform/text/Convert.h"
#include "platform/text/DebugOutput.h"
#include "platform/text/Format.h"

const ConnLogIdentity CONNLOG_SERVICE = {"PTSVC", "ptsvc2"};
const ConnLogIdentity CONNLOG_LIBRARY = {"PTLIB", "ptlib2"};

namespace {

constexpr size_t kPoolSize = 100;
constexpr size_t kBufferChars = 2048;

struct Settings {
  std::string tag;
  std::wstring wideTag;
  std::string baseName;
  const char* folder = "Morvane/Relaxis";
  uint32_t categoryMask = 0xFFFFFFFF;
  uint32_t levelThreshold = 2;
  uint32_t sizeLimit = CONNLOG_FILE_SIZE_LIMIT;
};

struct Buffer {
  std::atomic<int> busy{0};
  wchar_t text[kBufferChars];
};

std::mutex gLock;
std::mutex gFileLock;  // the file part may also be called on its own
Settings gSettings;
Buffer gPool[kPoolSize];
std::string gCommonFolder;  // asked once, kept for the life of the process

Buffer* TakeBuffer() {
  for (auto& b : gPool) {
    int idle = 0;
    if (b.busy.compare_exchange_strong(idle, 1)) return &b;
  }
  return nullptr;
}

void GiveBack(Buffer* b) {
  if (b) b->busy = 0;
}

void CopyInto(Buffer* b, const std::wstring& text) {
  const size_t n = std::min(text.size(), kBufferChars - 1);
  std::wmemcpy(b->text, text.data(), n);
  b->text[n] = 0;
}

// Opens (creating it private when missing) one folder below parent and checks that it is
// ours: a real folder, not a link, owned by this user and writable by nobody else.
int OpenOwnFolder(int parent, const char* name) {
  if (mkdirat(parent, name, 0700) != 0 && errno != EEXIST) return -1;
  const int fd = openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st;
  if (fstat(fd, &st) != 0 || st.st_uid != geteuid() || (st.st_mode & 022) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// The log folder as an open descriptor, or -1.
int OpenLogFolder() {
  if (gCommonFolder.empty()) {
    wchar_t path[MAX_PATH];
    if (win::SHGetFolderPathW(nullptr, win::CSIDL_COMMON_APPDATA | win::CSIDL_FLAG_CREATE, nullptr, 0,
                              path) != win::S_OK)
      return -1;
    gCommonFolder = win::WideToUtf8(path);
  }
  int fd = open(gCommonFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  std::string folder = gSettings.folder;
  size_t start = 0;
  while (fd >= 0 && start < folder.size()) {
    size_t slash = folder.find('/', start);
    if (slash == std::string::npos) slash = folder.size();
    const std::string part = folder.substr(start, slash - start);
    const int next = OpenOwnFolder(fd, part.c_str());
    close(fd);
    fd = next;
    start = slash + 1;
  }
  return fd;
}

struct LogFile {
  int fd = -1;
  int64_t size = 0;
  uint64_t lastWrite = 0;
};

bool OpenNumbered(int folder, int number, bool truncate, LogFile& file) {
  const std::string name = gSettings.baseName + "-" + std::to_string(number) + ".log";
  const int flags = O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | (truncate ? O_TRUNC : 0);
  file.fd = openat(folder, name.c_str(), flags, 0600);
  if (file.fd < 0) return false;
  struct stat st;
  if (fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(file.fd);
    file.fd = -1;
    return false;
  }
  file.size = st.st_size;
  file.lastWrite = win::fs::FileTimeFromUnix(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
  return true;
}

// Chooses the file that takes the next line: file 0 while it is below the limit, else file 1
// while that one is, else the older of the two, emptied. -1 when the chosen file could not
// be opened.
int OpenLogFile() {
  Buffer* name = TakeBuffer();  // the name is formed in a pool buffer, as every text here
  if (!name) return -1;
  const int folder = OpenLogFolder();
  int result = -1;
  if (folder >= 0) {
    LogFile files[2];
    bool full[2] = {false, false};
    for (int n = 0; n < 2; ++n) {
      if (!OpenNumbered(folder, n, false, files[n])) break;
      full[n] = files[n].size > int64_t(gSettings.sizeLimit);
    }
    int chosen;
    if (!full[0])
      chosen = 0;
    else if (!full[1])
      chosen = 1;
    else
      chosen = files[0].lastWrite < files[1].lastWrite ? 0 : 1;
    const bool recreate = full[0] && full[1];
    for (int n = 0; n < 2; ++n) {
      if (files[n].fd >= 0 && (n != chosen || recreate)) {
        close(files[n].fd);
        files[n].fd = -1;
      }
    }
    if (recreate) OpenNumbered(folder, chosen, true, files[chosen]);
    result = files[chosen].fd;
    if (result >= 0) lseek(result, 0, SEEK_END);
    close(folder);
  }
  GiveBack(name);
  return result;
}

void WriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += size_t(n);
  }
}

}  // namespace

void ConnLog_Init(const ConnLogIdentity& identity) {
  std::lock_guard<std::mutex> lock(gLock);
  gSettings.tag = identity.tag ? identity.tag : "";
  gSettings.wideTag = win::Utf8ToWide(gSettings.tag);
  gSettings.baseName = identity.baseName ? identity.baseName : "";
  gSettings.categoryMask = 0xFFFFFFFF;
  gSettings.levelThreshold = 2;
  gSettings.sizeLimit = CONNLOG_FILE_SIZE_LIMIT;
  for (auto& b : gPool) b.busy = 0;
}

void ConnLog_Print(uint32_t category, uint32_t level, const char* function, int line, bool toFile,
                   const wchar_t* format, ...) {
  if (!format) return;
  std::lock_guard<std::mutex> lock(gLock);
  if ((category & gSettings.categoryMask) == 0 || level > gSettings.levelThreshold) return;
  Buffer* message = TakeBuffer();
  if (!message) return;
  Buffer* full = TakeBuffer();
  if (!full) {
    GiveBack(message);
    return;
  }
  std::wstring text;
  va_list args;
  va_start(args, format);
  win::VFormatW(text, format, args);
  va_end(args);
  CopyInto(message, text);
  const wchar_t* tag = gSettings.wideTag.empty() ? L"empty" : gSettings.wideTag.c_str();
  CopyInto(full, win::FormatW(L"[%s\t][%S:%d\t] %s", tag, function ? function : "", line, message->text));
  // One debugger line per call: the debugger shows each call as a line of its own.
  win::OutputDebugStringW((std::wstring(full->text) + L"\n").c_str());
  if (toFile) ConnLog_WriteFile(full->text);
  GiveBack(full);
  GiveBack(message);
}

void ConnLog_WriteFile(const wchar_t* line) {
  if (!line) return;
  std::lock_guard<std::mutex> lock(gFileLock);
  Buffer* stamp = TakeBuffer();
  if (!stamp) return;
  const int fd = OpenLogFile();
  if (fd >= 0) {
    SYSTEMTIME t;
    win::GetLocalTime(&t);
    CopyInto(stamp, win::FormatW(L"[%04u/%02u/%02u %02u:%02u:%02u.%04u\t]", t.wYear, t.wMonth, t.wDay,
                                 t.wHour, t.wMinute, t.wSecond, t.wMilliseconds));
    WriteAll(fd, win::WideToAnsi(stamp->text) + win::WideToAnsi(line) + "\r\n");
    close(fd);
  }
  GiveBack(stamp);
}
