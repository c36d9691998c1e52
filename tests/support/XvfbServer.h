// A virtual X display of a test's own: Xvfb on the first free display number (Xvfb picks it
// and tells it through -displayfd), local connections only, stopped with the object.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>

#include "tests/support/RunProgram.h"

namespace kelda_test {

class XvfbServer {
 public:
  XvfbServer() = default;
  XvfbServer(const XvfbServer&) = delete;
  XvfbServer& operator=(const XvfbServer&) = delete;
  ~XvfbServer() { Stop(); }

  static bool Installed() { return !FindProgram("Xvfb").empty(); }

  // True once the server accepts connections; display() then names it (":N").
  bool Start(std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    const std::string program = FindProgram("Xvfb");
    if (program.empty()) return false;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // -noreset: by default the server starts over whenever its last client leaves, and a
    // connection made meanwhile is dropped; the tests connect and leave all the time.
    const char* argv[] = {program.c_str(), "-displayfd", "3", "-nolisten",    "tcp",
                          "-noreset",      "-screen",    "0", "1920x1080x24", nullptr};
    const int rc = posix_spawn(&_pid, program.c_str(), &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (rc != 0) {
      _pid = -1;
      close(fds[0]);
      return false;
    }
    // The number arrives once the server listens, as "N\n".
    std::string number;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (number.empty() || number.back() != '\n') {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      pollfd fd{fds[0], POLLIN, 0};
      if (left.count() <= 0 || poll(&fd, 1, int(left.count()) + 1) <= 0) break;
      char buf[16];
      const ssize_t n = read(fds[0], buf, sizeof(buf));
      if (n <= 0) break;
      number.append(buf, size_t(n));
    }
    close(fds[0]);
    if (number.empty() || number.back() != '\n') {
      Stop();
      return false;
    }
    number.pop_back();
    _display = ":" + number;
    return true;
  }

  void Stop() {
    if (_pid <= 0) return;
    kill(_pid, SIGTERM);
    WaitChild(_pid, std::chrono::steady_clock::now() + std::chrono::seconds(10));
    _pid = -1;
  }

  const std::string& display() const { return _display; }

 private:
  pid_t _pid = -1;
  std::string _display;
};

// The process's one Xvfb, started at the first call and stopped when the process ends. The
// window layer keeps its display connection for the life of the process, so every suite of a
// test program that needs a display shares this server. Null when it does not start.
inline XvfbServer* ProcessXvfb() {
  static const std::unique_ptr<XvfbServer> server = [] {
    auto started = std::make_unique<XvfbServer>();
    return started->Start() ? std::move(started) : nullptr;
  }();
  return server.get();
}

}  // namespace kelda_test
