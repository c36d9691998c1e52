#include "corvex/log/FileLogger.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include <atomic>

#include "corvex/EnvironVar.h"
#include "corvex/files/FileIo.h"
#include "platform/base/Io.h"
#include "platform/fs/Fs.h"
#include "platform/sync/Clock.h"
#include "platform/text/DebugOutput.h"
#include "platform/text/Format.h"

namespace {

const wchar_t kLoggerSource[] = L"corvex/log/FileLogger.cpp";

// Text-mode output of the original file: every line feed becomes CR LF. A line is most often
// ASCII with one line feed at its end, which is written here without a second copy.
std::string FileBytes(const std::wstring& line) {
  const std::wstring_view text(line);
  const size_t first = text.find(L'\n');
  std::string out;
  if (first == std::wstring_view::npos || first + 1 == text.size()) {
    out.reserve(text.size() + 1);
    win::AppendWideAsUtf8(out, text.substr(0, first));
    if (first != std::wstring_view::npos) out += "\r\n";
    return out;
  }
  const std::string utf8 = win::WideToUtf8(text);
  out.reserve(utf8.size() + 16);
  for (char c : utf8) {
    if (c == '\n') out.push_back('\r');
    out.push_back(c);
  }
  return out;
}

// Set while this thread builds the logger.
thread_local bool tBuilding = false;

// The open file's descriptor, for the crash handler's line, which may take no lock.
std::atomic<int> gDescriptor{-1};

// Each line goes out in one write on an O_APPEND descriptor: nothing waits in a buffer that a
// crash would lose, and a line written from a signal handler lands whole between two others.
void Publish(int fd) {
  const int old = gDescriptor.exchange(fd);
  if (old >= 0) ::close(old);
}

}  // namespace

bool FileLogger::isBeingBuiltOnThisThread() { return tBuilding; }

int FileLogger::currentDescriptor() { return gDescriptor.load(); }

FileLogger& FileLogger::getInstance() {
  // Built once, thread-safe; never destroyed, so that statics logging at exit find it. The
  // exit routine closes the file.
  static FileLogger* instance = [] {
    struct Building {
      Building() { tBuilding = true; }
      ~Building() { tBuilding = false; }
    };
    FileLogger* logger;
    {
      Building building;
      logger = new FileLogger();
    }
    std::atexit([] { FileLogger::getInstance().shutdown(); });
    return logger;
  }();
  return *instance;
}

FileLogger::FileLogger() {
  win::InitializeCriticalSection(&_lock);
  removeOldFiles();
  createNewFile();
}

std::string FileLogger::currentPath() {
  win::CriticalSectionLock lock(&_lock);
  return _path;
}

void FileLogger::shutdown() {
  win::CriticalSectionLock lock(&_lock);
  Publish(-1);
  _shutDown = true;
}

int64_t FileLogger::getFileSize() {
  win::CriticalSectionLock lock(&_lock);
  return gDescriptor.load() >= 0 ? _size : -1;
}

void FileLogger::write(const std::wstring& line) {
  win::CriticalSectionLock lock(&_lock);
  if (_shutDown || _inside) return;
  _inside = true;
  if (gDescriptor.load() >= 0 && _size > kRotateBytes) {
    Publish(-1);
    _closedPath = _path;
    createNewFile();
    removeOldFiles();
  }
  if (gDescriptor.load() < 0) createNewFile();
  if (const int fd = gDescriptor.load(); fd >= 0) {
    const std::string bytes = FileBytes(line);
    if (win::base::WriteAll(fd, bytes)) _size += int64_t(bytes.size());
  }
  _inside = false;
}

std::string FileLogger::buildNewPath() {
  SYSTEMTIME st;
  win::GetLocalTime(&st);
  const std::string time = win::FormatA("%04d_%02d_%02d_%02d%02d%02d", st.wYear, st.wMonth, st.wDay, st.wHour,
                                        st.wMinute, st.wSecond);
  const std::string version = win::WideToUtf8(EnvironVar::GetMorvaneKeldaVersion().str());
  bool existed = false;
  const std::string folder = corvex::LogFolder(true, &existed);
  if (existed) win::OutputDebugStringA("Already exists Log Path");

  const std::string stem = win::FormatA("%s/MorvaneKeldaLog_%s_%d_%s", folder.c_str(), time.c_str(),
                                        int(win::GetCurrentProcessId()), version.c_str());
  // A file started in the same second as the one just closed would reopen that full file;
  // such a name gets a counter before ".log" instead.
  std::string path = stem + ".log";
  for (int n = 1; path == _closedPath || win::fs::FileSize(path) > kRotateBytes; ++n)
    path = stem + "_" + std::to_string(n) + ".log";
  return path;
}

void FileLogger::createNewFile() {
  win::CriticalSectionLock lock(&_lock);
  for (int attempts = 5; gDescriptor.load() < 0 && attempts > 0;) {
    --attempts;
    try {
      _path = buildNewPath();
      // Made here, so that a new file is the owner's alone. Its size now is where the count
      // starts.
      const int fd = ::open(_path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
      struct stat st;
      if (fd < 0 || fstat(fd, &st) != 0) {
        if (fd >= 0) ::close(fd);
        continue;
      }
      _size = int64_t(st.st_size);
      Publish(fd);
    } catch (...) {
      const std::wstring text =
          win::FormatW(L"[MorvaneKelda] %s %s Error: Failed to create file. Will try %d more time\r\n",
                       kLoggerSource, L"FileLogger::createNewFile", attempts);
      win::OutputDebugStringW(text.c_str());
    }
  }
}

void FileLogger::removeOldFiles() {
  win::CriticalSectionLock lock(&_lock);
  FILETIME nowFt;
  win::GetSystemTimeAsFileTime(&nowFt);
  const uint64_t now = FileTimeToU64(nowFt);
  const std::wstring folders[] = {
      win::Utf8ToWide(corvex::LogFolder(false)),
      win::Utf8ToWide(corvex::DumpFolder()),
  };
  const wchar_t* patterns[] = {L"MorvaneKeldaLog_*.log", L"*.dmp"};
  for (int i = 0; i < 2; ++i) {
    win::WIN32_FIND_DATAW fd;
    HANDLE find = win::FindFirstFileW((folders[i] + L"/" + patterns[i]).c_str(), &fd);
    if (find == win::INVALID_HANDLE_VALUE) continue;
    do {
      const std::wstring name = fd.cFileName;
      if (name == L"." || name == L".." || (fd.dwFileAttributes & win::FILE_ATTRIBUTE_DIRECTORY)) continue;
      const uint64_t written = FileTimeToU64(fd.ftLastWriteTime);
      if (now > written && now - written > kMaxAge100ns) win::DeleteFileW((folders[i] + L"/" + name).c_str());
    } while (win::FindNextFileW(find, &fd));
    win::FindClose(find);
  }
}
