// A program that runs beside the test (a simulated peer): started with an argument vector
// (and, if asked, variables added to the environment and its standard input as a pipe for
// command lines), its standard output read line by line with a deadline, ended with SIGTERM
// (then SIGKILL) when the test is done with it.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/RunProgram.h"

namespace kelda_test {

struct ChildOptions {
  std::map<std::string, std::string> env;  // added to (or replacing in) the test's environment
  bool input = false;                      // standard input a pipe for Write, else /dev/null
};

class ChildProcess {
 public:
  explicit ChildProcess(const std::vector<std::string>& argv, const ChildOptions& options = {}) {
    int out[2], in[2] = {-1, -1};
    if (pipe2(out, O_CLOEXEC) != 0 || (options.input && pipe2(in, O_CLOEXEC) != 0)) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (options.input)
      posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    else
      posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::vector<std::string> envText = Environment(options.env);
    std::vector<char*> envp;
    for (auto& e : envText) envp.push_back(e.data());
    envp.push_back(nullptr);
    if (posix_spawnp(&_pid, args[0], &actions, nullptr, args.data(), envp.data()) != 0) _pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    _out = out[0];
    if (options.input) {
      close(in[0]);
      _in = in[1];
    }
  }
  ~ChildProcess() {
    if (_pid > 0) {
      kill(_pid, SIGTERM);
      Wait(std::chrono::seconds(5));
    }
    if (_out >= 0) close(_out);
    if (_in >= 0) close(_in);
  }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool Started() const { return _pid > 0; }

  // One command line to its standard input (started with input).
  bool Write(const std::string& line) {
    const std::string text = line + "\n";
    return _in >= 0 && write(_in, text.data(), text.size()) == ssize_t(text.size());
  }
  void Signal(int signal) {
    if (_pid > 0) kill(_pid, signal);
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

 private:
  int Wait(std::chrono::milliseconds timeout) {
    if (_pid <= 0) return -1;
    const int code = WaitChild(_pid, std::chrono::steady_clock::now() + timeout);
    _pid = -1;
    return code;
  }

  pid_t _pid = -1;
  int _out = -1;
  int _in = -1;
  std::string _pending;
};

}  // namespace kelda_test
