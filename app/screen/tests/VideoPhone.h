// The simulated phone's end of the raw screen stream (tests/phonesim/video_phone.py), one
// command a line.
#pragma once

#include <chrono>
#include <string>

#include "tests/support/ChildProcess.h"

namespace kelda_test {

class VideoPhone {
 public:
  VideoPhone() : _process({"/usr/bin/python3", KELDA_SOURCE_DIR "/tests/phonesim/video_phone.py"}) {}

  // Sends one command and answers its reply line ("" when none came in time).
  std::string Command(const std::string& line, std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
    if (!_process.WriteLine(line)) return "";
    std::string reply;
    return _process.ReadLine(reply, timeout) ? reply : "";
  }
  // The port the phone listens on, 0 on failure.
  int Listen() {
    const std::string reply = Command("listen");
    return reply.rfind("port ", 0) == 0 ? std::stoi(reply.substr(5)) : 0;
  }

 private:
  ChildProcess _process;
};

}  // namespace kelda_test
