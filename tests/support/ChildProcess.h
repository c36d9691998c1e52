// A program that runs beside the test (a simulated peer, a node): started with an argument
// vector (never a shell) and extra environment, fed lines on its standard input and read line
// by line from its standard output, each read with a deadline. When the test is done with it,
// it is ended with SIGTERM (then SIGKILL) unless it ended before.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/RunProgram.h"

namespace kelda_test {

class ChildProcess {
 public:
  explicit ChildProcess(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env = {}) {
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0) return;
    if (pipe2(out, O_CLOEXEC) != 0) {
      close(in[0]);
      close(in[1]);
      return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::vector<std::string> envStrings = Environment(env);
    std::vector<char*> envp;
    for (auto& e : envStrings) envp.push_back(e.data());
    envp.push_back(nullptr);
    if (posix_spawnp(&_pid, args[0], &actions, nullptr, args.data(), envp.data()) != 0) _pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(out[1]);
    _in = in[1];
    _out = out[0];
    signal(SIGPIPE, SIG_IGN);
  }
  ~ChildProcess() {
    if (_in >= 0) close(_in);
    if (_pid > 0) {
      kill(_pid, SIGTERM);
      Wait(std::chrono::seconds(5));
    }
    if (_out >= 0) close(_out);
  }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool Started() const { return _pid > 0; }
  pid_t Pid() const { return _pid; }

  bool WriteLine(const std::string& line) {
    if (_in < 0) return false;
    const std::string text = line + "\n";
    return write(_in, text.data(), text.size()) == ssize_t(text.size());
  }
  void CloseInput() {
    if (_in >= 0) close(_in);
    _in = -1;
  }

  // The next line of its output (without the line feed); nullopt at the deadline or at the
  // end of its output.
  std::optional<std::string> ReadLine(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      const size_t eol = _pending.find('\n');
      if (eol != std::string::npos) {
        std::string line = _pending.substr(0, eol);
        _pending.erase(0, eol + 1);
        _lines.push_back(line);
        return line;
      }
      if (_out < 0) return std::nullopt;
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return std::nullopt;
      pollfd fd{_out, POLLIN, 0};
      if (poll(&fd, 1, int(left.count()) + 1) <= 0) continue;
      char buf[65536];
      const ssize_t n = read(_out, buf, sizeof(buf));
      if (n <= 0) {
        close(_out);
        _out = -1;
        continue;
      }
      _pending.append(buf, size_t(n));
    }
  }
  bool ReadLine(std::string& line, std::chrono::milliseconds timeout = std::chrono::milliseconds(10000)) {
    std::optional<std::string> next = ReadLine(timeout);
    if (next) line = *next;
    return next.has_value();
  }

  // Reads lines until one satisfies the test; that line, or false at the deadline.
  bool WaitForLine(const std::function<bool(const std::string&)>& test, std::string& line,
                   std::chrono::milliseconds timeout = std::chrono::milliseconds(10000)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0 || !ReadLine(line, left)) return false;
      if (test(line)) return true;
    }
  }
  bool WaitForPrefix(const std::string& prefix, std::string& line,
                     std::chrono::milliseconds timeout = std::chrono::milliseconds(10000)) {
    return WaitForLine([&](const std::string& l) { return l.rfind(prefix, 0) == 0; }, line, timeout);
  }

  // Every line read so far, in order.
  const std::vector<std::string>& Lines() const { return _lines; }

  // Every line until its output ends (or the deadline), then its exit code (-1 when it had to
  // be killed).
  int Finish(std::vector<std::string>& lines, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      std::optional<std::string> line = ReadLine(left.count() > 0 ? left : std::chrono::milliseconds(0));
      if (!line) break;
      lines.push_back(*line);
    }
    return Wait(
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()));
  }

  // Waits for the program to end by itself; its exit code, or -1 (killed) at the deadline.
  int Wait(std::chrono::milliseconds timeout = std::chrono::milliseconds(10000)) {
    if (_pid <= 0) return -1;
    const int code = WaitChild(_pid, std::chrono::steady_clock::now() + timeout);
    _pid = -1;
    return code;
  }

  void Signal(int signal) {
    if (_pid > 0) kill(_pid, signal);
  }

 private:
  pid_t _pid = -1;
  int _in = -1;
  int _out = -1;
  std::string _pending;
  std::vector<std::string> _lines;
};

}  // namespace kelda_test
