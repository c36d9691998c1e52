#include "platform/process/Process.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>
#include <unordered_set>

#include "platform/base/Ascii.h"
#include "platform/base/Io.h"
#include "platform/base/UniqueFd.h"
#include "platform/fs/Fs.h"
#include "platform/process/ProcessObjects.h"
#include "platform/sync/Sync.h"
#include "platform/text/Convert.h"

extern char** environ;

namespace win {
namespace process {
namespace {

std::mutex gRootLock;
std::string gProcRoot = "/proc";

std::string ProcRoot() {
  std::lock_guard<std::mutex> lock(gRootLock);
  return gProcRoot;
}

std::string BaseName(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool EndsWithExe(const std::string& name) { return base::AsciiEndsWithNoCase(name, ".exe"); }

bool IsProgramFile(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// A program path as it is, or without its ".exe" when only that exists.
std::string ProgramAt(const std::string& path) {
  if (IsProgramFile(path)) return path;
  if (EndsWithExe(path)) {
    const std::string bare = path.substr(0, path.size() - 4);
    if (IsProgramFile(bare)) return bare;
  }
  return {};
}

int PidfdOpen(pid_t pid) { return int(syscall(SYS_pidfd_open, pid, 0)); }

}  // namespace

DWORD ErrorFromErrno(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
      return ERROR_FILE_NOT_FOUND;
    case EACCES:
    case EPERM:
      return ERROR_ACCESS_DENIED;
    case ENOMEM:
    case EAGAIN:
      return ERROR_NOT_ENOUGH_MEMORY;
    default:
      return ERROR_INVALID_FUNCTION;
  }
}

bool ParseProcStat(const std::string& text, ProcStat& stat) {
  stat = ProcStat();
  // The name is the text between the first '(' and the last ')': it may hold either.
  const size_t open = text.find('(');
  const size_t close = text.rfind(')');
  if (open == std::string::npos || close == std::string::npos || close < open) return false;
  stat.commandName = text.substr(open + 1, close - open - 1);
  std::istringstream in(text.substr(close + 1));
  for (std::string f; in >> f;) stat.fields.push_back(f);
  return true;
}

bool ReadProcStat(const std::string& processFolder, ProcStat& stat) {
  std::string text;
  if (!fs::ReadWholeFile(processFolder + "/stat", text)) {
    stat = ProcStat();
    return false;
  }
  return ParseProcStat(text, stat);
}

long ProcStat::Number(size_t index) const {
  return index < fields.size() ? std::strtol(fields[index].c_str(), nullptr, 10) : 0;
}

char ProcStat::State() const { return fields.empty() || fields[0].empty() ? '\0' : fields[0][0]; }

std::string ResolveProgram(const std::string& name) {
  if (name.empty()) return {};
  if (name.find('/') != std::string::npos) return ProgramAt(name);
  if (std::string found = ProgramAt(fs::ModuleFolder() + "/" + name); !found.empty()) return found;
  const char* path = std::getenv("PATH");
  const std::string dirs = path ? path : "/usr/bin:/bin";
  for (size_t start = 0; start <= dirs.size();) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    const std::string dir = dirs.substr(start, end - start);
    if (!dir.empty())
      if (std::string found = ProgramAt(dir + "/" + name); !found.empty()) return found;
    start = end + 1;
  }
  return {};
}

std::vector<std::wstring> CommandLineToArgs(std::wstring_view line) {
  std::vector<std::wstring> args;
  size_t i = 0;
  const size_t n = line.size();
  auto blank = [](wchar_t c) { return c == L' ' || c == L'\t'; };
  while (i < n && blank(line[i])) ++i;
  if (i >= n) return args;
  // The program name: up to the closing quote, or the first blank; backslashes are literal.
  std::wstring first;
  if (line[i] == L'"') {
    ++i;
    while (i < n && line[i] != L'"') first += line[i++];
    if (i < n) ++i;
  } else {
    while (i < n && !blank(line[i])) first += line[i++];
  }
  args.push_back(first);
  for (;;) {
    while (i < n && blank(line[i])) ++i;
    if (i >= n) break;
    std::wstring arg;
    bool quoted = false;
    while (i < n && (quoted || !blank(line[i]))) {
      if (line[i] == L'\\') {
        size_t slashes = 0;
        while (i < n && line[i] == L'\\') ++slashes, ++i;
        if (i < n && line[i] == L'"') {
          arg.append(slashes / 2, L'\\');
          if (slashes % 2) {
            arg += L'"';
            ++i;
          }
        } else {
          arg.append(slashes, L'\\');
        }
        continue;
      }
      if (line[i] == L'"') {
        if (quoted && i + 1 < n && line[i + 1] == L'"') {
          arg += L'"';
          i += 2;
          continue;
        }
        quoted = !quoted;
        ++i;
        continue;
      }
      arg += line[i++];
    }
    args.push_back(arg);
  }
  return args;
}

namespace {

// Starts program with argv; the child's signal dispositions and mask are the defaults, not
// whatever this process set for itself. stdoutFd >= 0 becomes its standard output.
int Spawn(const std::string& program, const std::vector<std::string>& argv, const std::string& directory,
          int stdoutFd, pid_t& pid) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (stdoutFd >= 0) {
    posix_spawn_file_actions_adddup2(&actions, stdoutFd, 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  }
  if (!directory.empty()) posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGCHLD);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  const bool searchPath = program.find('/') == std::string::npos;
  const int started = searchPath
                          ? posix_spawnp(&pid, program.c_str(), &actions, &attributes, args.data(), environ)
                          : posix_spawn(&pid, program.c_str(), &actions, &attributes, args.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  return started;
}

DWORD ExitStatus(int status) {
  return WIFEXITED(status) ? DWORD(WEXITSTATUS(status)) : DWORD(128 + WTERMSIG(status));
}

}  // namespace

DWORD RunAndWait(const std::string& program, const std::vector<std::string>& args, DWORD& exitCode) {
  std::vector<std::string> argv{program};
  argv.insert(argv.end(), args.begin(), args.end());
  pid_t pid = 0;
  if (const int started = Spawn(program, argv, {}, -1, pid); started != 0) return ErrorFromErrno(started);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return ErrorFromErrno(errno);
  }
  exitCode = ExitStatus(status);
  return ERROR_SUCCESS;
}

DWORD RunAndCapture(const std::string& program, const std::vector<std::string>& args, std::string& output,
                    DWORD& exitCode, DWORD timeoutMs, int cancelFd) {
  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0) return ErrorFromErrno(errno);
  base::UniqueFd reader(pipeFds[0]), writer(pipeFds[1]);
  std::vector<std::string> argv{program};
  argv.insert(argv.end(), args.begin(), args.end());
  pid_t pid = 0;
  const int started = Spawn(program, argv, {}, writer.get(), pid);
  writer.reset();
  if (started != 0) return ErrorFromErrno(started);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  output.clear();
  bool timedOut = false, cancelled = false;
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      timedOut = true;
      break;
    }
    pollfd p[2] = {{reader.get(), POLLIN, 0}, {cancelFd, POLLIN, 0}};
    const int ready = ::poll(p, cancelFd >= 0 ? 2 : 1, int(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) continue;
    if (cancelFd >= 0 && p[1].revents != 0) {
      cancelled = true;
      break;
    }
    char buffer[4096];
    const ssize_t got = ::read(reader.get(), buffer, sizeof(buffer));
    if (got < 0 && errno == EINTR) continue;
    // A read error ends the output as the end does.
    if (got <= 0) break;
    output.append(buffer, size_t(got));
  }
  reader.reset();
  if (timedOut || cancelled) ::kill(pid, SIGKILL);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (timedOut) return ERROR_TIMEOUT;
  if (cancelled) return ERROR_CANCELLED;
  exitCode = ExitStatus(status);
  return ERROR_SUCCESS;
}

