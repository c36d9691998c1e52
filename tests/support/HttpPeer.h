// The test HTTP server (tests/support/http_peer.py) as a process of the test: it listens on a
// loopback address, answers by the routes the test gives it, and keeps the bytes of every
// request it read. See the script for the form of the routes.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/RunProgram.h"

extern char** environ;

namespace kelda_test {

// The byte at offset i of the bodies that a route's "size" generates, and the first n of them.
inline char PatternByte(size_t i) { return char((i ^ (i >> 8) ^ (i >> 16)) & 0xFF); }
inline std::string Pattern(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = PatternByte(i);
  return s;
}

// The machine's proxy settings must not send loopback requests elsewhere.
inline void UnsetProxies() {
  for (const char* v : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
    unsetenv(v);
}

class HttpPeer {
 public:
  // host is a loopback address; port 0 lets the system choose. With a certificate and its key
  // (PEM files) the server speaks HTTPS.
  explicit HttpPeer(std::string host = "127.0.0.1", uint16_t port = 0,
                    std::string tlsCertificate = std::string(), std::string tlsKey = std::string())
      : _host(std::move(host)), _certificate(std::move(tlsCertificate)), _key(std::move(tlsKey)) {
    const char* tmp = std::getenv("TMPDIR");
    std::string folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/http-peer.XXXXXX";
    if (!mkdtemp(folder.data())) return;
    _folder = folder;
    _routes = _folder + "/routes.json";
    SetRoutes("{}");
    Start(port);
  }
  ~HttpPeer() {
    if (_pid > 0) {
      kill(_pid, SIGTERM);
      WaitChild(_pid, std::chrono::steady_clock::now() + std::chrono::seconds(5));
    }
    if (_out >= 0) close(_out);
    if (!_folder.empty()) {
      const std::vector<std::string> argv = {"rm", "-rf", _folder};
      Run(argv);
    }
  }
  HttpPeer(const HttpPeer&) = delete;
  HttpPeer& operator=(const HttpPeer&) = delete;

  // 0 when the server did not start (the address or port was taken).
  uint16_t Port() const { return _port; }
  const std::string& Host() const { return _host; }
  // "http://host:port" (https with TLS)
  std::string Base() const {
    return (_certificate.empty() ? "http://" : "https://") + _host + ":" + std::to_string(_port);
  }
  std::wstring BaseW() const {
    const std::string b = Base();
    return std::wstring(b.begin(), b.end());
  }

  // Replaces the routes (a JSON object); the next request reads them.
  void SetRoutes(const std::string& json) {
    const std::string temporary = _routes + ".tmp";
    std::ofstream(temporary, std::ios::binary) << json;
    std::rename(temporary.c_str(), _routes.c_str());
  }

  // Lets a route with "release": name go on past its "hold".
  void Release(const std::string& name) const { std::ofstream(_folder + "/" + name) << "go"; }

  // The requests read so far, in order, each as its raw bytes.
  std::vector<std::string> Requests() const {
    std::vector<std::string> out;
    for (int n = 1;; ++n) {
      std::ifstream in(_folder + "/request-" + std::to_string(n) + ".bin", std::ios::binary);
      if (!in) break;
      std::stringstream s;
      s << in.rdbuf();
      out.push_back(s.str());
    }
    return out;
  }
  std::string RequestPath(int n) const { return _folder + "/request-" + std::to_string(n) + ".bin"; }

  // Waits until at least n requests have been read in full.
  bool WaitForRequests(size_t n, std::chrono::milliseconds timeout = std::chrono::milliseconds(10000)) const {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
      if (access(RequestPath(int(n)).c_str(), F_OK) == 0) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return access(RequestPath(int(n)).c_str(), F_OK) == 0;
  }

 private:
  void Start(uint16_t port) {
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    const std::string script = std::string(KELDA_SOURCE_DIR) + "/tests/support/http_peer.py";
    const std::string portText = std::to_string(port);
    std::vector<std::string> args = {"/usr/bin/python3", script,     "--host", _host,      "--port",
                                     portText,           "--routes", _routes,  "--record", _folder};
    if (!_certificate.empty()) args.insert(args.end(), {"--tls", _certificate, _key});
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const int rc = posix_spawn(&_pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    _out = out[0];
    if (rc != 0) {
      _pid = -1;
      return;
    }
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (line.find('\n') == std::string::npos) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
              .count();
      if (left <= 0) break;
      pollfd fd{_out, POLLIN, 0};
      if (poll(&fd, 1, int(left)) <= 0) continue;
      char c[256];
      const ssize_t n = read(_out, c, sizeof(c));
      if (n <= 0) break;
      line.append(c, size_t(n));
    }
    if (line.rfind("PORT ", 0) == 0) _port = uint16_t(std::stoi(line.substr(5)));
  }

  std::string _host;
  std::string _certificate;
  std::string _key;
  std::string _folder;
  std::string _routes;
  pid_t _pid = -1;
  int _out = -1;
  uint16_t _port = 0;
};

}  // namespace kelda_test
