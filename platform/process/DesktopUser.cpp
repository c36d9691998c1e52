// Handing a program over to the user on whose behalf this process runs elevated (Process.h).
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>

#include "platform/process/Process.h"

extern char** environ;

namespace win::process {
namespace {

// What the child tells the parent through its exit status.
constexpr int kOpened = 0;
constexpr int kDropFailed = 10;
constexpr int kRootKept = 11;
constexpr int kOpenFailed = 64;  // plus the ShellExecute result (at most 32)

constexpr const char* kUserPath = "/usr/local/bin:/usr/bin:/bin";

bool ParseUid(const char* text, uint32_t& uid) {
  if (!text || !*text) return false;
  errno = 0;
  char* end = nullptr;
  const unsigned long long value = std::strtoull(text, &end, 10);
  if (errno != 0 || *end != '\0' || text[0] == '-' || value > 0xFFFFFFFEull) return false;
  uid = uint32_t(value);
  return true;
}

bool UserCanRead(const std::string& path, uint32_t uid) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == uid;
}

}  // namespace

bool FindDesktopUser(DesktopUser& user) {
  for (const char* variable : {"SUDO_UID", "PKEXEC_UID"}) {
    uint32_t uid = 0;
    if (!ParseUid(std::getenv(variable), uid) || uid == 0) continue;
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(uid_t(uid), &entry, buffer.data(), buffer.size(), &found) != 0 || !found) continue;
    user.uid = uid;
    user.gid = uint32_t(found->pw_gid);
    user.name = found->pw_name ? found->pw_name : "";
    user.home = found->pw_dir && *found->pw_dir ? found->pw_dir : "/";
    user.shell = found->pw_shell && *found->pw_shell ? found->pw_shell : "/bin/sh";
    return true;
  }
  return false;
}

std::vector<std::string> DesktopUserEnvironment(const DesktopUser& user) {
  std::vector<std::string> env{"HOME=" + user.home, "USER=" + user.name, "LOGNAME=" + user.name,
                               "SHELL=" + user.shell, std::string("PATH=") + kUserPath};
  if (const char* display = std::getenv("DISPLAY"); display && *display)
    env.push_back(std::string("DISPLAY=") + display);
  // An authority file of root's own would only be refused to the user (or should be).
  if (const char* authority = std::getenv("XAUTHORITY"); authority && UserCanRead(authority, user.uid))
    env.push_back(std::string("XAUTHORITY=") + authority);
  const std::string runtime = "/run/user/" + std::to_string(user.uid);
  struct stat st {};
  if (::stat(runtime.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == user.uid) {
    env.push_back("XDG_RUNTIME_DIR=" + runtime);
    if (::stat((runtime + "/bus").c_str(), &st) == 0 && S_ISSOCK(st.st_mode))
      env.push_back("DBUS_SESSION_BUS_ADDRESS=unix:path=" + runtime + "/bus");
  }
  return env;
}

DWORD ShellOpenAsDesktopUser(const DesktopUser& user, const std::wstring& file, DWORD timeoutMs) {
  if (::geteuid() != 0 || user.uid == 0) return ERROR_ACCESS_DENIED;
  // Everything the child needs is made here, before the copy.
  int count = 64;
  std::vector<gid_t> groups(static_cast<size_t>(count));
  while (::getgrouplist(user.name.c_str(), gid_t(user.gid), groups.data(), &count) < 0)
    groups.resize(size_t(count));
  groups.resize(size_t(count));
  std::vector<std::string> envText = DesktopUserEnvironment(user);
  std::vector<char*> env;
  for (auto& e : envText) env.push_back(e.data());
  env.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid < 0) return ErrorFromErrno(errno);
  if (pid == 0) {
    if (::setgroups(groups.size(), groups.data()) != 0 || ::setgid(gid_t(user.gid)) != 0 ||
        ::setuid(uid_t(user.uid)) != 0)
      ::_exit(kDropFailed);
    if (::setuid(0) == 0 || ::geteuid() == 0) ::_exit(kRootKept);
    environ = env.data();
    if (::chdir(user.home.c_str()) != 0 && ::chdir("/") != 0) ::_exit(kDropFailed);
    const intptr_t opened = reinterpret_cast<intptr_t>(
        ShellExecuteW(nullptr, L"open", file.c_str(), L"", nullptr, SW_SHOWNORMAL));
    ::_exit(opened > 32 ? kOpened : kOpenFailed + int(opened));
  }
  const int pidfd = int(::syscall(SYS_pidfd_open, pid, 0));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  int status = 0;
  for (;;) {
    const pid_t got = ::waitpid(pid, &status, WNOHANG);
    if (got == pid) break;
    if (got < 0 && errno != EINTR) {
      if (pidfd >= 0) ::close(pidfd);
      return ErrorFromErrno(errno);
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      if (pidfd >= 0) ::close(pidfd);
      return ERROR_TIMEOUT;
    }
    pollfd p{pidfd, POLLIN, 0};
    // Without process descriptors (old kernels) the wait looks again every few milliseconds.
    ::poll(pidfd >= 0 ? &p : nullptr, pidfd >= 0 ? 1 : 0, pidfd >= 0 ? int(left.count()) : 5);
  }
  if (pidfd >= 0) ::close(pidfd);
  if (!WIFEXITED(status)) return ERROR_INVALID_FUNCTION;
  const int code = WEXITSTATUS(status);
  if (code == kOpened) return ERROR_SUCCESS;
  if (code == kDropFailed || code == kRootKept) return ERROR_ACCESS_DENIED;
  if (code == kOpenFailed + SE_ERR_FNF) return ERROR_FILE_NOT_FOUND;
  if (code == kOpenFailed + SE_ERR_ACCESSDENIED) return ERROR_ACCESS_DENIED;
  return ERROR_NO_ASSOCIATION;
}

}  // namespace win::process
