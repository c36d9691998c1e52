// Prints the throughput of a 64 MiB file over the link, PC to phone (sendFile) and phone to PC
// (into the receive folder), against a small peer in this process that plays the phone with
// 16384-byte data packets, disk to disk; beside a direct loopback TCP copy of the same file
// from disk to disk in the same run, and the ratios. Goal: at least 0.8 each way.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/stat.h>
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

#include "link_bench_support.h"
#include "MorvaneKeldaAPIManager.h"
#include "platform/text/Convert.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr size_t kFileSize = 64u << 20;
constexpr size_t kChunk = 16384;

bool writeAll(int fd, const void* data, size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = ::write(fd, p, size);
    if (n <= 0) return false;
    p += n;
    size -= size_t(n);
  }
  return true;
}

bool readAll(int fd, void* data, size_t size) {
  char* p = static_cast<char*>(data);
  while (size > 0) {
    const ssize_t n = ::read(fd, p, size);
    if (n <= 0) return false;
    p += n;
    size -= size_t(n);
  }
  return true;
}

std::vector<uint8_t> header(uint8_t type, size_t payload) {
  const size_t total = 4 + payload;
  return {3, type, uint8_t(total >> 8), uint8_t(total)};
}

// Reads one packet of the link; its type, the payload in payload.
int readPacket(int fd, std::vector<uint8_t>& payload) {
  uint8_t head[4];
  if (!readAll(fd, head, 4)) return -1;
  payload.resize(size_t(head[2] << 8 | head[3]) - 4);
  if (!readAll(fd, payload.data(), payload.size())) return -1;
  return head[1];
}

class Host : public IMorvaneKeldaEventListener {
 public:
  void onConnected(int, CString) override { mark(connected); }
  void onConnectFailed(int, CString) override {}
  void onDisconnected(int, CString) override {}
  void onConnectionInterrupted(int, CString) override {}
  void onDisconnectCompletedFromPC(int, CString) override {}
  void onReceiveDisplayResolution(int, int, int) override {}
  void onReceiveDeviceName(CString) override {}
  void onReceiveCommonRequest(int, char*, int) override {}
  void onReceiveCommonResponse(int, char*, int) override {}
  void onReceiveClipBoard(char*, int) override {}
  void onError(int, char*) override {}
  void onSendFileTransmissionStart(CString, int64_t) override {}
  void onSendFileTransmissionStatus(CString, int64_t) override {}
  void onSendFileTransmissionSuccess(CString, int64_t) override { mark(sent); }
  void onSendFileTransmissionCanceled(CString, int) override {}
  void onReceiveFileTransmissionStart(CString, CString, int64_t) override {}
  void onReceiveFileTransmissionStatus(CString, CString, int64_t) override {}
  void onReceiveFileTransmissionSuccess(CString, CString, int64_t) override { mark(received); }
  void onReceiveFileTransmissionCanceled(CString, CString) override {}
  void onSendingFileTransmissionFailed(CString, int) override {}
  void onReceivingFileTransmissionFailed() override { mark(received); }
  void onReceiveFileTransmissionData(CString, char*, int, int64_t) override {}
  bool queryFileReceiveOption() override { return false; }

  void wait(bool& flag) {
    std::unique_lock<std::mutex> lock(_lock);
    _changed.wait_for(lock, std::chrono::seconds(120), [&] { return flag; });
    flag = false;
  }
  bool connected = false, sent = false, received = false;

 private:
  void mark(bool& flag) {
    std::lock_guard<std::mutex> lock(_lock);
    flag = true;
    _changed.notify_all();
  }
  std::mutex _lock;
  std::condition_variable _changed;
};

double mbPerSecond(Clock::duration elapsed) {
  return double(kFileSize) / (1024.0 * 1024.0) / std::chrono::duration<double>(elapsed).count();
}

// The direct copy: a thread reads the file and writes it to a loopback connection, this one
// writes what arrives to the target.
double directCopy(const std::string& source, const std::string& target) {
  int port = 0;
  const int listener = listenLoopback(port);
  const auto start = Clock::now();
  std::thread sender([&] {
    const int fd = connectLoopback(port);
    const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    std::vector<char> buffer(kChunk);
    for (ssize_t n; (n = ::read(in, buffer.data(), buffer.size())) > 0;)
      writeAll(fd, buffer.data(), size_t(n));
    ::close(in);
    ::close(fd);
  });
  const int conn = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  const int out = ::open(target.c_str(), O_CREAT | O_TRUNC | O_WRONLY | O_CLOEXEC, 0600);
  std::vector<char> buffer(65536);
  for (ssize_t n; (n = ::read(conn, buffer.data(), buffer.size())) > 0;)
    writeAll(out, buffer.data(), size_t(n));
  ::fsync(out);
  ::close(out);
  const auto elapsed = Clock::now() - start;
  sender.join();
  ::close(conn);
  ::close(listener);
  return mbPerSecond(elapsed);
}

}  // namespace

