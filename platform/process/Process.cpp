#include "platform/process/Process.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cctype>
#include <cerrno>
#include <thread>

extern char** environ;

namespace win {
namespace process {

DWORD ErrorFromErrno(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR: return ERROR_FILE_NOT_FOUND;
    case EACCES:
    case EPERM: return ERROR_ACCESS_DENIED;
    case ENOMEM:
    case EAGAIN: return ERROR_NOT_ENOUGH_MEMORY;
    default: return ERROR_INVALID_FUNCTION;
  }
}

DWORD RunAndWait(const std::string& program, const std::vector<std::string>& args, DWORD& exitCode) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  const bool searchPath = program.find('/') == std::string::npos;
  const int started = searchPath ? posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ)
                                 : posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ);
  if (started != 0) return ErrorFromErrno(started);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return ErrorFromErrno(errno);
  }
  exitCode = WIFEXITED(status) ? DWORD(WEXITSTATUS(status)) : DWORD(128 + WTERMSIG(status));
  return ERROR_SUCCESS;
}

DWORD ShellOpenUrl(const std::string& url, const std::vector<std::string>& schemes) {
  const size_t colon = url.find(':');
  if (colon == std::string::npos || colon == 0) return ERROR_ACCESS_DENIED;
  std::string scheme = url.substr(0, colon);
  for (char& c : scheme) c = char(std::tolower(static_cast<unsigned char>(c)));
  bool allowed = false;
  for (const auto& s : schemes) allowed = allowed || s == scheme;
  if (!allowed) return ERROR_ACCESS_DENIED;
  for (const unsigned char c : url)
    if (c < 0x20 || c == 0x7F) return ERROR_ACCESS_DENIED;
  const char* argv[] = {"xdg-open", url.c_str(), nullptr};
  pid_t pid = 0;
  const int started = posix_spawnp(&pid, argv[0], nullptr, nullptr, const_cast<char**>(argv), environ);
  if (started != 0) return ErrorFromErrno(started);
  // The opener is not waited for, but it is reaped once it ends.
  std::thread([pid] {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return ERROR_SUCCESS;
}

}  // namespace process
}  // namespace win
