// What the socket layer's tests share: an owner that records what its socket tells it, and the
// simulated phone's end of the channels (tests/phonesim/link_socket_peer.py), one command a
// line.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "app/link/MorvaneKeldaSocket.h"
#include "platform/text/Convert.h"
#include "tests/support/ChildProcess.h"

namespace link_test {

using namespace std::chrono_literals;

inline std::string Hex(const void* data, size_t size) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  const auto* p = static_cast<const unsigned char*>(data);
  for (size_t i = 0; i < size; ++i) {
    out += digits[p[i] >> 4];
    out += digits[p[i] & 15];
  }
  return out;
}

inline std::string Hex(const std::string& bytes) { return Hex(bytes.data(), bytes.size()); }

// Records every call of the socket layer, each as one text. Listener is the owner interface
// the socket calls: the socket family's listener or one derived from it.
template <class Listener>
class RecordingOwnerOf : public Listener {
 public:
  void onConnected(int type, const wchar_t* peer) override {
    Add("connected " + std::to_string(type) + " " + win::WideToUtf8(peer));
  }
  void onDisconnected(int type, const wchar_t*) override { Add("disconnected " + std::to_string(type)); }
  void onReceiveRequest(int, const char* payload, int length) override {
    Add("request " + Hex(payload, size_t(length)));
  }
  void onError(int code, int detail) override {
    Add("error " + std::to_string(code) + " " + std::to_string(detail));
  }
  void onLog(CString text) override {
    std::lock_guard<std::mutex> lock(_lock);
    _logs.push_back(win::WideToUtf8(text.GetString()));
    _changed.notify_all();
  }

  // Waits until some event satisfies test; false at the deadline.
  bool WaitFor(const std::function<bool(const std::string&)>& test, std::chrono::milliseconds timeout = 10s) {
    std::unique_lock<std::mutex> lock(_lock);
    return _changed.wait_for(lock, timeout, [&] {
      for (const std::string& e : _events)
        if (test(e)) return true;
      return false;
    });
  }
  bool WaitForPrefix(const std::string& prefix, std::chrono::milliseconds timeout = 10s) {
    return WaitFor([&](const std::string& e) { return e.rfind(prefix, 0) == 0; }, timeout);
  }
  // Waits until count events satisfy test.
  bool WaitForCount(const std::string& prefix, size_t count, std::chrono::milliseconds timeout = 10s) {
    std::unique_lock<std::mutex> lock(_lock);
    return _changed.wait_for(lock, timeout, [&] { return CountLocked(prefix) >= count; });
  }
  // Waits until the log lines so far satisfy test.
  bool WaitForLogs(const std::function<bool(const std::vector<std::string>&)>& test,
                   std::chrono::milliseconds timeout = 10s) {
    std::unique_lock<std::mutex> lock(_lock);
    return _changed.wait_for(lock, timeout, [&] { return test(_logs); });
  }
  std::vector<std::string> Events() {
    std::lock_guard<std::mutex> lock(_lock);
    return _events;
  }
  std::vector<std::string> Logs() {
    std::lock_guard<std::mutex> lock(_lock);
    return _logs;
  }
  std::vector<std::string> EventsWithPrefix(const std::string& prefix) {
    std::lock_guard<std::mutex> lock(_lock);
    std::vector<std::string> out;
    for (const std::string& e : _events)
      if (e.rfind(prefix, 0) == 0) out.push_back(e);
    return out;
  }
  // The request payloads joined, as hex.
  std::string RequestBytes() {
    std::string all;
    for (const std::string& e : EventsWithPrefix("request ")) all += e.substr(8);
    return all;
  }

 protected:
  void Add(const std::string& event) {
    std::lock_guard<std::mutex> lock(_lock);
    _events.push_back(event);
    _changed.notify_all();
  }

 private:
  size_t CountLocked(const std::string& prefix) {
    size_t n = 0;
    for (const std::string& e : _events) n += e.rfind(prefix, 0) == 0;
    return n;
  }

  std::mutex _lock;
  std::condition_variable _changed;
  std::vector<std::string> _events;
  std::vector<std::string> _logs;
};

using RecordingOwner = RecordingOwnerOf<IMorvaneKeldaSocketEventListener>;

// For WaitForLogs: a server socket has started listening.
inline bool ListensNow(const std::vector<std::string>& logs) {
  for (const std::string& line : logs)
    if (line.find("waiting for connections") != std::string::npos) return true;
  return false;
}

// The simulated phone's end; prefix runs it elsewhere (["ip", "netns", "exec", ns]).
class Peer {
 public:
  explicit Peer(std::vector<std::string> prefix = {}, std::vector<std::string> script = {})
      : _process(Argv(std::move(prefix), std::move(script))) {}

  bool Started() const { return _process.Started(); }
  // Sends one command and answers its reply line ("" when none came in time).
  std::string Command(const std::string& line, std::chrono::milliseconds timeout = 15s) {
    if (!_process.WriteLine(line)) return "";
    std::string reply;
    return _process.ReadLine(reply, timeout) ? reply : "";
  }
  // listen: the port, 0 on failure.
  int Listen(const std::string& address = "127.0.0.1") {
    const std::string reply = Command("listen " + address);
    return reply.rfind("port ", 0) == 0 ? std::stoi(reply.substr(5)) : 0;
  }

 private:
  // script: the simulated phone's program and its arguments, link_socket_peer.py by default.
  static std::vector<std::string> Argv(std::vector<std::string> prefix, std::vector<std::string> script) {
    prefix.push_back("/usr/bin/python3");
    if (script.empty()) script.push_back(KELDA_SOURCE_DIR "/tests/phonesim/link_socket_peer.py");
    prefix.insert(prefix.end(), script.begin(), script.end());
    return prefix;
  }
  kelda_test::ChildProcess _process;
};

// The phone listens on the loopback and socket connects to it as a client: true once the phone
// accepted and the owner heard onConnected.
inline bool ConnectToPeer(Peer& peer, MorvaneKeldaSocket& socket, RecordingOwner& owner) {
  const int port = peer.Listen();
  if (port <= 0) return false;
  socket.SetListener(&owner);
  if (socket.Initialize(port, 0) != 0 || socket.Connect(L"127.0.0.1") != 0) return false;
  return peer.Command("accept").rfind("accepted", 0) == 0 && owner.WaitForPrefix("connected");
}

}  // namespace link_test
