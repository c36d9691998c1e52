// A core without its thread, for tests that drive its handlers and timers directly: a fake
// clock installed for the process, a recorder as the listener, a PUB and a SUB socket, and
// peers whose PUSH sockets end at a PULL socket of the test (the tap).
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "peerweave/core/CoreUtil.h"
#include "peerweave/core/LattixCore.h"
#include "peerweave/core/LattixPeer.h"
#include "platform/sync/Clock.h"

namespace peerweave_test {

// Every event of the core as a line, in the words peerweave_node prints.
class Recorder : public lattix::CoreListener {
 public:
  std::vector<std::string> events;

  void recvData(const std::string& node, const std::string& channel, const std::string& type,
                std::vector<std::string> payload) override {
    std::string line = "DATA " + node + " " + channel + " " + type;
    for (const std::string& p : payload) line += " " + p;
    events.push_back(line);
  }
  void recvFileNotify(const std::string& node, const std::string&, const std::string& fileName,
                      const std::string&, const std::string& exchangeId, const std::string&, uint64_t,
                      const std::string&) override {
    events.push_back("FILE_NOTIFY " + node + " " + fileName + " " + exchangeId);
  }
  void recvFileChunk(const std::string&, const std::string&, const std::string&, const std::string&,
                     const std::string& exchangeId, const std::string&, uint64_t, uint64_t offset) override {
    events.push_back("PROGRESS " + exchangeId + " " + std::to_string(offset));
  }
  void recvFileComplete(const std::string&, const std::string&, const std::string&, const std::string&,
                        const std::string& exchangeId, const std::string&, uint64_t,
                        const std::string&) override {
    events.push_back("DONE " + exchangeId);
  }
  void recvFileFailed(const std::string&, const std::string&, const std::string&, const std::string&,
                      const std::string& exchangeId, int reason) override {
    events.push_back("FAILED " + exchangeId + " " + std::to_string(reason));
  }
  void sendFileChunk(const std::string&, const std::string&, const std::string&, const std::string&,
                     const std::string& exchangeId, const std::string&, uint64_t, uint64_t offset,
                     int) override {
    events.push_back("SENT_CHUNK " + exchangeId + " " + std::to_string(offset));
  }
  void sendFileComplete(const std::string&, const std::string&, const std::string&, const std::string&,
                        const std::string& exchangeId, const std::string&, uint64_t) override {
    events.push_back("SENT_FILE " + exchangeId);
  }
  void onCoreListening() override { events.push_back("LISTENING"); }
  void onCoreStopped() override { events.push_back("STOPPED"); }
  void onCoreStartFailure(int code) override { events.push_back("START_FAILURE " + std::to_string(code)); }
  void onActiveIface(const std::string& name, const std::string& address, const std::string&) override {
    events.push_back("IFACE " + name + " " + address);
  }
  void onNodeAppeared(const std::string& node) override { events.push_back("APPEARED " + node); }
  void onNodeDisappeared(const std::string& node, const std::string&, int, int reason) override {
    events.push_back("DISAPPEARED " + node + " " + std::to_string(reason));
  }
  void onNodeJoined(const std::string& node, const std::string& channel, const std::string&) override {
    events.push_back("JOINED " + node + " " + channel);
  }
  void onNodeParted(const std::string& node, const std::string& channel, int reason) override {
    events.push_back("PARTED " + node + " " + channel + " " + std::to_string(reason));
  }
};

inline int BoundPort(void* socket) {
  char endpoint[256] = {};
  size_t size = sizeof(endpoint);
  zmq_getsockopt(socket, ZMQ_LAST_ENDPOINT, endpoint, &size);
  return std::atoi(std::strrchr(endpoint, ':') + 1);
}

class CoreRig {
 public:
  static constexpr uint64_t kStart = 1000000;

  CoreRig() : clock(std::make_shared<win::test::FakeClock>(kStart)) {
    win::test::SetClock(clock);
    core.init();
    core.listener = &recorder;
    core.node_name = "AAAAAAAAAAAAC350";
    core.local_address = "127.0.0.1";
    core.pub_port = 50000;
    core.pull_port = 50001;
    core.pub = lattix::zsocket_new(core.context, ZMQ_PUB);
    zmq_bind(core.pub.get(), "tcp://127.0.0.1:*");
    core.sub = lattix::zsocket_new(core.context, ZMQ_SUB);
    core.channel_security[lattix::kPublicChannel] = lattix::kNoneSecure;
    core.joined_channels[lattix::kPublicChannel] = "exists";
    tap = lattix::zsocket_new(core.context, ZMQ_PULL);
    zmq_bind(tap.get(), "tcp://127.0.0.1:*");
    tapPort = BoundPort(tap.get());
  }
  ~CoreRig() {
    core.peers.clear();
    core.pub.reset();
    core.sub.reset();
    tap.reset();
    core.release();
    win::test::SetClock(nullptr);
  }

  uint64_t Now() const { return clock->TickMs(); }
  void At(uint64_t sinceStart) { clock->SetTick(kStart + sinceStart); }

  lattix::peer_t* AddPeer(const std::string& name, bool monitor, std::set<std::string> channels = {}) {
    lattix::beacon_t d;
    d.name = name;
    d.ip = "127.0.0.1";
    d.pub_port = 1;
    d.pull_port = tapPort;
    d.monitor = monitor;
    lattix::peer_t* peer = lattix::peer_new(core, d);
    if (peer) peer->channels = std::move(channels);
    return peer;
  }

  // The command word of the next internal message at the tap; empty when none came in time.
  std::string NextCommand(int ms = 5000) {
    std::vector<std::string> frames = NextFrames(ms);
    return frames.size() > 5 ? frames[5] : std::string();
  }
  std::vector<std::string> NextFrames(int ms = 5000) {
    zmq_pollitem_t item{tap.get(), 0, ZMQ_POLLIN, 0};
    std::vector<std::string> out;
    if (zmq_poll(&item, 1, ms) != 1) return out;
    lattix::ZmsgPtr m = lattix::zmsg_recv_nowait(tap.get());
    for (zframe_t* f = zmsg_first(m.get()); f; f = zmsg_next(m.get())) out.push_back(lattix::zframe_text(f));
    return out;
  }

  bool Saw(const std::string& event) const {
    for (const std::string& e : recorder.events)
      if (e == event) return true;
    return false;
  }

  std::shared_ptr<win::test::FakeClock> clock;
  lattix::lattix_core_t core;
  Recorder recorder;
  lattix::ZmqSocket tap;
  int tapPort = 0;
};

}  // namespace peerweave_test
