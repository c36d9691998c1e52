#include "platform/service/Service.h"

#include <fcntl.h>
#include <systemd/sd-daemon.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <deque>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/base/Io.h"
#include "platform/base/UniqueFd.h"
#include "platform/fs/Fs.h"
#include "platform/process/Process.h"
#include "platform/text/Convert.h"

namespace win {

struct SC_HANDLE__ {
  bool manager = false;
  std::string name;  // the service's name, for a service handle
};

namespace {

// A control that only asks for the last reported status, without reaching the handler.
constexpr DWORD kControlQuery = 0;
constexpr auto kControlReplyTimeout = std::chrono::milliseconds(5000);

std::string RunPath(const std::string& name, const char* suffix) {
  return fs::FolderPath(fs::Folder::Run) + "/" + name + suffix;
}

std::string UnitFolder() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  std::string base = config && *config
                         ? config
                         : std::string(std::getenv("HOME") ? std::getenv("HOME") : "/tmp") + "/.config";
  return base + "/systemd/user";
}

std::string UnitPath(const std::string& name) { return UnitFolder() + "/" + name + ".service"; }

bool UnitExists(const std::string& name) {
  struct stat st;
  return lstat(UnitPath(name).c_str(), &st) == 0;
}

// A start waits for the unit's readiness, which systemd itself gives up on after 90 s; a
// manager that does not answer at all must not hold the caller for ever.
constexpr DWORD kSystemctlTimeoutMs = 120000;

bool Systemctl(const std::vector<std::string>& args) {
  std::vector<std::string> all = {"--user"};
  all.insert(all.end(), args.begin(), args.end());
  DWORD code = 0;
  std::string output;
  return process::RunAndCapture("systemctl", all, output, code, kSystemctlTimeoutMs) == ERROR_SUCCESS && code == 0;
}

// The pid of the running service, or 0 when none runs: the running service holds its pid
// file locked.
pid_t RunningPid(const std::string& name) {
  const base::UniqueFd fd(open(RunPath(name, ".pid").c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd) return 0;
  pid_t pid = 0;
  if (flock(fd.get(), LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
    char text[32] = {};
    if (base::ReadSome(fd.get(), text, sizeof(text) - 1) > 0) pid = pid_t(std::atoi(text));
  }
  return pid;
}

bool SocketAddress(const std::string& path, sockaddr_un& address) {
  std::memset(&address, 0, sizeof(address));
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof(address.sun_path)) return false;
  std::memcpy(address.sun_path, path.data(), path.size());
  return true;
}

// Sends one control over the service's socket and reads the status it answers with.
BOOL SendControl(const std::string& name, DWORD control, SERVICE_STATUS* status) {
  sockaddr_un address;
  if (!SocketAddress(RunPath(name, ".sock"), address) || RunningPid(name) == 0) {
    SetLastError(ERROR_SERVICE_NOT_ACTIVE);
    return FALSE;
  }
  const base::UniqueFd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd) {
    SetLastError(process::ErrorFromErrno(errno));
    return FALSE;
  }
  SERVICE_STATUS reply = {};
  const auto deadline = std::chrono::steady_clock::now() + kControlReplyTimeout;
  const bool ok = connect(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
                  base::SendAll(fd.get(), &control, sizeof(control)) &&
                  base::ReadAllBefore(fd.get(), &reply, sizeof(reply), deadline) == sizeof(reply);
  if (!ok) {
    SetLastError(ERROR_SERVICE_NOT_ACTIVE);
    return FALSE;
  }
  if (status) *status = reply;
  return TRUE;
}

// systemd reads ExecStart= words with C-like quoting and expands '%' specifiers.
std::string UnitWord(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    if (c == '%') out += '%';
    out += c;
  }
  return out + "\"";
}

// The words of an ExecStart= value, as systemd splits them: its prefixes dropped, "..." and
// '...' grouping, a backslash taking the next character as it is, "%%" a percent sign.
std::vector<std::string> UnitWords(const std::string& value) {
  std::vector<std::string> words;
  size_t i = value.find_first_not_of("@-:+!");
  if (i == std::string::npos) return words;
  std::string word;
  bool inWord = false;
  char quote = 0;
  for (; i < value.size(); ++i) {
    const char c = value[i];
    if (c == '\\' && i + 1 < value.size()) {
      word += value[++i];
      inWord = true;
    } else if (c == '%' && i + 1 < value.size() && value[i + 1] == '%') {
      word += '%';
      ++i;
      inWord = true;
    } else if (quote) {
      if (c == quote)
        quote = 0;
      else
        word += c;
    } else if (c == '"' || c == '\'') {
      quote = c;
      inWord = true;
    } else if (c == ' ' || c == '\t') {
      if (inWord) words.push_back(word);
      word.clear();
      inWord = false;
    } else {
      word += c;
      inWord = true;
    }
  }
  if (inWord) words.push_back(word);
  return words;
}

// The value of a key of the unit's [Service] or [Unit] section; false when it has none.
bool UnitSetting(const std::string& name, const char* section, const char* key, std::string& value) {
  std::ifstream unit(UnitPath(name));
  std::string line, current;
  const std::string prefix = std::string(key) + "=";
  while (std::getline(unit, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty() && line[0] == '[') current = line;
    if (current == section && line.rfind(prefix, 0) == 0) {
      value = line.substr(prefix.size());
      return true;
    }
  }
  return false;
}

bool StartedBySystemd() { return std::getenv("INVOCATION_ID") != nullptr; }

// A unit that systemd manages (and not a service started by hand beside it): start, stop and
// status go through systemctl.
bool ManagedBySystemd(const std::string& name) {
  return svc::SystemdRuns() && UnitExists(name) && RunningPid(name) == 0;
}

std::string UnitValue(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n' || c == '\r') continue;
    if (c == '%') out += '%';
    out += c;
  }
  return out;
}

