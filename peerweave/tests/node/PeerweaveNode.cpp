// One core of the peer-to-peer SDK as a program, for tests: it takes commands on standard
// input, one per line, and prints every event of the core as a line on standard output.
//
// Commands (settings before "start" go into the core, afterwards they travel as commands):
//   iface NAME:ADDRESS   udpport N   routeport N   udp 0|1   expiry 0|1   multihop 0|1
//   liveness MS   smart 0|1   secret HEX   secure 0|1   netstate 0|1
//   start (returns once the core listens or failed to start)   stop   quit
//   join CHANNEL [secure]   leave CHANNEL   send NODE|* CHANNEL TYPE TEXT...
//   discover IP PORT   undiscover NAME
//   share NODE CHANNEL TYPE PATH ID [TIMEOUT [TOTAL]]   accept ID [CHUNK-TIMEOUT RETRIES CHUNK-SIZE]
//   reject ID   cancel ID   tmp FOLDER
//   freeze (the clock stops: from now on only "advance MS" moves it)   advance MS
// Events:
//   LISTENING name ip port transfer-port   IFACE name address   START_FAILURE code   STOPPED
//   APPEARED node   DISAPPEARED node ip port reason   JOINED node channel ip
//   PARTED node channel reason   DATA node channel type hex...   SECURE result
//   FILE_NOTIFY node channel name hash id type size event   PROGRESS node channel name hash id type size
//   offset DONE node channel name hash id type size path   FAILED node channel name hash id reason SENT_CHUNK
//   node channel name hash id type size offset chunk   SENT_FILE node channel name hash id type size
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "peerweave/core/Crypto.h"
#include "peerweave/core/LattixCore.h"
#include "peerweave/core/LattixSecurity.h"
#include "peerweave/core/LattixSend.h"
#include "platform/sync/Clock.h"

namespace {

std::mutex gOutput;

template <typename... Words>
void Print(const Words&... words) {
  std::ostringstream line;
  bool first = true;
  ((line << (first ? "" : " ") << words, first = false), ...);
  std::lock_guard<std::mutex> lock(gOutput);
  std::cout << line.str() << std::endl;
}

class Printer : public lattix::CoreListener {
 public:
  explicit Printer(lattix::lattix_core_t& core) : _core(core) {}

  void recvData(const std::string& node, const std::string& channel, const std::string& type,
                std::vector<std::string> payload) override {
    std::string parts;
    for (const std::string& p : payload)
      parts += " " + (p.empty() ? std::string("-") : lattix::hex_encode(p.data(), p.size()));
    Print("DATA", node, channel, type + parts);
  }
  void recvFileNotify(const std::string& node, const std::string& channel, const std::string& fileName,
                      const std::string& hash, const std::string& exchangeId, const std::string& type,
                      uint64_t fileSize, const std::string& event) override {
    Print("FILE_NOTIFY", node, channel, fileName, hash, exchangeId, type, fileSize, event);
  }
  void recvFileChunk(const std::string& node, const std::string& channel, const std::string& fileName,
                     const std::string& hash, const std::string& exchangeId, const std::string& type,
                     uint64_t fileSize, uint64_t offset) override {
    Print("PROGRESS", node, channel, fileName, hash, exchangeId, type, fileSize, offset);
  }
  void recvFileComplete(const std::string& node, const std::string& channel, const std::string& fileName,
                        const std::string& hash, const std::string& exchangeId, const std::string& type,
                        uint64_t fileSize, const std::string& tempPath) override {
    Print("DONE", node, channel, fileName, hash, exchangeId, type, fileSize, tempPath);
  }
  void recvFileFailed(const std::string& node, const std::string& channel, const std::string& fileName,
                      const std::string& hash, const std::string& exchangeId, int reason) override {
    Print("FAILED", node, channel, fileName, hash.empty() ? "-" : hash, exchangeId, reason);
  }
  void sendFileChunk(const std::string& node, const std::string& channel, const std::string& fileName,
                     const std::string& hash, const std::string& exchangeId, const std::string& type,
                     uint64_t fileSize, uint64_t offset, int chunkSize) override {
    Print("SENT_CHUNK", node, channel, fileName, hash, exchangeId, type, fileSize, offset, chunkSize);
  }
  void sendFileComplete(const std::string& node, const std::string& channel, const std::string& fileName,
                        const std::string& hash, const std::string& exchangeId, const std::string& type,
                        uint64_t fileSize) override {
    Print("SENT_FILE", node, channel, fileName, hash, exchangeId, type, fileSize);
  }
  void onCoreListening() override {
    Print("LISTENING", _core.getNodeName(), _core.getIP(), _core.getPort(), _core.transfer_port);
    Started();
  }
  void onCoreStopped() override { Print("STOPPED"); }
  void onCoreStartFailure(int code) override {
    Print("START_FAILURE", code);
    Started();
  }

