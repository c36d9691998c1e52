#include "platform/win/ipc/Index.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/base/Ascii.h"
#include "platform/base/Io.h"
#include "platform/base/UniqueFd.h"
#include "platform/fs/Fs.h"
#include "platform/fs/ReplacingFile.h"
#include "platform/text/Convert.h"

namespace win::ipc {
namespace {

constexpr size_t kMaxIndexBytes = 4u << 20;
constexpr size_t kMaxAtoms = 0x4000;  // ids 0xC000 to 0xFFFF

std::string Escape(const std::wstring& text) {
  std::string out;
  for (char c : WideToUtf8(text)) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\n':
        out += "\\n";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::wstring Unescape(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\\' && i + 1 < text.size()) {
      char n = text[++i];
      c = n == 't' ? '\t' : n == 'r' ? '\r' : n == 'n' ? '\n' : n;
    }
    out += c;
  }
  return Utf8ToWide(out);
}

bool Gone(DWORD pid) { return kill(pid_t(pid), 0) != 0 && errno == ESRCH; }

void RemoveFilesOf(DWORD pid) {
  unlink(IndexPath(pid).c_str());
  unlink(SocketPath(pid).c_str());
}

}  // namespace

std::string WinFolder() {
  const std::string folder = fs::FolderPath(fs::Folder::Run) + "/win";
  return fs::MakePrivateDirectories(folder) ? folder : std::string();
}

std::string IndexPath(DWORD pid) { return WinFolder() + "/" + std::to_string(pid) + ".idx"; }
std::string SocketPath(DWORD pid) { return WinFolder() + "/" + std::to_string(pid) + ".sock"; }

std::string FormatIndex(const std::vector<IndexEntry>& entries) {
  std::string out;
  char hex[24];
  for (const IndexEntry& e : entries) {
    snprintf(hex, sizeof(hex), "%llx", static_cast<unsigned long long>(e.localIndex));
    out += hex;
    out += '\t' + std::to_string(e.threadId) + '\t' + Escape(e.className) + '\t' + Escape(e.title) + '\n';
  }
  return out;
}

std::vector<IndexEntry> ParseIndex(const std::string& text) {
  std::vector<IndexEntry> entries;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) break;  // a last line without its end is not whole
    std::string_view line(text.data() + start, end - start);
    start = end + 1;
    size_t t1 = line.find('\t'), t2 = std::string_view::npos, t3 = std::string_view::npos;
    if (t1 != std::string_view::npos) t2 = line.find('\t', t1 + 1);
    if (t2 != std::string_view::npos) t3 = line.find('\t', t2 + 1);
    if (t3 == std::string_view::npos || t1 == 0) continue;
    IndexEntry e;
    char* stop = nullptr;
    const std::string index(line.substr(0, t1));
    e.localIndex = strtoull(index.c_str(), &stop, 16);
    if (*stop) continue;
    const std::string thread(line.substr(t1 + 1, t2 - t1 - 1));
    e.threadId = DWORD(strtoul(thread.c_str(), &stop, 10));
    if (*stop || thread.empty()) continue;
    e.className = Unescape(line.substr(t2 + 1, t3 - t2 - 1));
    e.title = Unescape(line.substr(t3 + 1));
    entries.push_back(std::move(e));
  }
  return entries;
}

bool WriteOwnIndex(const std::vector<IndexEntry>& entries) {
  if (WinFolder().empty()) return false;
  fs::ReplacingFile file(IndexPath(DWORD(getpid())));
  if (!file.IsOpen()) return false;
  const std::string text = FormatIndex(entries);
  if (fwrite(text.data(), 1, text.size(), file.Stream()) != text.size()) return false;
  return file.Commit();
}

std::optional<std::vector<IndexEntry>> ReadIndexOf(DWORD pid) {
  if (pid != DWORD(getpid()) && Gone(pid)) {
    RemoveFilesOf(pid);
    return std::nullopt;
  }
  base::UniqueFd fd(open(IndexPath(pid).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (!fd) return std::nullopt;
  std::string text;
  if (!base::ReadToEnd(fd.get(), text, kMaxIndexBytes)) return std::nullopt;
  return ParseIndex(text);
}

std::vector<DWORD> OtherPids() {
  std::vector<DWORD> pids;
  const std::string folder = WinFolder();
  if (folder.empty()) return pids;
  DIR* dir = opendir(folder.c_str());
  if (!dir) return pids;
  while (dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    const size_t dot = name.find('.');
    if (dot == 0 || dot == std::string::npos || name.substr(dot) != ".idx") continue;
    if (!std::all_of(name.begin(), name.begin() + long(dot), [](char c) { return c >= '0' && c <= '9'; }))
      continue;
    const unsigned long pid = strtoul(name.c_str(), nullptr, 10);
    if (pid == 0 || pid > 0x7FFFFFFF || pid == unsigned(getpid())) continue;
    pids.push_back(DWORD(pid));
  }
  closedir(dir);
  std::sort(pids.begin(), pids.end());
  std::vector<DWORD> alive;
  for (DWORD pid : pids) {
    if (Gone(pid))
      RemoveFilesOf(pid);
    else
      alive.push_back(pid);
  }
  return alive;
}

void RemoveOwnFiles() { RemoveFilesOf(DWORD(getpid())); }

UINT AtomOf(const std::wstring& name) {
  if (name.empty() || name.find_first_of(L"\r\n") != std::wstring::npos) return 0;
  const std::string wanted = WideToUtf8(name);
  const std::string path = fs::FolderPath(fs::Folder::Run) + "/atoms";
  base::UniqueFd fd(open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!fd || flock(fd.get(), LOCK_EX) != 0) return 0;  // the lock goes with the descriptor
  std::string text;
  if (!base::ReadToEnd(fd.get(), text, kMaxAtoms * 512)) return 0;
  size_t index = 0, start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    if (base::AsciiEqualNoCase(std::string_view(text).substr(start, end - start), wanted))
      return UINT(0xC000 + index);
    ++index;
    start = end + 1;
  }
  if (index >= kMaxAtoms) return 0;
  std::string line = (text.empty() || text.back() == '\n' ? "" : "\n") + wanted + "\n";
  if (lseek(fd.get(), 0, SEEK_END) < 0 || !base::WriteAll(fd.get(), line)) return 0;
  return UINT(0xC000 + index);
}

}  // namespace win::ipc
