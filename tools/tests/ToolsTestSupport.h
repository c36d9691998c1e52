// What the tool tests share: where the programs are, stand-ins for the outside programs the
// tools start, and a wait for everything a tool left running.
#pragma once

#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/RunProgram.h"

namespace tools_test {

inline std::string Program(const std::string& name) { return std::string(KELDA_BINARY_DIR) + "/bin/" + name; }

inline std::string Root() { return std::getenv("KELDA_ROOT"); }

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A folder of stand-in programs put first on PATH while the object lives. Each stand-in
// appends its arguments, one per line and then a line "--", to <folder>/<name>.log.
class StandIns {
 public:
  explicit StandIns(const std::string& folder) : _folder(folder) {
    ::mkdir(folder.c_str(), 0755);
    const char* path = std::getenv("PATH");
    _path = path ? path : "/usr/bin:/bin";
    setenv("PATH", (folder + ":" + _path).c_str(), 1);
  }
  ~StandIns() { setenv("PATH", _path.c_str(), 1); }
  StandIns(const StandIns&) = delete;
  StandIns& operator=(const StandIns&) = delete;

  // A recording stand-in; body runs after it has recorded (its exit code is the program's).
  void Add(const std::string& name, const std::string& body = "exit 0") {
    const std::string script = _folder + "/" + name;
    std::ofstream(script) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done >> '" << Log(name)
                          << "'\necho -- >> '" << Log(name) << "'\n"
                          << body << "\n";
    ::chmod(script.c_str(), 0755);
  }
  std::string Log(const std::string& name) const { return _folder + "/" + name + ".log"; }
  // Each run's arguments.
  std::vector<std::vector<std::string>> Runs(const std::string& name) const {
    std::vector<std::vector<std::string>> runs(1);
    std::istringstream in(ReadFile(Log(name)));
    for (std::string line; std::getline(in, line);) {
      if (line == "--")
        runs.emplace_back();
      else
        runs.back().push_back(line);
    }
    runs.pop_back();
    return runs;
  }

 private:
  std::string _folder;
  std::string _path;
};

// Makes this process the reaper of what its children leave behind, so that a test can wait
// until everything a tool started has ended.
inline void AdoptOrphans() { ::prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0); }

// Waits until this process has no child left (AdoptOrphans first); false at the deadline.
inline bool AwaitNoChildren(std::chrono::milliseconds timeout = std::chrono::seconds(60)) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    int status = 0;
    const pid_t got = ::waitpid(-1, &status, WNOHANG);
    if (got < 0 && errno == ECHILD) return true;
    if (got > 0) continue;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

}  // namespace tools_test
