// Prints the throughput of a 256 MiB file sent between two peer-to-peer cores on loopback
// (plain, and on a secure channel) beside a direct loopback TCP copy of the same bytes into a
// file, measured in the same run; the ratio's goal is at least 0.5.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "peerweave/core/LattixCore.h"
#include "peerweave/core/LattixSecurity.h"
#include "peerweave/core/LattixSend.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr size_t kFileSize = size_t(256) << 20;

class Node : public lattix::CoreListener {
 public:
  lattix::lattix_core_t core;
  std::string channel;

  void recvData(const std::string&, const std::string&, const std::string&,
                std::vector<std::string>) override {}
  void recvFileNotify(const std::string&, const std::string&, const std::string&, const std::string&,
                      const std::string& id, const std::string&, uint64_t, const std::string&) override {
    lattix::accept_file(core, id, 0, -1,
                        std::getenv("BENCH_CHUNK") ? std::atol(std::getenv("BENCH_CHUNK")) : 0);
  }
  void recvFileChunk(const std::string&, const std::string&, const std::string&, const std::string&,
                     const std::string&, const std::string&, uint64_t, uint64_t) override {}
  void recvFileComplete(const std::string&, const std::string&, const std::string&, const std::string&,
                        const std::string&, const std::string&, uint64_t, const std::string& path) override {
    Set(_received, path);
  }
  void recvFileFailed(const std::string&, const std::string&, const std::string&, const std::string&,
                      const std::string&, int reason) override {
    Set(_received, "failed " + std::to_string(reason));
  }
  void sendFileChunk(const std::string&, const std::string&, const std::string&, const std::string&,
                     const std::string&, const std::string&, uint64_t, uint64_t, int) override {}
  void sendFileComplete(const std::string&, const std::string&, const std::string&, const std::string&,
                        const std::string&, const std::string&, uint64_t) override {}
  void onCoreListening() override {}
  void onCoreStopped() override {}
  void onCoreStartFailure(int) override {}
  void onActiveIface(const std::string&, const std::string&, const std::string&) override {}
  void onNodeAppeared(const std::string&) override {}
  void onNodeDisappeared(const std::string&, const std::string&, int, int) override {}
  void onNodeJoined(const std::string& node, const std::string& joined, const std::string&) override {
    if (joined == channel) Set(_joined, node);
  }
  void onNodeParted(const std::string&, const std::string&, int) override {}

  std::string WaitJoined() { return Wait(_joined, std::chrono::seconds(30)); }
  std::string WaitReceived() { return Wait(_received, std::chrono::seconds(600)); }

 private:
  void Set(std::string& slot, const std::string& value) {
    std::lock_guard<std::mutex> lock(_lock);
    slot = value;
    _changed.notify_all();
  }
  std::string Wait(std::string& slot, std::chrono::seconds timeout) {
    std::unique_lock<std::mutex> lock(_lock);
    _changed.wait_for(lock, timeout, [&] { return !slot.empty(); });
    return slot;
  }
  std::mutex _lock;
  std::condition_variable _changed;
  std::string _joined, _received;
};

int FreeUdpPort() {
  const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  socklen_t length = sizeof(a);
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a));
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length);
  ::close(fd);
  return ntohs(a.sin_port);
}

// MB/s of the file sent from one core to another; 0 when it did not arrive.
double Transfer(const std::string& path, const std::string& folder, bool secure) {
  const int udp = FreeUdpPort();
  Node a, b;
  a.channel = b.channel = secure ? "#bench" : "bench";
  for (Node* n : {&a, &b}) {
    n->core.init();
    n->core.setUsingInterface("lo:127.0.0.1");
    n->core.set_udpPort(udp);
    n->core.set_useUdpDiscovery(true);
    n->core.set_listener(n);
    if (secure && n->core.set_useScure(true) != 0) return 0;
  }
  std::thread ta([&] { a.core.start(); }), tb([&] { b.core.start(); });
  while (a.core.getPort() < 0 || b.core.getPort() < 0)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  lattix::set_tmp_path(b.core, folder);
  lattix::join_channel(a.core, a.channel, secure);
  lattix::join_channel(b.core, b.channel, secure);
  const std::string peer = a.WaitJoined();
  b.WaitJoined();
  double rate = 0;
  if (!peer.empty()) {
    const Clock::time_point started = Clock::now();
    lattix::share_file(a.core, peer, a.channel, "file/bench", path, "ID=bench_1;NO=0001;TOT=0001;XMUL=FALSE;",
                       (long long)kFileSize, 600000);
    const std::string received = b.WaitReceived();
    const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    if (received.rfind("failed", 0) != 0 && !received.empty()) {
      rate = double(kFileSize) / 1e6 / seconds;
      ::unlink(received.c_str());
    }
  }
  a.core.stop();
  b.core.stop();
  ta.join();
  tb.join();
  a.core.release();
  b.core.release();
  return rate;
}

// MB/s of the same bytes read from the file, sent over a loopback TCP connection and written
// into a file.
double DirectCopy(const std::string& path, const std::string& target) {
  const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof(a);
  ::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof(a));
  ::listen(listener, 1);
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &length);
  const Clock::time_point started = Clock::now();
  std::thread sender([&] {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof(a));
    const int in = ::open(path.c_str(), O_RDONLY);
    std::vector<char> block(305600);
    for (ssize_t n; (n = ::read(in, block.data(), block.size())) > 0;)
      for (ssize_t done = 0; done < n;) done += ::write(s, block.data() + done, size_t(n - done));
    ::close(in);
    ::close(s);
  });
  const int c = ::accept(listener, nullptr, nullptr);
  const int out = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::vector<char> block(1 << 16);
  for (ssize_t n; (n = ::read(c, block.data(), block.size())) > 0;)
    (void)!::write(out, block.data(), size_t(n));
  ::close(out);
  ::close(c);
  sender.join();
  ::close(listener);
  const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
  ::unlink(target.c_str());
  return double(kFileSize) / 1e6 / seconds;
}

}  // namespace

int main() {
  const char* root = std::getenv("KELDA_ROOT");
  if (!root) {
    std::fprintf(stderr, "bench_peerweave_files: set KELDA_ROOT to a scratch folder (tools/bench.sh does)\n");
    return 2;
  }
  const std::string path = std::string(root) + "/bench-file.bin";
  const std::string folder = std::string(root) + "/incoming";
  {
    std::mt19937_64 random(1);
    std::vector<uint64_t> block(1 << 17);
    FILE* f = std::fopen(path.c_str(), "wb");
    for (size_t written = 0; written < kFileSize; written += block.size() * 8) {
      for (uint64_t& v : block) v = random();
      std::fwrite(block.data(), 8, block.size(), f);
    }
    std::fclose(f);
  }
  const unsigned char secret[] = "bench secret of the group";
  lattix::security_set_group_secret(secret, sizeof(secret) - 1);
  const double direct = DirectCopy(path, std::string(root) + "/direct.bin");
  const double plain = Transfer(path, folder, false);
  const double secure = Transfer(path, folder, true);
  std::printf("%-44s %10.1f MB/s\n", "direct loopback TCP copy into a file", direct);
  std::printf("%-44s %10.1f MB/s  ratio %.2f (goal at least 0.5)\n", "256 MiB between two nodes, plain",
              plain, plain / direct);
  std::printf("%-44s %10.1f MB/s  ratio %.2f (goal at least 0.5)\n", "256 MiB between two nodes, secure",
              secure, secure / direct);
  ::unlink(path.c_str());
  return 0;
}