// --- Process handles --------------------------------------------------------------------------

ProcessState::~ProcessState() {
  if (pidfd >= 0) ::close(pidfd);
  if (child && !reaped) {
    // Nobody holds a handle any more, but the child still has to be reaped when it ends.
    const pid_t orphan = pid;
    std::thread([orphan] {
      int status = 0;
      while (waitpid(orphan, &status, 0) < 0 && errno == EINTR) {
      }
    }).detach();
  }
}

bool ProcessState::Ended() {
  std::lock_guard<std::mutex> lock(m);
  if (reaped) return true;
  if (child) {
    int status = 0;
    const pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) {
      reaped = true;
      exitCode = terminatedWith.value_or(ExitStatus(status));
      return true;
    }
    if (r < 0 && errno == ECHILD) {
      reaped = true;
      exitCode = terminatedWith.value_or(0);
      return true;
    }
    return false;
  }
  bool gone = false;
  if (pidfd >= 0) {
    pollfd p{pidfd, POLLIN, 0};
    gone = ::poll(&p, 1, 0) > 0;
  } else {
    gone = ::kill(pid, 0) != 0 && errno == ESRCH;
  }
  if (gone) {
    reaped = true;
    exitCode = terminatedWith.value_or(0);
  }
  return gone;
}

namespace {

std::mutex gObjectsLock;
std::unordered_set<const sync::WaitObject*> gObjects;

class ProcessObject : public sync::WaitObject {
 public:
  explicit ProcessObject(std::shared_ptr<ProcessState> state) : _state(std::move(state)) {
    std::lock_guard<std::mutex> lock(gObjectsLock);
    gObjects.insert(this);
  }
  ~ProcessObject() override {
    std::lock_guard<std::mutex> lock(gObjectsLock);
    gObjects.erase(this);
  }
  bool Ready(DWORD) override { return _state->Ended(); }
  void Take(DWORD) override {}
  bool NeedsPolling() const override { return true; }
  const std::shared_ptr<ProcessState>& State() const { return _state; }

