// An opener of our own on PATH in place of the desktop's xdg-open: it writes each argument it
// got on a line of its own, for the test to read back. PATH is as it was once the object goes.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace kelda_test {

class RecordingOpener {
 public:
  // The opener and what it writes go into folder (the test's own), which must exist.
  explicit RecordingOpener(const std::string& folder) : _seen(folder + "/opened.txt") {
    const std::string bin = folder + "/bin";
    mkdir(bin.c_str(), 0755);
    const std::string script = bin + "/xdg-open";
    // Written under another name and moved, so that a reader never sees half of it.
    std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + _seen + ".part'\nmv '" + _seen +
                                 ".part' '" + _seen + "'\n";
    chmod(script.c_str(), 0755);
    const char* path = std::getenv("PATH");
    _hadPath = path != nullptr;
    if (path) _path = path;
    setenv("PATH", (bin + ":" + (path ? path : "/usr/bin:/bin")).c_str(), 1);
  }
  ~RecordingOpener() {
    if (_hadPath)
      setenv("PATH", _path.c_str(), 1);
    else
      unsetenv("PATH");
  }
  RecordingOpener(const RecordingOpener&) = delete;
  RecordingOpener& operator=(const RecordingOpener&) = delete;

  // What the opener got the last time it ran, once it has (empty after the deadline); the
  // record is then removed, so that the next call waits for the next run.
  std::string Opened(std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (access(_seen.c_str(), F_OK) != 0 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::ifstream in(_seen, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    unlink(_seen.c_str());
    return s.str();
  }

 private:
  std::string _seen;
  std::string _path;
  bool _hadPath = false;
};

}  // namespace kelda_test