int main() {
  const char* root = std::getenv("KELDA_ROOT");
  const std::string folder = root ? root : "/tmp";
  const std::string source = folder + "/bench-source.bin";
  {
    std::mt19937 random(1);
    std::vector<char> bytes(kFileSize);
    for (char& c : bytes) c = char(random());
    const int fd = ::open(source.c_str(), O_CREAT | O_TRUNC | O_WRONLY | O_CLOEXEC, 0600);
    writeAll(fd, bytes.data(), bytes.size());
    ::close(fd);
  }
  quietAdb(folder + "/bench-bin");

  int eventPort = 0, filePort = 0;
  const int eventListener = listenLoopback(eventPort);
  const int fileListener = listenLoopback(filePort);
  ::setenv("KELDA_LINK_EVENT_PORT", std::to_string(eventPort).c_str(), 1);
  ::setenv("KELDA_LINK_FILE_PORT", std::to_string(filePort).c_str(), 1);
  Host host;
  MorvaneKeldaAPIManager api;
  api.setEventListener(&host);
  api.setFileRecvFolder(CString(win::Utf8ToWide(folder + "/received").c_str()));
  api.connect(CString(L"127.0.0.1"), CString(L""), 0);
  const int event = ::accept4(eventListener, nullptr, nullptr, SOCK_CLOEXEC);
  const int file = ::accept4(fileListener, nullptr, nullptr, SOCK_CLOEXEC);
  std::vector<uint8_t> payload;
  readPacket(event, payload);  // the confirm request
  const uint8_t confirm[] = {3, 4, 0, 5, 0};
  writeAll(event, confirm, sizeof(confirm));
  host.wait(host.connected);

  // PC to phone: the peer writes the data packets to its disk file.
  const std::string atPhone = folder + "/bench-at-phone.bin";
  auto start = Clock::now();
  api.sendFile(CString(win::Utf8ToWide(source).c_str()), CString(L"bench.bin"), 0);
  {
    const int out = ::open(atPhone.c_str(), O_CREAT | O_TRUNC | O_WRONLY | O_CLOEXEC, 0600);
    for (int type; (type = readPacket(file, payload)) >= 0 && type != 42;)
      if (type == 41) writeAll(out, payload.data(), payload.size());
    ::fsync(out);
    ::close(out);
  }
  const double toPhone = mbPerSecond(Clock::now() - start);
  host.wait(host.sent);

  // Phone to PC: the peer reads its disk file into data packets.
  start = Clock::now();
  {
    std::vector<uint8_t> startPacket = header(40, 16 + 9);
    for (int shift = 56; shift >= 0; shift -= 8) startPacket.push_back(uint8_t(uint64_t(kFileSize) >> shift));
    startPacket.insert(startPacket.end(), 8, 0);
    const std::string name = "bench.bin";
    startPacket.insert(startPacket.end(), name.begin(), name.end());
    writeAll(file, startPacket.data(), startPacket.size());
    const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    std::vector<uint8_t> packet(4 + kChunk);
    for (ssize_t n; (n = ::read(in, packet.data() + 4, kChunk)) > 0;) {
      const std::vector<uint8_t> head = header(41, size_t(n));
      std::copy(head.begin(), head.end(), packet.begin());
      writeAll(file, packet.data(), 4 + size_t(n));
    }
    ::close(in);
    const std::vector<uint8_t> end = header(42, 0);
    writeAll(file, end.data(), end.size());
  }
  host.wait(host.received);
  const double toPc = mbPerSecond(Clock::now() - start);

  const double direct1 = directCopy(source, folder + "/bench-direct-1.bin");
  const double direct2 = directCopy(source, folder + "/bench-direct-2.bin");
  const double direct = (direct1 + direct2) / 2;
  std::printf(
      "64 MiB PC to phone   %8.1f MB/s | direct loopback copy %8.1f MB/s | ratio %.2f (goal >= 0.8: %s)\n",
      toPhone, direct, toPhone / direct, toPhone / direct >= 0.8 ? "met" : "NOT met");
  std::printf(
      "64 MiB phone to PC   %8.1f MB/s | direct loopback copy %8.1f MB/s | ratio %.2f (goal >= 0.8: %s)\n",
      toPc, direct, toPc / direct, toPc / direct >= 0.8 ? "met" : "NOT met");
  api.setEventListener(nullptr);
  api.destroy();
  ::close(event);
  ::close(file);
  ::close(eventListener);
  ::close(fileListener);
  for (const char* name : {"/bench-source.bin", "/bench-at-phone.bin", "/bench-direct-1.bin",
                           "/bench-direct-2.bin", "/received/bench.bin", "/bench-bin/adb"})
    ::unlink((folder + name).c_str());
  return 0;
}