 private:
  std::shared_ptr<ProcessState> _state;
};

}  // namespace

HANDLE NewProcessHandle(std::shared_ptr<ProcessState> state) {
  return sync::Register(new ProcessObject(std::move(state)));
}

std::shared_ptr<ProcessState> StateOf(HANDLE handle) {
  auto lock = sync::LockWaits();  // keeps the object from being closed while it is looked at
  std::lock_guard<std::mutex> objects(gObjectsLock);
  auto* object = static_cast<const sync::WaitObject*>(handle);
  if (!gObjects.count(object)) return nullptr;
  return static_cast<const ProcessObject*>(object)->State();
}

namespace {

// A child just started becomes a process object; info, when given, gets its handles (else it
// is reaped when it ends).
void AdoptChild(pid_t pid, PROCESS_INFORMATION* info) {
  auto state = std::make_shared<ProcessState>();
  state->pid = pid;
  state->child = true;
  state->pidfd = PidfdOpen(pid);
  if (info) {
    info->hProcess = NewProcessHandle(state);
    info->hThread = NewProcessHandle(state);
    info->dwProcessId = DWORD(pid);
    info->dwThreadId = DWORD(pid);
  }
}

}  // namespace

DWORD StartProcess(const std::string& program, const std::vector<std::string>& argv,
                   const std::string& directory, PROCESS_INFORMATION* info) {
  pid_t pid = 0;
  if (const int started = Spawn(program, argv, directory, -1, pid); started != 0)
    return ErrorFromErrno(started);
  AdoptChild(pid, info);
  return ERROR_SUCCESS;
}

DWORD StartProgram(const std::string& program, const std::vector<std::string>& args,
                   PROCESS_INFORMATION* info) {
  std::vector<std::string> argv{program};
  argv.insert(argv.end(), args.begin(), args.end());
  return StartProcess(program, argv, {}, info);
}

DWORD StartOpenProgram(int fd, const std::string& name, const std::vector<std::string>& args,
                       PROCESS_INFORMATION* info) {
  if (fd < 0 || ::fcntl(fd, F_GETFD) < 0) return ERROR_INVALID_HANDLE;
  std::vector<std::string> argvText{name};
  argvText.insert(argvText.end(), args.begin(), args.end());
  // Everything the child touches is made before fork: after it, only calls that are safe in a
  // copy of a threaded process.
  std::vector<char*> argv;
  for (auto& a : argvText) argv.push_back(a.data());
  argv.push_back(nullptr);
  // The child tells why its exec failed over this pipe; a successful exec closes it unwritten.
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) return ErrorFromErrno(errno);
  // No handler of this process may run in the child before its dispositions are reset.
  sigset_t all, previous;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &previous);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(report[0]);
    struct sigaction defaults {};
    defaults.sa_handler = SIG_DFL;
    ::sigaction(SIGPIPE, &defaults, nullptr);
    ::sigaction(SIGCHLD, &defaults, nullptr);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    int error = 0;
    const int program = ::fcntl(fd, F_DUPFD, 3);
    if (program < 0) {
      error = errno;
    } else {
      ::fexecve(program, argv.data(), environ);
      error = errno;
    }
    while (::write(report[1], &error, sizeof(error)) < 0 && errno == EINTR) {
    }
    ::_exit(127);
  }
  const int forkError = errno;
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  ::close(report[1]);
  if (pid < 0) {
    ::close(report[0]);
    return ErrorFromErrno(forkError);
  }
  int childError = 0;
  const size_t got = base::ReadAll(report[0], &childError, sizeof(childError));
  ::close(report[0]);
  if (got == sizeof(childError)) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return ErrorFromErrno(childError);
  }
  AdoptChild(pid, info);
  return ERROR_SUCCESS;
}

