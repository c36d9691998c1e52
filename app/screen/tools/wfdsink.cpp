// wfdsink: a Wi-Fi Display sink on the command line. Connects to the phone's RTSP port,
// runs the session and prints one line per event of the sink:
//   CONNECT <result>   UIBC <port> <enabled>   SETUP <width> <height>
//   WEAK <fraction lost>   TEARDOWN   DISCONNECTED
// With --ts-out the stream's payload goes into that file as it arrives. When the phone asks
// for the end of the session (or on SIGINT and SIGTERM) it sends its TEARDOWN, closes and
// exits 0; a failed connect exits 1, a connection the phone dropped 2, bad arguments 64.
#include <signal.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "app/screen/RTSPSocket.h"
#include "corvex/SUtil.h"

using namespace MorvaneKeldaMain;

namespace {

enum class Event { kTeardown, kDisconnected, kSignal };

class EventQueue {
 public:
  void Push(Event e) {
    {
      std::lock_guard<std::mutex> lock(_lock);
      _events.push_back(e);
    }
    _ready.notify_one();
  }
  Event Pop() {
    std::unique_lock<std::mutex> lock(_lock);
    _ready.wait(lock, [this] { return !_events.empty(); });
    const Event e = _events.front();
    _events.pop_front();
    return e;
  }

 private:
  std::mutex _lock;
  std::condition_variable _ready;
  std::deque<Event> _events;
};

std::mutex gOutLock;
void PrintLine(const std::string& line) {
  std::lock_guard<std::mutex> lock(gOutLock);
  std::fputs(line.c_str(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

class Printer : public IRTSPSocketDelegate {
 public:
  Printer(EventQueue& events, std::FILE* tsOut) : _events(events), _tsOut(tsOut) {}
  void RTSP_Disconnected(RTSPSocket*) override {
    PrintLine("DISCONNECTED");
    _events.Push(Event::kDisconnected);
  }
  void ConnectUIBC(RTSPSocket*, UibcCapabilityInfo* info) override {
    PrintLine("UIBC " + std::to_string(info->uibcPort) + " " + std::to_string(info->uibcEnabled));
  }
  void RTSP_ConnectionWeak(RTSPSocket* sink) override {
    PrintLine("WEAK " + std::to_string(int(sink->GetFractionLost())));
  }
  void RTSP_SetupResponseReceived(RTSPSocket*, WfdSessionInfo* info) override {
    PrintLine("SETUP " + std::to_string(info->videoWidth) + " " + std::to_string(info->videoHeight));
  }
  void RTSP_DataReceived(RTSPSocket*, const unsigned char* data, int length) override {
    if (_tsOut && length > 0) std::fwrite(data, 1, size_t(length), _tsOut);
  }
  void RTSP_TearDownRecieved(RTSPSocket*) override {
    PrintLine("TEARDOWN");
    _events.Push(Event::kTeardown);
  }

 private:
  EventQueue& _events;
  std::FILE* _tsOut;
};

int Usage() {
  std::fprintf(stderr,
               "usage: wfdsink [--rtp-port P] [--rtcp-port P] [--source-rtcp-port P] [--session-key HEX]\n"
               "               [--ts-out FILE] HOST PORT\n");
  return 64;
}

bool ParsePort(const char* text, int& port) {
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  if (!*text || *end || value < 0 || value > 65535) return false;
  port = int(value);
  return true;
}

bool ParseHex(const std::string& hex, std::string& bytes) {
  if (hex.size() % 2) return false;
  bytes.clear();
  for (size_t i = 0; i < hex.size(); i += 2) {
    int value = 0;
    for (size_t j = i; j < i + 2; ++j) {
      const char c = hex[j];
      const int digit = c >= '0' && c <= '9'   ? c - '0'
                        : c >= 'a' && c <= 'f' ? c - 'a' + 10
                        : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                               : -1;
      if (digit < 0) return false;
      value = value * 16 + digit;
    }
    bytes.push_back(char(value));
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  RTSPSocketOptions options;
  std::string tsOutPath;
  std::string sessionKey;
  std::string host;
  int port = -1;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--rtp-port" && hasValue) {
      if (!ParsePort(argv[++i], options.rtpPort)) return Usage();
    } else if (arg == "--rtcp-port" && hasValue) {
      if (!ParsePort(argv[++i], options.rtcpPort)) return Usage();
    } else if (arg == "--source-rtcp-port" && hasValue) {
      if (!ParsePort(argv[++i], options.sourceRtcpPort)) return Usage();
    } else if (arg == "--session-key" && hasValue) {
      if (!ParseHex(argv[++i], sessionKey) || sessionKey.empty()) return Usage();
    } else if (arg == "--ts-out" && hasValue) {
      tsOutPath = argv[++i];
    } else if (host.empty() && arg.rfind("--", 0) != 0) {
      host = arg;
    } else if (port < 0 && arg.rfind("--", 0) != 0) {
      if (!ParsePort(arg.c_str(), port) || port == 0) return Usage();
    } else {
      return Usage();
    }
  }
  if (host.empty() || port <= 0) return Usage();
  if (!sessionKey.empty()) SUtil::StoreSessionKey(sessionKey);
  std::fill(sessionKey.begin(), sessionKey.end(), '\0');

  std::FILE* tsOut = nullptr;
  if (!tsOutPath.empty()) {
    tsOut = std::fopen(tsOutPath.c_str(), "wb");
    if (!tsOut) {
      std::perror(tsOutPath.c_str());
      return 1;
    }
  }

  // The signals are taken by one thread of their own, so that a stop runs on the main thread.
  sigset_t stops;
  sigemptyset(&stops);
  sigaddset(&stops, SIGINT);
  sigaddset(&stops, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stops, nullptr);
  EventQueue events;
  std::thread([&events, stops] {
    int signal = 0;
    if (sigwait(&stops, &signal) == 0) events.Push(Event::kSignal);
  }).detach();

  Printer printer(events, tsOut);
  int exitCode = 0;
  {
    RTSPSocket sink(options);
    sink.SetDelegate(&printer);
    const int result = sink.Connect(host.c_str(), port);
    PrintLine("CONNECT " + std::to_string(result));
    if (result < 0) {
      exitCode = 1;
    } else {
      const Event event = events.Pop();
      if (event == Event::kDisconnected) {
        exitCode = 2;
      } else {
        sink.wfd_send_teardown();
      }
    }
    sink.Close();
    sink.SetDelegate(nullptr);
  }
  if (tsOut) std::fclose(tsOut);
  return exitCode;
}