// --- The dispatcher of the running service -------------------------------------------------------
struct Dispatcher {
  std::string name;
  std::mutex lock;
  SERVICE_STATUS status = {SERVICE_WIN32_OWN_PROCESS, SERVICE_START_PENDING, 0, 0, 0, 0, 0};
  LPHANDLER_FUNCTION_EX handler = nullptr;
  void* context = nullptr;
  // Device events wait here for the dispatcher's thread, which hands them to the handler.
  std::deque<std::pair<DWORD, std::vector<uint8_t>>> deviceEvents;
  base::UniqueFd deviceEventsReady;  // an eventfd
};

std::mutex gDispatcherLock;
Dispatcher* gDispatcher = nullptr;

// Only processes of the service's own user may control it.
bool PeerIsOurUser(int fd) {
  ucred cred = {};
  socklen_t size = sizeof(cred);
  return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &size) == 0 && cred.uid == geteuid();
}

void Deliver(Dispatcher& d, DWORD control) {
  LPHANDLER_FUNCTION_EX handler;
  void* context;
  {
    std::lock_guard<std::mutex> lock(d.lock);
    handler = d.handler;
    context = d.context;
  }
  if (handler) handler(control, 0, nullptr, context);
}

void DeliverDeviceEvents(Dispatcher& d) {
  uint64_t count;
  if (read(d.deviceEventsReady.get(), &count, sizeof(count)) < 0) {
    // Nothing was pending: the queue below tells.
  }
  for (;;) {
    std::pair<DWORD, std::vector<uint8_t>> event;
    LPHANDLER_FUNCTION_EX handler;
    void* context;
    {
      std::lock_guard<std::mutex> lock(d.lock);
      if (d.deviceEvents.empty()) return;
      event = std::move(d.deviceEvents.front());
      d.deviceEvents.pop_front();
      handler = d.handler;
      context = d.context;
    }
    if (handler) handler(SERVICE_CONTROL_DEVICEEVENT, event.first, event.second.data(), context);
  }
}