namespace test {
void SetProcRoot(std::string root) {
  std::lock_guard<std::mutex> lock(gRootLock);
  gProcRoot = root.empty() ? std::string("/proc") : std::move(root);
}
}  // namespace test

}  // namespace process

BOOL CreateProcessW(const wchar_t* applicationName, wchar_t* commandLine, void*, void*, BOOL, DWORD, void*,
                    const wchar_t* currentDirectory, STARTUPINFOW*, PROCESS_INFORMATION* info) {
  std::vector<std::wstring> args = process::CommandLineToArgs(commandLine ? commandLine : L"");
  std::wstring programName;
  if (applicationName && *applicationName) {
    programName = applicationName;
    if (args.empty()) args.push_back(programName);
  } else if (!args.empty()) {
    programName = args[0];
  }
  if (programName.empty()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const std::string program = process::ResolveProgram(WideToUtf8(programName));
  if (program.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return FALSE;
  }
  std::vector<std::string> argv;
  for (const auto& a : args) argv.push_back(WideToUtf8(a));
  const std::string directory = currentDirectory ? WideToUtf8(currentDirectory) : std::string();
  if (const DWORD error = process::StartProcess(program, argv, directory, info); error != ERROR_SUCCESS) {
    SetLastError(error);
    return FALSE;
  }
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

HANDLE OpenProcess(DWORD access, BOOL, DWORD processId) {
  const pid_t pid = pid_t(processId);
  if (pid <= 0 || ::kill(pid, 0) != 0) {
    if (pid > 0 && errno == EPERM) {
      if (access & (PROCESS_TERMINATE | 0x00010000 /* DELETE */)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
      }
    } else {
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
  }
  auto state = std::make_shared<process::ProcessState>();
  state->pid = pid;
  state->pidfd = process::PidfdOpen(pid);
  if (state->pidfd < 0 && errno == ESRCH) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return process::NewProcessHandle(std::move(state));
}

BOOL TerminateProcess(HANDLE process, UINT exitCode) {
  const auto state = process::StateOf(process);
  if (!state) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (state->Ended()) {
    SetLastError(ERROR_ACCESS_DENIED);  // Windows answers so for a process that has ended
    return FALSE;
  }
  {
    std::lock_guard<std::mutex> lock(state->m);
    state->terminatedWith = DWORD(exitCode);
  }
  const int sent = state->pidfd >= 0 ? int(syscall(SYS_pidfd_send_signal, state->pidfd, SIGKILL, nullptr, 0))
                                     : ::kill(state->pid, SIGKILL);
  if (sent != 0) {
    SetLastError(process::ErrorFromErrno(errno));
    return FALSE;
  }
  return TRUE;
}

BOOL GetExitCodeProcess(HANDLE process, DWORD* exitCode) {
  const auto state = process::StateOf(process);
  if (!state || !exitCode) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  const bool ended = state->Ended();
  std::lock_guard<std::mutex> lock(state->m);
  *exitCode = ended ? state->exitCode : STILL_ACTIVE;
  return TRUE;
}

DWORD GetProcessId(HANDLE process) {
  const auto state = process::StateOf(process);
  return state ? DWORD(state->pid) : 0;
}

DWORD WaitForInputIdle(HANDLE process, DWORD milliseconds) {
  const auto state = process::StateOf(process);
  if (!state) {
    SetLastError(ERROR_INVALID_HANDLE);
    return WAIT_FAILED;
  }
  using Steady = std::chrono::steady_clock;
  const auto deadline = milliseconds == INFINITE ? Steady::time_point::max()
                                                 : Steady::now() + std::chrono::milliseconds(milliseconds);
  const std::string folder = "/proc/" + std::to_string(state->pid);
  for (;;) {
    if (state->Ended()) return WAIT_FAILED;
    process::ProcStat stat;
    if (!process::ReadProcStat(folder, stat)) return WAIT_FAILED;
    if (stat.fields.empty() || stat.fields[0] == "Z" || stat.fields[0] == "X") return WAIT_FAILED;
    if (stat.fields[0] == "S") return 0;
    if (Steady::now() >= deadline) return WAIT_TIMEOUT;
    // Nothing announces the change of state: look again shortly, or as soon as it ends.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Steady::now()).count();
    const int pause = int(std::clamp<long long>(left, 0, 2));
    if (state->pidfd >= 0) {
      pollfd p{state->pidfd, POLLIN, 0};
      ::poll(&p, 1, pause);
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(pause));
    }
  }
}

// --- The process list -------------------------------------------------------------------------

namespace {

class SnapshotObject : public sync::WaitObject {
 public:
  std::vector<PROCESSENTRY32W> entries;
  size_t next = 0;

  SnapshotObject() {
    std::lock_guard<std::mutex> lock(process::gObjectsLock);
    process::gObjects.insert(this);
  }
  ~SnapshotObject() override {
    std::lock_guard<std::mutex> lock(process::gObjectsLock);
    process::gObjects.erase(this);
  }
  bool Ready(DWORD) override { return false; }
  void Take(DWORD) override {}
};

SnapshotObject* SnapshotOf(HANDLE handle) {
  std::lock_guard<std::mutex> lock(process::gObjectsLock);
  auto* object = static_cast<sync::WaitObject*>(handle);
  if (!process::gObjects.count(object)) return nullptr;
  return dynamic_cast<SnapshotObject*>(object);
}

// The executable's path of one process folder; empty when it cannot be read.
std::string ExecutablePath(const std::string& folder) {
  char target[4096];
  const ssize_t n = ::readlink((folder + "/exe").c_str(), target, sizeof(target) - 1);
  if (n <= 0) return std::string();
  std::string path(target, size_t(n));
  const std::string deleted = " (deleted)";
  if (path.size() > deleted.size() &&
      path.compare(path.size() - deleted.size(), deleted.size(), deleted) == 0)
    path.resize(path.size() - deleted.size());
  return path;
}

// The executable's file name of one process folder (see the header for the fall-backs).
std::string ExecutableName(const std::string& folder, const std::string& commandName) {
  if (const std::string path = ExecutablePath(folder); !path.empty()) return process::BaseName(path);
  std::string cmdline;
  if (fs::ReadWholeFile(folder + "/cmdline", cmdline) && !cmdline.empty() && cmdline[0] != '\0')
    return process::BaseName(std::string(cmdline.c_str()));
  return commandName;
}

void CopyName(wchar_t* to, const std::string& utf8) {
  const std::wstring wide = Utf8ToWide(utf8);
  const size_t n = std::min(wide.size(), size_t(MAX_PATH - 1));
  std::wmemcpy(to, wide.data(), n);
  to[n] = L'\0';
}

BOOL Fill(HANDLE snapshot, PROCESSENTRY32W* entry, bool first) {
  SnapshotObject* s = SnapshotOf(snapshot);
  if (!s) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (!entry || entry->dwSize != sizeof(PROCESSENTRY32W)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (first) s->next = 0;
  if (s->next >= s->entries.size()) {
    SetLastError(ERROR_NO_MORE_FILES);
    return FALSE;
  }
  *entry = s->entries[s->next++];
  return TRUE;
}

// The process folders of the process list, in ascending id order; false when the list
// cannot be read.
bool ListProcessFolders(const std::string& root, std::vector<std::pair<unsigned long, std::string>>& pids) {
  DIR* dir = ::opendir(root.c_str());
  if (!dir) return false;
  while (dirent* d = ::readdir(dir)) {
    char* end = nullptr;
    const unsigned long pid = std::strtoul(d->d_name, &end, 10);
    if (d->d_name[0] >= '0' && d->d_name[0] <= '9' && end && *end == '\0') pids.emplace_back(pid, d->d_name);
  }
  ::closedir(dir);
  std::sort(pids.begin(), pids.end());
  return true;
}

DWORD CopyCut(wchar_t* to, DWORD size, const std::string& utf8) {
  if (!to || size == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  const std::wstring wide = Utf8ToWide(utf8);
  const size_t n = std::min<size_t>(wide.size(), size - 1);
  std::wmemcpy(to, wide.data(), n);
  to[n] = L'\0';
  SetLastError(n < wide.size() ? ERROR_INSUFFICIENT_BUFFER : ERROR_SUCCESS);
  return DWORD(n);
}

// The main module's path of a process handle, or empty with the error set.
std::string MainModulePath(HANDLE process) {
  const auto state = process::StateOf(process);
  if (!state) {
    SetLastError(ERROR_INVALID_HANDLE);
    return std::string();
  }
  std::string path = ExecutablePath(process::ProcRoot() + "/" + std::to_string(state->pid));
  if (path.empty()) SetLastError(ERROR_ACCESS_DENIED);
  return path;
}

}  // namespace

BOOL EnumProcesses(DWORD* processIds, DWORD bytes, DWORD* bytesReturned) {
  if (!bytesReturned || (!processIds && bytes > 0)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::vector<std::pair<unsigned long, std::string>> pids;
  if (!ListProcessFolders(process::ProcRoot(), pids)) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
  }
  const size_t fit = std::min<size_t>(pids.size(), bytes / sizeof(DWORD));
  for (size_t i = 0; i < fit; ++i) processIds[i] = DWORD(pids[i].first);
  *bytesReturned = DWORD(fit * sizeof(DWORD));
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

DWORD GetModuleFileNameExW(HANDLE process, HMODULE, wchar_t* fileName, DWORD size) {
  const std::string path = MainModulePath(process);
  return path.empty() ? 0 : CopyCut(fileName, size, path);
}

DWORD GetModuleBaseNameW(HANDLE process, HMODULE, wchar_t* baseName, DWORD size) {
  const std::string path = MainModulePath(process);
  return path.empty() ? 0 : CopyCut(baseName, size, process::BaseName(path));
}

BOOL process::AskToExit(HANDLE process) {
  const auto state = process::StateOf(process);
  if (!state) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  const int sent = state->pidfd >= 0 ? int(syscall(SYS_pidfd_send_signal, state->pidfd, SIGTERM, nullptr, 0))
                                     : ::kill(state->pid, SIGTERM);
  if (sent != 0) {
    SetLastError(process::ErrorFromErrno(errno));
    return FALSE;
  }
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

HANDLE CreateToolhelp32Snapshot(DWORD flags, DWORD) {
  if (!(flags & TH32CS_SNAPPROCESS)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  const std::string root = process::ProcRoot();
  std::vector<std::pair<unsigned long, std::string>> pids;
  if (!ListProcessFolders(root, pids)) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return INVALID_HANDLE_VALUE;
  }
  auto* snapshot = new SnapshotObject();
  for (const auto& [pid, name] : pids) {
    const std::string folder = root + "/" + name;
    std::string text;
    // A process that ended since the folder was listed is simply not in the snapshot.
    if (!fs::ReadWholeFile(folder + "/stat", text)) continue;
    process::ProcStat stat;
    process::ParseProcStat(text, stat);
    PROCESSENTRY32W e{};
    e.dwSize = sizeof(e);
    e.th32ProcessID = DWORD(pid);
    e.th32ParentProcessID = DWORD(stat.Number(1));
    e.cntThreads = stat.fields.size() > 17 ? DWORD(stat.Number(17)) : 1;
    e.pcPriClassBase = 8;
    CopyName(e.szExeFile, ExecutableName(folder, stat.commandName));
    snapshot->entries.push_back(e);
  }
  return sync::Register(snapshot);
}

BOOL Process32FirstW(HANDLE snapshot, PROCESSENTRY32W* entry) { return Fill(snapshot, entry, true); }
BOOL Process32NextW(HANDLE snapshot, PROCESSENTRY32W* entry) { return Fill(snapshot, entry, false); }

}  // namespace win
