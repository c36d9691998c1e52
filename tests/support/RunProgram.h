// Starting other programs from tests: an argument vector (never a shell), extra environment,
// bytes for standard input, standard output collected, and a deadline after which the
// program is killed.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

extern char** environ;

namespace kelda_test {

// The full path of a program found on PATH, or empty.
inline std::string FindProgram(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  size_t start = 0;
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    const std::string candidate = dirs.substr(start, end - start) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return {};
}

// Waits for a child to end, until the deadline; kills it when it does not.
inline int WaitChild(pid_t pid, std::chrono::steady_clock::time_point deadline) {
  const int pidfd = int(syscall(SYS_pidfd_open, pid, 0));
  for (;;) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) {
      if (pidfd >= 0) close(pidfd);
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 || pidfd < 0) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      if (pidfd >= 0) close(pidfd);
      return -1;
    }
    pollfd fd{pidfd, POLLIN, 0};
    poll(&fd, 1, int(left.count()) + 1);
  }
}

struct RunResult {
  int exitCode = -1;  // -1: could not start or killed at the deadline
  std::string out;
};

struct RunOptions {
  std::map<std::string, std::string> env;  // added to (or replacing in) the test's environment
  std::string input;                       // written to standard input, then closed
  bool captureOutput = true;               // off for programs that leave a child behind
  bool captureErrors = false;              // standard error joins the output (else it is dropped)
  // Only for a child that hangs: generous, so a loaded machine (parallel CTest under the
  // sanitizers) never cuts short a program that is merely slow to start.
  std::chrono::milliseconds timeout{std::chrono::seconds(120)};
  std::string directory;  // the program's working folder; empty: the test's own
};

inline std::vector<std::string> Environment(const std::map<std::string, std::string>& extra) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string entry(*e);
    const std::string name = entry.substr(0, entry.find('='));
    if (!extra.count(name)) env.push_back(entry);
  }
  for (const auto& [k, v] : extra) env.push_back(k + "=" + v);
  return env;
}

inline RunResult Run(const std::vector<std::string>& argv, const RunOptions& options = {}) {
  RunResult result;
  int in[2], out[2];
  if (pipe2(in, O_CLOEXEC) != 0) return result;
  if (pipe2(out, O_CLOEXEC) != 0) {
    close(in[0]);
    close(in[1]);
    return result;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  if (options.captureOutput) {
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  } else {
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  }
  if (options.captureOutput && options.captureErrors)
    posix_spawn_file_actions_adddup2(&actions, out[1], 2);
  else
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  if (!options.directory.empty()) posix_spawn_file_actions_addchdir_np(&actions, options.directory.c_str());
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::vector<std::string> envStrings = Environment(options.env);
  std::vector<char*> envp;
  for (auto& e : envStrings) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(in[0]);
  close(out[1]);
  if (rc != 0) {
    close(in[1]);
    close(out[0]);
    return result;
  }
  const auto deadline = std::chrono::steady_clock::now() + options.timeout;
  // Feed and drain together, so that neither side blocks the other on a full pipe.
  size_t written = 0;
  int inFd = in[1];
  int outFd = out[0];
  fcntl(inFd, F_SETFL, O_NONBLOCK);
  signal(SIGPIPE, SIG_IGN);
  if (options.input.empty()) {
    close(inFd);
    inFd = -1;
  }
  while (inFd >= 0 || outFd >= 0) {
    pollfd fds[2] = {{inFd, POLLOUT, 0}, {outFd, POLLIN, 0}};
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    if (poll(fds, 2, int(left.count()) + 1) <= 0) continue;
    if (inFd >= 0 && (fds[0].revents & (POLLOUT | POLLERR | POLLHUP))) {
      const ssize_t n = write(inFd, options.input.data() + written, options.input.size() - written);
      if (n > 0) written += size_t(n);
      if (n < 0 || written == options.input.size()) {
        close(inFd);
        inFd = -1;
      }
    }
    if (outFd >= 0 && (fds[1].revents & (POLLIN | POLLERR | POLLHUP))) {
      char buf[65536];
      const ssize_t n = read(outFd, buf, sizeof(buf));
      if (n > 0) {
        result.out.append(buf, size_t(n));
      } else {
        close(outFd);
        outFd = -1;
      }
    }
  }
  if (inFd >= 0) close(inFd);
  if (outFd >= 0) close(outFd);
  result.exitCode = WaitChild(pid, deadline);
  return result;
}

}  // namespace kelda_test