void ServeControl(Dispatcher& d, int listener) {
  const base::UniqueFd fd(accept4(listener, nullptr, nullptr, SOCK_CLOEXEC));
  if (!fd) return;
  DWORD control = 0;
  const auto deadline = std::chrono::steady_clock::now() + kControlReplyTimeout;
  if (PeerIsOurUser(fd.get()) &&
      base::ReadAllBefore(fd.get(), &control, sizeof(control), deadline) == sizeof(control)) {
    if (control != kControlQuery) Deliver(d, control);
    SERVICE_STATUS reply;
    {
      std::lock_guard<std::mutex> lock(d.lock);
      reply = d.status;
    }
    base::SendAll(fd.get(), &reply, sizeof(reply));
  }
}

}  // namespace

SC_HANDLE OpenSCManagerW(const wchar_t*, const wchar_t*, DWORD) {
  auto* h = new SC_HANDLE__;
  h->manager = true;
  return h;
}

SC_HANDLE CreateServiceW(SC_HANDLE manager, const wchar_t* serviceName, const wchar_t* displayName, DWORD,
                         DWORD, DWORD startType, DWORD, const wchar_t* binaryPathName, const wchar_t*, DWORD*,
                         const wchar_t*, const wchar_t*, const wchar_t*) {
  if (!manager || !manager->manager || !serviceName || !*serviceName || !binaryPathName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (!svc::SystemdRuns()) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return nullptr;
  }
  const std::string name = WideToUtf8(serviceName);
  if (name.find('/') != std::string::npos) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (!fs::MakeDirectories(UnitFolder())) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  base::UniqueFd fd(open(UnitPath(name).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
  if (!fd) {
    SetLastError(errno == EEXIST ? ERROR_SERVICE_EXISTS : process::ErrorFromErrno(errno));
    return nullptr;
  }
  const std::string unit =
      svc::UnitText(name, displayName ? WideToUtf8(displayName) : name, WideToUtf8(binaryPathName));
  const bool written = base::WriteAll(fd.get(), unit) && fd.reset() == 0;
  if (!written) {
    unlink(UnitPath(name).c_str());
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  Systemctl({"daemon-reload"});
  if (startType == SERVICE_AUTO_START && !Systemctl({"enable", name + ".service"})) {
    // Half an installation helps nobody: the unit goes again, and the caller hears why.
    unlink(UnitPath(name).c_str());
    Systemctl({"daemon-reload"});
    SetLastError(ERROR_SERVICE_DISABLED);
    return nullptr;
  }
  auto* h = new SC_HANDLE__;
  h->name = name;
  return h;
}

SC_HANDLE OpenServiceW(SC_HANDLE manager, const wchar_t* serviceName, DWORD) {
  if (!manager || !manager->manager || !serviceName || !*serviceName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const std::string name = WideToUtf8(serviceName);
  if (name.find('/') != std::string::npos || (!UnitExists(name) && RunningPid(name) == 0)) {
    SetLastError(ERROR_SERVICE_DOES_NOT_EXIST);
    return nullptr;
  }
  auto* h = new SC_HANDLE__;
  h->name = name;
  return h;
}

BOOL DeleteService(SC_HANDLE service) {
  if (!service || service->manager) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (!UnitExists(service->name)) {
    SetLastError(ERROR_SERVICE_DOES_NOT_EXIST);
    return FALSE;
  }
  if (svc::SystemdRuns()) Systemctl({"disable", service->name + ".service"});
  if (unlink(UnitPath(service->name).c_str()) != 0) {
    SetLastError(process::ErrorFromErrno(errno));
    return FALSE;
  }
  if (svc::SystemdRuns()) Systemctl({"daemon-reload"});
  return TRUE;
}

BOOL StartServiceW(SC_HANDLE service, DWORD, const wchar_t**) {
  if (!service || service->manager) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (RunningPid(service->name) != 0) {
    SetLastError(ERROR_SERVICE_ALREADY_RUNNING);
    return FALSE;
  }
  if (!svc::SystemdRuns()) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
  }
  if (!UnitExists(service->name)) {
    SetLastError(ERROR_SERVICE_DOES_NOT_EXIST);
    return FALSE;
  }
  if (!Systemctl({"start", service->name + ".service"})) {
    SetLastError(ERROR_SERVICE_REQUEST_TIMEOUT);
    return FALSE;
  }
  return TRUE;
}

BOOL ControlService(SC_HANDLE service, DWORD control, SERVICE_STATUS* status) {
  if (!service || service->manager || control == kControlQuery) {
    SetLastError(service ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (control == SERVICE_CONTROL_STOP && ManagedBySystemd(service->name)) {
    if (!Systemctl({"is-active", "--quiet", service->name + ".service"})) {
      SetLastError(ERROR_SERVICE_NOT_ACTIVE);
      return FALSE;
    }
    if (!Systemctl({"stop", service->name + ".service"})) {
      SetLastError(ERROR_SERVICE_REQUEST_TIMEOUT);
      return FALSE;
    }
    if (status) *status = {SERVICE_WIN32_OWN_PROCESS, SERVICE_STOPPED, 0, 0, 0, 0, 0};
    return TRUE;
  }
  return SendControl(service->name, control, status);
}

BOOL QueryServiceStatus(SC_HANDLE service, SERVICE_STATUS* status) {
  if (!service || service->manager || !status) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (SendControl(service->name, kControlQuery, status)) return TRUE;
  const bool active =
      ManagedBySystemd(service->name) && Systemctl({"is-active", "--quiet", service->name + ".service"});
  *status = {SERVICE_WIN32_OWN_PROCESS, active ? SERVICE_RUNNING : SERVICE_STOPPED, 0, 0, 0, 0, 0};
  return TRUE;
}

BOOL QueryServiceConfigW(SC_HANDLE service, QUERY_SERVICE_CONFIGW* config, DWORD bufferSize,
                         DWORD* bytesNeeded) {
  if (!service || service->manager || !bytesNeeded) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  std::wstring binaryPath, displayName;
  std::string execStart, description;
  if (UnitExists(service->name)) {
    UnitSetting(service->name, "[Service]", "ExecStart", execStart);
    const std::vector<std::string> words = UnitWords(execStart);
    for (size_t i = 0; i < words.size(); ++i) {
      const std::wstring word = Utf8ToWide(words[i]);
      if (i) binaryPath += L' ';
      const bool quote = words.size() > 1 && word.find_first_of(L" \t") != std::wstring::npos;
      binaryPath += quote ? L"\"" + word + L"\"" : word;
    }
    if (UnitSetting(service->name, "[Unit]", "Description", description))
      displayName = Utf8ToWide(description);
  } else if (const pid_t pid = RunningPid(service->name)) {
    char exe[4096];
    const ssize_t n = readlink(("/proc/" + std::to_string(pid) + "/exe").c_str(), exe, sizeof(exe));
    if (n > 0) binaryPath = Utf8ToWide(std::string(exe, size_t(n)));
  } else {
    SetLastError(ERROR_SERVICE_DOES_NOT_EXIST);
    return FALSE;
  }
  const std::wstring empty;
  const std::wstring* texts[] = {&binaryPath, &empty, &empty, &empty, &displayName};
  DWORD needed = sizeof(QUERY_SERVICE_CONFIGW);
  for (const std::wstring* t : texts) needed += DWORD((t->size() + 1) * sizeof(wchar_t));
  *bytesNeeded = needed;
  if (!config || bufferSize < needed) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  *config = QUERY_SERVICE_CONFIGW{};
  config->dwServiceType = SERVICE_WIN32_OWN_PROCESS;
  auto* next = reinterpret_cast<wchar_t*>(config + 1);
  wchar_t** fields[] = {&config->lpBinaryPathName, &config->lpLoadOrderGroup, &config->lpDependencies,
                        &config->lpServiceStartName, &config->lpDisplayName};
  for (size_t i = 0; i < std::size(fields); ++i) {
    *fields[i] = next;
    std::wmemcpy(next, texts[i]->c_str(), texts[i]->size() + 1);
    next += texts[i]->size() + 1;
  }
  return TRUE;
}

BOOL CloseServiceHandle(SC_HANDLE handle) {
  if (!handle) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  delete handle;
  return TRUE;
}

BOOL StartServiceCtrlDispatcherW(const SERVICE_TABLE_ENTRYW* table) {
  if (!table || !table->lpServiceName || !table->lpServiceProc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const char* started = std::getenv("KELDA_SERVICE_NAME");
  const std::string name = WideToUtf8(table->lpServiceName);
  if (!started || name != started || name.find('/') != std::string::npos) {
    SetLastError(ERROR_FAILED_SERVICE_CONTROLLER_CONNECT);
    return FALSE;
  }
  const std::string pidPath = RunPath(name, ".pid");
  const std::string socketPath = RunPath(name, ".sock");
  // Under systemd the manager keeps the service's state and stops it with SIGTERM: the pid
  // file and the control socket are for services started by hand.
  const bool ownControl = !StartedBySystemd();
  sockaddr_un address;
  if (!SocketAddress(socketPath, address)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  base::UniqueFd pidFile;
  base::UniqueFd listener;
  if (ownControl) {
    pidFile.reset(open(pidPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!pidFile) {
      SetLastError(process::ErrorFromErrno(errno));
      return FALSE;
    }
    if (flock(pidFile.get(), LOCK_EX | LOCK_NB) != 0) {
      SetLastError(ERROR_SERVICE_ALREADY_RUNNING);
      return FALSE;
    }
    if (ftruncate(pidFile.get(), 0) != 0 || !base::WriteAll(pidFile.get(), std::to_string(getpid()) + "\n")) {
      SetLastError(ERROR_ACCESS_DENIED);
      return FALSE;
    }

    // Holding the pid file's lock, a socket left by a service that died is ours to replace.
    unlink(socketPath.c_str());
    listener.reset(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    const mode_t oldMask = umask(0177);
    const bool listening =
        listener && bind(listener.get(), reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
        listen(listener.get(), 8) == 0;
    umask(oldMask);
    if (!listening) {
      const DWORD error = process::ErrorFromErrno(errno);
      unlink(pidPath.c_str());
      SetLastError(error);
      return FALSE;
    }
  }

  // Stop signals are taken by the dispatcher alone: every thread started from here on
  // inherits the mask.
  sigset_t stopSignals, oldSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stopSignals, &oldSignals);
  const base::UniqueFd signals(signalfd(-1, &stopSignals, SFD_CLOEXEC));
  const base::UniqueFd mainEnded(eventfd(0, EFD_CLOEXEC));

  Dispatcher dispatcher;
  dispatcher.name = name;
  dispatcher.deviceEventsReady.reset(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  {
    std::lock_guard<std::mutex> lock(gDispatcherLock);
    gDispatcher = &dispatcher;
  }
  std::vector<wchar_t> argName(table->lpServiceName,
                               table->lpServiceName + std::wcslen(table->lpServiceName) + 1);
  std::thread serviceMain([&] {
    wchar_t* argv[] = {argName.data(), nullptr};
    table->lpServiceProc(1, argv);
    const uint64_t one = 1;
    if (!base::WriteAll(mainEnded.get(), &one, sizeof(one))) {
      // The dispatcher then only ends with the process.
    }
  });

  for (;;) {
    // A negative descriptor (no control socket) is left out by poll.
    pollfd fds[4] = {{listener.get(), POLLIN, 0},
                     {signals.get(), POLLIN, 0},
                     {mainEnded.get(), POLLIN, 0},
                     {dispatcher.deviceEventsReady.get(), POLLIN, 0}};
    if (poll(fds, 4, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (fds[2].revents & POLLIN) break;
    if (fds[1].revents & POLLIN) {
      signalfd_siginfo info;
      if (base::ReadSome(signals.get(), &info, sizeof(info)) == ssize_t(sizeof(info)))
        Deliver(dispatcher, SERVICE_CONTROL_STOP);
    }
    if (fds[0].revents & POLLIN) ServeControl(dispatcher, listener.get());
    if (fds[3].revents & POLLIN) DeliverDeviceEvents(dispatcher);
  }
  serviceMain.join();
  {
    std::lock_guard<std::mutex> lock(gDispatcherLock);
    gDispatcher = nullptr;
  }
  if (ownControl) {
    unlink(socketPath.c_str());
    listener.reset();
    // The pid file goes before its lock does, so that no other start finds it stale meanwhile.
    unlink(pidPath.c_str());
    pidFile.reset();
  }
  pthread_sigmask(SIG_SETMASK, &oldSignals, nullptr);
  return TRUE;
}

SERVICE_STATUS_HANDLE RegisterServiceCtrlHandlerExW(const wchar_t* serviceName, LPHANDLER_FUNCTION_EX handler,
                                                    void* context) {
  std::lock_guard<std::mutex> lock(gDispatcherLock);
  if (!gDispatcher || !serviceName || WideToUtf8(serviceName) != gDispatcher->name || !handler) {
    SetLastError(ERROR_SERVICE_DOES_NOT_EXIST);
    return nullptr;
  }
  std::lock_guard<std::mutex> statusLock(gDispatcher->lock);
  gDispatcher->handler = handler;
  gDispatcher->context = context;
  return reinterpret_cast<SERVICE_STATUS_HANDLE>(gDispatcher);
}

BOOL SetServiceStatus(SERVICE_STATUS_HANDLE handle, SERVICE_STATUS* status) {
  std::lock_guard<std::mutex> lock(gDispatcherLock);
  if (!handle || !status || reinterpret_cast<Dispatcher*>(handle) != gDispatcher) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  std::lock_guard<std::mutex> statusLock(gDispatcher->lock);
  const DWORD before = gDispatcher->status.dwCurrentState;
  gDispatcher->status = *status;
  // The service manager of systemd hears the same news (nothing is sent without one).
  if (status->dwCurrentState != before) {
    if (status->dwCurrentState == SERVICE_RUNNING)
      sd_notify(0, "READY=1");
    else if (status->dwCurrentState == SERVICE_STOP_PENDING)
      sd_notify(0, "STOPPING=1");
  }
  return TRUE;
}

namespace svc {

BOOL QueueDeviceEvent(SERVICE_STATUS_HANDLE handle, DWORD eventType, std::vector<uint8_t> data) {
  std::lock_guard<std::mutex> lock(gDispatcherLock);
  if (!handle || reinterpret_cast<Dispatcher*>(handle) != gDispatcher) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  {
    std::lock_guard<std::mutex> statusLock(gDispatcher->lock);
    gDispatcher->deviceEvents.emplace_back(eventType, std::move(data));
  }
  const uint64_t one = 1;
  if (write(gDispatcher->deviceEventsReady.get(), &one, sizeof(one)) < 0) {
    // The counter is full only with events pending, which the dispatcher is about to take.
  }
  return TRUE;
}

std::string UnitText(const std::string& name, const std::string& displayName, const std::string& binaryPath) {
  std::string unit = "[Unit]\nDescription=" + UnitValue(displayName) +
                     "\n\n[Service]\nType=notify\nExecStart=" + UnitWord(binaryPath) +
                     "\nEnvironment=" + UnitWord("KELDA_SERVICE_NAME=" + name) + "\n";
  if (!fs::Root().empty()) unit += "Environment=" + UnitWord("KELDA_ROOT=" + fs::Root()) + "\n";
  unit += "Restart=on-failure\nNoNewPrivileges=yes\n\n[Install]\nWantedBy=default.target\n";
  return unit;
}

bool SystemdRuns() {
  struct stat st;
  return lstat("/run/systemd/system", &st) == 0 && S_ISDIR(st.st_mode);
}

bool WaitForStopped(const std::wstring& serviceName, DWORD timeoutMs) {
  const pid_t pid = RunningPid(WideToUtf8(serviceName));
  if (pid == 0) return true;
  const base::UniqueFd fd(int(syscall(SYS_pidfd_open, pid, 0)));
  if (!fd) return errno == ESRCH;
  pollfd pfd = {fd.get(), POLLIN, 0};
  int ready;
  do {
    ready = poll(&pfd, 1, timeoutMs == INFINITE ? -1 : int(timeoutMs));
  } while (ready < 0 && errno == EINTR);
  return ready > 0;
}

}  // namespace svc

}  // namespace win
