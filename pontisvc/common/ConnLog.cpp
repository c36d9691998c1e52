#include "pontisvc/common/ConnLog.h"

#include <fcntl.h>
#include <syslog.h>
#include <systemd/sd-journal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <cwchar>
#include <mutex>
#include <string>

#include "platform/base/Io.h"
#include "platform/base/UniqueFd.h"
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
std::atomic<uint64_t> gFormatted{0};
std::atomic<bool> gJournal{false};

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

using win::base::UniqueFd;

// Opens (creating it private when missing) one folder below parent and checks that it is
// ours: a real folder, not a link, owned by this user and writable by nobody else.
UniqueFd OpenOwnFolder(int parent, const char* name) {
  if (mkdirat(parent, name, 0700) != 0 && errno != EEXIST) return UniqueFd();
  UniqueFd fd(openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  struct stat st;
  if (!fd || fstat(fd.get(), &st) != 0 || st.st_uid != geteuid() || (st.st_mode & 022) != 0)
    return UniqueFd();
  return fd;
}

// The log folder as an open descriptor, or none.
UniqueFd OpenLogFolder() {
  if (gCommonFolder.empty()) {
    wchar_t path[MAX_PATH];
    if (win::SHGetFolderPathW(nullptr, win::CSIDL_COMMON_APPDATA | win::CSIDL_FLAG_CREATE, nullptr, 0,
                              path) != win::S_OK)
      return UniqueFd();
    gCommonFolder = win::WideToUtf8(path);
  }
  UniqueFd fd(open(gCommonFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  std::string folder = gSettings.folder;
  size_t start = 0;
  while (fd && start < folder.size()) {
    size_t slash = folder.find('/', start);
    if (slash == std::string::npos) slash = folder.size();
    const std::string part = folder.substr(start, slash - start);
    fd = OpenOwnFolder(fd.get(), part.c_str());
    start = slash + 1;
  }
  return fd;
}

struct LogFile {
  UniqueFd fd;
  int64_t size = 0;
  uint64_t lastWrite = 0;
};

bool OpenNumbered(int folder, int number, bool truncate, LogFile& file) {
  const std::string name = gSettings.baseName + "-" + std::to_string(number) + ".log";
  const int flags = O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | (truncate ? O_TRUNC : 0);
  file.fd.reset(openat(folder, name.c_str(), flags, 0600));
  if (!file.fd) return false;
  struct stat st;
  if (fstat(file.fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
    file.fd.reset();
    return false;
  }
  file.size = st.st_size;
  file.lastWrite = win::fs::FileTimeFromUnix(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
  return true;
}

// Chooses the file that takes the next line: file 0 while it is below the limit, else file 1
// while that one is, else the older of the two, emptied. None when the chosen file could not
// be opened.
UniqueFd OpenLogFile() {
  Buffer* name = TakeBuffer();  // the name is formed in a pool buffer, as every text here
  if (!name) return UniqueFd();
  UniqueFd result;
  if (const UniqueFd folder = OpenLogFolder()) {
    LogFile files[2];
    bool full[2] = {false, false};
    for (int n = 0; n < 2; ++n) {
      if (!OpenNumbered(folder.get(), n, false, files[n])) break;
      full[n] = files[n].size > int64_t(gSettings.sizeLimit);
    }
    int chosen;
    if (!full[0])
      chosen = 0;
    else if (!full[1])
      chosen = 1;
    else
      chosen = files[0].lastWrite < files[1].lastWrite ? 0 : 1;
    if (full[0] && full[1]) {
      files[chosen].fd.reset();
      OpenNumbered(folder.get(), chosen, true, files[chosen]);
    }
    result = std::move(files[chosen].fd);
    if (result) lseek(result.get(), 0, SEEK_END);
  }
  GiveBack(name);
  return result;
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
  // Most trace points run with no debugger output taking them: they cost this check only.
  if (!toFile && !win::IsDebuggerPresent()) return;
  std::lock_guard<std::mutex> lock(gLock);
  if ((category & gSettings.categoryMask) == 0 || level > gSettings.levelThreshold) return;
  gFormatted.fetch_add(1, std::memory_order_relaxed);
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
  if (toFile) {
    ConnLog_WriteFile(full->text);
    if (gJournal)
      sd_journal_print(level <= CONNLOG_LEVEL_ERROR ? LOG_ERR : LOG_INFO, "%s",
                       win::WideToUtf8(full->text).c_str());
  }
  GiveBack(full);
  GiveBack(message);
}

void ConnLog_SetJournal(bool on) { gJournal = on; }

void ConnLog_WriteFile(const wchar_t* line) {
  if (!line) return;
  std::lock_guard<std::mutex> lock(gFileLock);
  Buffer* stamp = TakeBuffer();
  if (!stamp) return;
  if (const UniqueFd fd = OpenLogFile()) {
    SYSTEMTIME t;
    win::GetLocalTime(&t);
    CopyInto(stamp, win::FormatW(L"[%04u/%02u/%02u %02u:%02u:%02u.%04u\t]", t.wYear, t.wMonth, t.wDay,
                                 t.wHour, t.wMinute, t.wSecond, t.wMilliseconds));
    win::base::WriteAll(fd.get(), win::WideToAnsi(stamp->text) + win::WideToAnsi(line) + "\r\n");
  }
  GiveBack(stamp);
}

uint64_t ConnLog_FormattedLines() { return gFormatted.load(std::memory_order_relaxed); }