  // Waits until the core that was just started listens or gave up.
  void WaitStarted() {
    std::unique_lock<std::mutex> lock(_lock);
    _changed.wait_for(lock, std::chrono::seconds(30), [&] { return _started; });
    _started = false;
  }
  void onActiveIface(const std::string& name, const std::string& address, const std::string&) override {
    Print("IFACE", name, address);
  }
  void onNodeAppeared(const std::string& node) override { Print("APPEARED", node); }
  void onNodeDisappeared(const std::string& node, const std::string& address, int port, int reason) override {
    Print("DISAPPEARED", node, address, port, reason);
  }
  void onNodeJoined(const std::string& node, const std::string& channel,
                    const std::string& address) override {
    Print("JOINED", node, channel, address);
  }
  void onNodeParted(const std::string& node, const std::string& channel, int reason) override {
    Print("PARTED", node, channel, reason);
  }

 private:
  void Started() {
    std::lock_guard<std::mutex> lock(_lock);
    _started = true;
    _changed.notify_all();
  }

  lattix::lattix_core_t& _core;
  std::mutex _lock;
  std::condition_variable _changed;
  bool _started = false;
};

bool On(const std::string& word) { return word == "1"; }

}  // namespace

int main() {
  lattix::lattix_core_t core;
  core.init();
  Printer printer(core);
  core.set_listener(&printer);
  std::thread thread;
  std::shared_ptr<win::test::FakeClock> clock;
  auto running = [&] { return thread.joinable(); };
  auto stop = [&] {
    if (!running()) return;
    core.stop();
    thread.join();
  };

  std::string line;
  while (std::getline(std::cin, line)) {
    std::istringstream in(line);
    std::string command;
    in >> command;
    if (command == "quit") break;
    if (command == "start") {
      if (!running()) {
        thread = std::thread([&] { core.start(); });
        printer.WaitStarted();
      }
    } else if (command == "stop") {
      stop();
    } else if (command == "iface") {
      std::string value;
      in >> value;
      core.setUsingInterface(value);
    } else if (command == "udpport" || command == "routeport" || command == "liveness") {
      int value = 0;
      in >> value;
      if (command == "udpport") core.set_udpPort(value);
      if (command == "routeport") core.set_routePort(value);
      if (command == "liveness")
        running() ? lattix::set_liveness_timeout(core, value) : core.set_livenessTimeout(value);
    } else if (command == "udp" || command == "expiry" || command == "multihop" || command == "smart") {
      std::string value;
      in >> value;
      const bool on = On(value);
      if (command == "udp") running() ? lattix::set_UseUdpDiscovery(core, on) : core.set_useUdpDiscovery(on);
      if (command == "expiry") running() ? lattix::use_node_expiry(core, on) : core.set_useNodeExpiry(on);
      if (command == "multihop")
        running() ? lattix::set_multihop_discovery(core, on) : core.set_multiHopDiscovery(on);
      if (command == "smart") running() ? lattix::set_smart_discovery(core, on) : core.set_smartDiscovery(on);
    } else if (command == "secret") {
      std::string hex;
      in >> hex;
      const std::vector<uint8_t> bytes = lattix::hex_decode(hex);
      lattix::security_set_group_secret(bytes.data(), bytes.size());
    } else if (command == "secure") {
      std::string value;
      in >> value;
      Print("SECURE", core.set_useScure(On(value)));
    } else if (command == "netstate") {
      std::string value;
      in >> value;
      core.set_NetState(On(value));
    } else if (command == "join") {
      std::string channel, secure;
      in >> channel >> secure;
      lattix::join_channel(core, channel, secure == "secure");
    } else if (command == "leave") {
      std::string channel;
      in >> channel;
      lattix::leave_channel(core, channel);
    } else if (command == "send") {
      std::string node, channel, type, text;
      in >> node >> channel >> type;
      std::getline(in >> std::ws, text);
      lattix::send_data(core, node == "*" ? "" : node, channel, type, {text});
    } else if (command == "discover") {
      std::string ip;
      int port = 0;
      in >> ip >> port;
      lattix::discover_node(core, "", ip, port, false);
    } else if (command == "share") {
      std::string node, channel, type, path, id;
      long timeout = 0;
      long long total = 0;
      in >> node >> channel >> type >> path >> id >> timeout >> total;
      lattix::share_file(core, node, channel, type, path, id, total, timeout);
    } else if (command == "accept") {
      std::string id;
      long timeout = -1, size = -1;
      int retries = -1;
      in >> id >> timeout >> retries >> size;
      lattix::accept_file(core, id, timeout, retries, size);
    } else if (command == "reject" || command == "cancel" || command == "tmp") {
      std::string value;
      in >> value;
      if (command == "reject") lattix::reject_file(core, value);
      if (command == "cancel") lattix::cancel_share(core, value);
      if (command == "tmp") lattix::set_tmp_path(core, value);
    } else if (command == "freeze") {
      win::FILETIME now{};
      win::GetSystemTimeAsFileTime(&now);
      clock = std::make_shared<win::test::FakeClock>(win::GetTickCount64(), win::FileTimeToU64(now));
      win::test::SetClock(clock);
    } else if (command == "advance" && clock) {
      long ms = 0;
      in >> ms;
      clock->Advance(uint64_t(ms));
      // The transfer thread looks at the clock when something wakes it; this does.
      lattix::set_tmp_path(core, lattix::core_tmp_path());
      Print("ADVANCED", ms);
    } else if (command == "undiscover") {
      std::string name;
      in >> name;
      lattix::undiscover_node(core, name);
    }
  }
  stop();
  core.release();
  return 0;
}
