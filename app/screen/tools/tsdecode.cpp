// tsdecode: feeds a file through the media engine as the network would (1316-byte pushes of
// a transport stream, or 4096-byte pushes of raw H.264 with --raw) and writes every picture
// that reaches the frame sink, packed I420, at offset frame number x frame size of OUT.
// Prints "FRAME <n>" per picture and "FRAMES <shown> DROPPED <dropped>" at the end. With
// --pace FPS the pushes keep to that many pictures a second; the audio plays (or reaches
// the null device). With --connect HOST PORT the raw H.264 comes from the phone's framed
// video socket instead, until the phone closes it; "CONNECT <result>" comes first, and a
// connect that failed exits 1.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/screen/media/CMediaEngine.h"
#include "app/screen/SReceiveVideoSocket.h"
#include "app/screen/media/PictureStarts.h"
#include "app/screen/media/RawVideoFeed.h"

using namespace MorvaneKeldaMain;

namespace {

class FileSink : public IVideoFrameSink {
 public:
  explicit FileSink(int fd) : _fd(fd) {}
  void OnVideoFrame(const VideoFrame& frame) override {
    const int cw = (frame.width + 1) / 2, ch = (frame.height + 1) / 2;
    const size_t frameBytes = size_t(frame.width) * frame.height + 2 * size_t(cw) * ch;
    std::vector<uint8_t> packed(frameBytes);
    uint8_t* to = packed.data();
    const int widths[3] = {frame.width, cw, cw};
    const int heights[3] = {frame.height, ch, ch};
    for (int p = 0; p < 3; ++p) {
      for (int row = 0; row < heights[p]; ++row, to += widths[p])
        std::memcpy(to, frame.planes[p] + size_t(row) * frame.strides[p], size_t(widths[p]));
    }
    if (pwrite(_fd, packed.data(), frameBytes, off_t(frame.frameNumber * frameBytes)) != ssize_t(frameBytes))
      _failed = true;
    std::printf("FRAME %llu\n", (unsigned long long)frame.frameNumber);
    std::fflush(stdout);
  }
  bool Failed() const { return _failed; }

 private:
  int _fd;
  bool _failed = false;
};

int Usage() {
  std::fprintf(stderr,
               "usage: tsdecode [--raw] [--pace FPS] IN OUT\n"
               "       tsdecode --connect HOST PORT OUT\n");
  return 64;
}

// OUT, emptied; -1 when it cannot be written.
int OpenOutput(const std::string& path) {
  const int out = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (out < 0) std::perror(path.c_str());
  return out;
}

// The pictures that are still on their way once the input has ended reach the sink.
void Drain(CMediaEngine& engine, uint64_t& shown, uint64_t& dropped) {
  engine.Receiving().EndOfInput();
  // A deadline well past any stream that this tool is given.
  engine.Receiving().WaitEnded(std::chrono::minutes(10));
  engine.Video().WaitIdle(std::chrono::seconds(30));
  engine.Video().Stop();
  shown = engine.Video().Shown();
  dropped = engine.Video().Dropped();
}

// The phone's stream: 0 when it was received to its end, 1 when the connect failed.
int ReceiveFromPhone(const std::string& host, int port, FileSink& sink, uint64_t& shown, uint64_t& dropped) {
  CMediaEngine engine(&sink);
  RawVideoFeed feed;
  feed.SetMediaEngine(&engine);
  int exitCode = 0;
  {
    SReceiveVideoSocket receiver;
    receiver.SetDelegate(&feed);
    const int result = receiver.Connect(host.c_str(), port);
    std::printf("CONNECT %d\n", result);
    std::fflush(stdout);
    if (result == 0)
      receiver.WaitDisconnected(std::chrono::hours(1));
    else
      exitCode = 1;
    receiver.Close();
    receiver.SetDelegate(nullptr);
  }
  feed.SetMediaEngine(nullptr);
  Drain(engine, shown, dropped);
  return exitCode;
}

}  // namespace

int main(int argc, char** argv) {
  bool raw = false;
  double pace = 0;
  std::string host;
  int port = 0;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--connect" && i + 2 < argc) {
      host = argv[++i];
      char* end = nullptr;
      const long value = std::strtol(argv[++i], &end, 10);
      if (host.empty() || *end || value <= 0 || value > 65535) return Usage();
      port = int(value);
    } else if (arg == "--raw") {
      raw = true;
    } else if (arg == "--pace" && i + 1 < argc) {
      char* end = nullptr;
      pace = std::strtod(argv[++i], &end);
      if (*end || pace <= 0) return Usage();
    } else if (arg.rfind("--", 0) == 0) {
      return Usage();
    } else {
      files.push_back(arg);
    }
  }
  if (!host.empty()) {
    if (files.size() != 1 || raw || pace > 0) return Usage();
    const int out = OpenOutput(files[0]);
    if (out < 0) return 1;
    FileSink sink(out);
    uint64_t shown = 0, dropped = 0;
    const int exitCode = ReceiveFromPhone(host, port, sink, shown, dropped);
    close(out);
    std::printf("FRAMES %llu DROPPED %llu\n", (unsigned long long)shown, (unsigned long long)dropped);
    return sink.Failed() ? 1 : exitCode;
  }
  if (files.size() != 2) return Usage();
  std::ifstream in(files[0], std::ios::binary);
  if (!in) {
    std::perror(files[0].c_str());
    return 1;
  }
  const std::vector<uint8_t> input((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const int out = OpenOutput(files[1]);
  if (out < 0) return 1;
  FileSink sink(out);
  uint64_t shown = 0, dropped = 0;
  {
    CMediaEngine engine(&sink);
    const size_t step = raw ? 4096 : 1316;
    const auto start = std::chrono::steady_clock::now();
    int pictures = 0;
    for (size_t at = 0; at < input.size(); at += step) {
      const size_t n = std::min(step, input.size() - at);
      if (pace > 0) {
        const int starts = PictureStarts(input.data() + at, n, raw);
        if (starts > 0 && pictures > 0)
          std::this_thread::sleep_until(start + std::chrono::microseconds(int64_t(pictures * 1e6 / pace)));
        pictures += starts;
      }
      engine.Receiving().WaitForRoom(std::chrono::seconds(10));
      if (raw)
        engine.Receiving().Video_PacketDetection(input.data() + at, int(n));
      else
        engine.Receiving().PreTS_PacketDetection(input.data() + at, int(n));
    }
    Drain(engine, shown, dropped);
  }
  close(out);
  std::printf("FRAMES %llu DROPPED %llu\n", (unsigned long long)shown, (unsigned long long)dropped);
  return sink.Failed() ? 1 : 0;
}
