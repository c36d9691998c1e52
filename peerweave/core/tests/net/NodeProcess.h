// A peerweave_node process on loopback for the tests: its own platform root, the UDP port of
// the test, the loopback interface, and the events it prints read line by line.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "peerweave/core/Crypto.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/RunProgram.h"

namespace peerweave_test {

using namespace std::chrono_literals;

// A UDP port that nothing on this machine holds now.
inline int FreeUdpPort() {
  const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_ANY);
  socklen_t length = sizeof(a);
  int port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length) == 0)
    port = ntohs(a.sin_port);
  ::close(fd);
  return port;
}

inline std::string NodeProgram() { return std::string(KELDA_BINARY_DIR) + "/bin/peerweave_node"; }
inline std::string PySim(const std::string& script) {
  return std::string(KELDA_SOURCE_DIR) + "/peerweave/tests/pysim/" + script;
}

inline std::string Hex(const std::string& text) { return lattix::hex_encode(text.data(), text.size()); }

inline std::vector<std::string> Words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> out;
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

inline void WriteRandom(const std::string& path, size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = char(random());
  std::ofstream(path, std::ios::binary) << bytes;
}

inline bool SameBytes(const std::string& a, const std::string& b) {
  return kelda_test::Run({"cmp", "-s", a, b}).exitCode == 0;
}

// A root folder of its own below the test's, made now.
inline std::string OwnRoot() {
  static std::atomic<int> serial{0};
  const char* root = std::getenv("KELDA_ROOT");
  const std::string folder = std::string(root && *root ? root : "/tmp") + "/node-" +
                             std::to_string(::getpid()) + "-" + std::to_string(serial++);
  std::system(("mkdir -p '" + folder + "/tmp'").c_str());
  return folder;
}

class NodeProcess {
 public:
  // setup: commands given before "start". prefix: the argument vector that runs the program
  // (empty: it runs directly; "ip netns exec NS" puts it into a namespace).
  explicit NodeProcess(int udpPort, std::vector<std::string> setup = {},
                       std::string interface = "lo:127.0.0.1", std::vector<std::string> prefix = {})
      : _udpPort(udpPort), _setup(std::move(setup)), _interface(std::move(interface)), _root(OwnRoot()) {
    std::vector<std::string> argv = prefix;
    argv.push_back(NodeProgram());
    _process = std::make_unique<kelda_test::ChildProcess>(
        argv, std::map<std::string, std::string>{{"KELDA_ROOT", _root}, {"TMPDIR", _root + "/tmp"}});
  }

  bool Start(std::chrono::milliseconds timeout = 10s) {
    Send("iface " + _interface);
    Send("udpport " + std::to_string(_udpPort));
    Send("udp 1");
    for (const std::string& s : _setup) Send(s);
    return Restart(timeout);
  }
  // "start" again; the name and port it listens with.
  bool Restart(std::chrono::milliseconds timeout = 10s) {
    Send("start");
    std::string line;
    if (!Expect("LISTENING ", &line, timeout)) return false;
    const size_t a = line.find(' '), b = line.find(' ', a + 1), c = line.find(' ', b + 1);
    const size_t d = line.find(' ', c + 1);
    _name = line.substr(a + 1, b - a - 1);
    _port = std::atoi(line.c_str() + c + 1);
    _transferPort = d == std::string::npos ? 0 : std::atoi(line.c_str() + d + 1);
    return true;
  }

  bool Send(const std::string& command) { return _process->WriteLine(command); }
  // Reads until a line that starts with the prefix; the whole line goes to *line.
  bool Expect(const std::string& prefix, std::string* line = nullptr,
              std::chrono::milliseconds timeout = 10s) {
    std::string got;
    const bool found = _process->WaitForPrefix(prefix, got, timeout);
    if (line) *line = got;
    return found;
  }
  bool Seen(const std::string& prefix) const {
    for (const std::string& l : _process->Lines())
      if (l.rfind(prefix, 0) == 0) return true;
    return false;
  }
  int Quit() {
    Send("quit");
    return _process->Wait(20s);
  }
  kelda_test::ChildProcess& Process() { return *_process; }

  const std::string& Name() const { return _name; }
  int Port() const { return _port; }
  int TransferPort() const { return _transferPort; }
  const std::string& Root() const { return _root; }

 private:
  int _udpPort;
  std::vector<std::string> _setup;
  std::string _interface;
  std::string _root;
  std::unique_ptr<kelda_test::ChildProcess> _process;
  std::string _name;
  int _port = 0;
  int _transferPort = 0;
};

}  // namespace peerweave_test
