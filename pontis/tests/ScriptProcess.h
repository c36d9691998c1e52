// A helper program of a test (a Python script) with its standard input and output as pipes:
// the test writes command lines to it and waits, with a deadline, for the lines it prints.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "tests/support/RunProgram.h"

extern char** environ;

namespace pontis_test {

class ScriptProcess {
 public:
  ScriptProcess(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env = {}) {
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::vector<std::string> envText = kelda_test::Environment(env);
    std::vector<char*> envp;
    for (auto& e : envText) envp.push_back(e.data());
    envp.push_back(nullptr);
    if (posix_spawnp(&_pid, args[0], &actions, nullptr, args.data(), envp.data()) != 0) _pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(out[1]);
    _in = in[1];
    _out = out[0];
  }
  ~ScriptProcess() { Stop(); }
  ScriptProcess(const ScriptProcess&) = delete;
  ScriptProcess& operator=(const ScriptProcess&) = delete;

  pid_t Pid() const { return _pid; }
  bool Write(const std::string& line) {
    const std::string text = line + "\n";
    return write(_in, text.data(), text.size()) == ssize_t(text.size());
  }
  // The next line that begins with prefix (lines before it are kept for later calls), or
  // empty after the deadline.
  std::string WaitLine(const std::string& prefix, int seconds = 20) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    for (;;) {
      for (size_t at = 0; at < _lines.size(); ++at)
        if (_lines[at].rfind(prefix, 0) == 0) {
          std::string line = _lines[at];
          _lines.erase(_lines.begin() + long(at));
          return line;
        }
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      if (left.count() <= 0) return {};
      pollfd pfd = {_out, POLLIN, 0};
      if (poll(&pfd, 1, int(left.count())) <= 0) continue;
      char buffer[4096];
      const ssize_t n = read(_out, buffer, sizeof buffer);
      if (n <= 0) return {};
      _pending.append(buffer, size_t(n));
      for (size_t nl; (nl = _pending.find('\n')) != std::string::npos;) {
        _lines.push_back(_pending.substr(0, nl));
        _pending.erase(0, nl + 1);
      }
    }
  }
  // Whether a line with the prefix has come so far (without waiting).
  bool Seen(const std::string& prefix) {
    WaitLine("\x01", 0);
    for (const auto& l : _lines)
      if (l.rfind(prefix, 0) == 0) return true;
    return false;
  }
  void Signal(int signal) {
    if (_pid > 0) kill(_pid, signal);
  }
  void Stop() {
    if (_pid > 0) {
      kill(_pid, SIGKILL);
      waitpid(_pid, nullptr, 0);
      _pid = -1;
    }
    if (_in >= 0) close(_in);
    if (_out >= 0) close(_out);
    _in = _out = -1;
  }

 private:
  pid_t _pid = -1;
  int _in = -1, _out = -1;
  std::string _pending;
  std::vector<std::string> _lines;
};

}  // namespace pontis_test
