// The fixture of the tests that run the link against the simulated phone
// (tests/phonesim/link_phone.py): a fake adb on PATH, the phone on ports of its own, the link
// initialised for them, and the host events recorded.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "LinkTestSupport.h"
#include "MorvaneKeldaAPIManager.h"
#include "framework/LinkResult.h"
#include "event/EventSocketController.h"
#include "file/FileSocketController.h"
#include "framework/MorvaneKeldaFramework.h"
#include "socket/SocketManager.h"
#include "tests/support/ChildProcess.h"

namespace link_test {

using namespace std::chrono_literals;

inline std::string hexOf(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char c : bytes) {
    hex += digits[c >> 4];
    hex += digits[c & 15];
  }
  return hex;
}

inline std::string bytesOf(const std::string& hex) {
  std::string bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes += char(std::stoi(hex.substr(i, 2), nullptr, 16));
  return bytes;
}

// A packet of the phone's: version, type, the big-endian total, the payload (hex).
inline std::string phonePacket(int version, int type, const std::string& payloadHex) {
  const size_t total = 4 + payloadHex.size() / 2;
  char head[32];
  std::snprintf(head, sizeof(head), "%02x%02x%04x", version, type, unsigned(total));
  return head + payloadHex;
}

class LinkPhoneFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* root = std::getenv("KELDA_ROOT");
    ASSERT_NE(root, nullptr);
    _bin = std::string(root) + "/fakebin";
    ::mkdir(_bin.c_str(), 0700);
    _adbLog = std::string(root) + "/adb.log";
    writeAdb("echo \"$@\" >> '" + _adbLog + "'\n");
    ::setenv("PATH", (_bin + ":/usr/bin:/bin").c_str(), 1);
    MorvaneKeldaFramework::instance().notifier().setTarget(&_events);
    MorvaneKeldaFramework::instance().setClock(_patient);
  }
  void TearDown() override {
    if (_api) _api->destroy();
    MorvaneKeldaFramework::instance().notifier().setTarget(nullptr);
    MorvaneKeldaFramework::instance().setClock(systemLinkClock());
  }

  // The fake adb on PATH runs body.
  void writeAdb(const std::string& body) {
    const std::string path = _bin + "/adb";
    std::ofstream(path) << "#!/bin/sh\n" << body;
    ::chmod(path.c_str(), 0700);
  }

  // A new phone listening on ports of its own; the link is initialised for them.
  void startPhone(std::vector<std::string> options = {}) {
    std::vector<std::string> argv = {"/usr/bin/python3", KELDA_SOURCE_DIR "/tests/phonesim/link_phone.py",
                                     "--adb-log", _adbLog};
    argv.insert(argv.end(), options.begin(), options.end());
    _phone = std::make_unique<kelda_test::ChildProcess>(argv);
    std::string line;
    ASSERT_TRUE(_phone->WaitForPrefix("PORTS ", line)) << "the phone did not start";
    int eventPort = 0, filePort = 0;
    ASSERT_EQ(std::sscanf(line.c_str(), "PORTS %d %d", &eventPort, &filePort), 2);
    _eventPort = eventPort;
    ::setenv("KELDA_LINK_EVENT_PORT", std::to_string(eventPort).c_str(), 1);
    ::setenv("KELDA_LINK_FILE_PORT", std::to_string(filePort).c_str(), 1);
    if (!_api)
      _api = std::make_unique<MorvaneKeldaAPIManager>();
    else
      _api->initialize(false);
  }

  // The ports the link listens on in the server role, once both channels have bound them;
  // false at the deadline.
  bool waitForServerPorts(int& eventPort, int& filePort) {
    MorvaneKeldaFramework& framework = MorvaneKeldaFramework::instance();
    SocketManager* event = framework.eventChannel()->socketManager();
    SocketManager* file = framework.fileChannel()->socketManager();
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while ((event->boundPort() == 0 || file->boundPort() == 0) && std::chrono::steady_clock::now() < deadline)
      std::this_thread::yield();
    eventPort = event->boundPort();
    filePort = file->boundPort();
    return eventPort != 0 && filePort != 0;
  }

  // Connects as client over the loopback (a USB link) and waits for the phone's confirm.
  void connectToPhone() {
    ASSERT_EQ(_api->connect(CString(L"127.0.0.1"), CString(L""), 0), 0);
    ASSERT_EQ(nextPacket(), "0304000500") << "the confirm request comes first";
    ASSERT_TRUE(_events.waitFor(DUETTO_CONNECTED, _connected));
  }

  // The next packet the phone received on the channel, as hex; empty at the deadline.
  std::string nextPacket(const std::string& channel = "EVENT", std::chrono::milliseconds timeout = 10s) {
    std::string line;
    if (!_phone->WaitForPrefix(channel + " ", line, timeout)) return "";
    return line.substr(channel.size() + 1);
  }

  // Whether the phone printed a line of that prefix, before now or within the timeout.
  bool phoneSaid(const std::string& prefix, std::chrono::milliseconds timeout = 10s) {
    for (const std::string& line : _phone->Lines())
      if (line.rfind(prefix, 0) == 0) return true;
    std::string line;
    return _phone->WaitForPrefix(prefix, line, timeout);
  }

  void phoneSays(const std::string& command) {
    ASSERT_TRUE(_phone->WriteLine(command));
    std::string line;
    ASSERT_TRUE(_phone->WaitForLine(
        [](const std::string& l) { return l.rfind("DONE", 0) == 0 || l.rfind("FAILED", 0) == 0; }, line));
    ASSERT_EQ(line.rfind("DONE", 0), 0u) << line;
  }

  PatientClock _patient;
  EventRecorder _events;
  LinkEvent _connected;
  std::unique_ptr<kelda_test::ChildProcess> _phone;
  std::unique_ptr<MorvaneKeldaAPIManager> _api;
  std::string _bin, _adbLog;
  int _eventPort = 0;
};

}  // namespace link_test
