// The sink over real loopback sockets: the first-data wait, the senders' waits for their
// answers, and which datagrams the RTP receiver takes.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <string>
#include <thread>

#include "app/screen/RTSPSocket.h"
#include "tests/support/LoopbackListener.h"

using namespace MorvaneKeldaMain;
using namespace std::chrono_literals;

namespace {

// Short waits where nothing is to come; the phone below speaks at once, so its first data
// is waited for as long as a loaded machine may need.
RTSPSocketOptions ShortWaits() {
  RTSPSocketOptions options;
  options.rtpPort = 0;
  options.rtcpPort = 0;
  options.sourceRtcpPort = 9;  // nobody listens; reports are not looked at here
  options.firstDataWait = 50ms;
  options.answerWait = 100ms;
  return options;
}

class Recorder : public IRTSPSocketDelegate {
 public:
  void RTSP_SetupResponseReceived(RTSPSocket*, WfdSessionInfo*) override {
    Note([this] { ++setups; });
  }
  void RTSP_PauseResumeResponseRecieved(RTSPSocket*, bool isPause) override {
    Note([&] { pauseAnswers.push_back(isPause); });
  }
  void RTSP_DataReceived(RTSPSocket*, const unsigned char* data, int length) override {
    Note([&] { payloads.emplace_back(reinterpret_cast<const char*>(data), size_t(length)); });
  }
  template <typename Pred>
  bool WaitFor(Pred pred) {
    std::unique_lock<std::mutex> lock(_lock);
    return _changed.wait_for(lock, 10s, pred);
  }
  int setups = 0;
  std::vector<bool> pauseAnswers;
  std::vector<std::string> payloads;

 private:
  template <typename F>
  void Note(F f) {
    {
      std::lock_guard<std::mutex> lock(_lock);
      f();
    }
    _changed.notify_all();
  }
  std::mutex _lock;
  std::condition_variable _changed;
};

// A phone that sends the whole exchange up to the stream in one go and answers PAUSE and
// PLAY while answering is on.
RTSPSocketOptions PhoneWaits() {
  RTSPSocketOptions options = ShortWaits();
  options.firstDataWait = 10s;
  return options;
}

class ScriptedPhone {
 public:
  ScriptedPhone() {
    _listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(_listen, reinterpret_cast<sockaddr*>(&a), sizeof(a));
    ::listen(_listen, 1);
    socklen_t length = sizeof(a);
    ::getsockname(_listen, reinterpret_cast<sockaddr*>(&a), &length);
    port = ntohs(a.sin_port);
    _thread = std::thread([this] { Run(); });
  }
  ~ScriptedPhone() {
    ::shutdown(_listen, SHUT_RDWR);
    if (_conn >= 0) ::shutdown(_conn, SHUT_RDWR);
    _thread.join();
    ::close(_listen);
    if (_conn >= 0) ::close(_conn);
  }
  int port = 0;
  std::atomic<bool> answering{true};

 private:
  void Send(const std::string& s) { ::send(_conn, s.data(), s.size(), MSG_NOSIGNAL); }
  void Run() {
    _conn = ::accept4(_listen, nullptr, nullptr, SOCK_CLOEXEC);
    if (_conn < 0) return;
    const std::string body =
        "wfd_video_formats: 00 00 02 04 00000080 00000000 00000000 00 0000 0000 00 none none\r\n"
        "wfd_audio_codecs: AAC 00000001 00\r\n"
        "wfd_presentation_url: rtsp://127.0.0.1/wfd1.0/streamid=0 none\r\n"
        "wfd_uibc_capability: "
        "input_category_list=GENERIC;generic_cap_list=none;hidc_cap_list=none;port=7239\r\n";
    const std::string trigger = "wfd_trigger_method: SETUP\r\n";
    Send(
        "OPTIONS * RTSP/1.0\r\nCSeq: 1\r\n\r\n"
        "RTSP/1.0 200 OK\r\nCSeq: 2\r\n\r\n"
        "SET_PARAMETER rtsp://localhost/wfd1.0 RTSP/1.0\r\nCSeq: 3\r\nContent-Length: " +
        std::to_string(body.size()) + "\r\n\r\n" + body +
        "SET_PARAMETER rtsp://localhost/wfd1.0 RTSP/1.0\r\nCSeq: 4\r\nContent-Length: " +
        std::to_string(trigger.size()) + "\r\n\r\n" + trigger +
        "RTSP/1.0 200 OK\r\nCSeq: 5\r\nSession: 77;timeout=30\r\nTransport: RTP/AVP;client_port=1-2\r\n\r\n");
    std::string seen;
    char buf[4096];
    for (;;) {
      const ssize_t n = ::recv(_conn, buf, sizeof(buf), 0);
      if (n <= 0) return;
      seen.append(buf, size_t(n));
      for (;;) {
        const size_t end = seen.find("\r\n\r\n");
        if (end == std::string::npos) break;
        const std::string message = seen.substr(0, end);
        seen.erase(0, end + 4);
        if (!answering) continue;
        if (message.rfind("PAUSE ", 0) == 0) Send("RTSP/1.0 200 OK\r\nCSeq: 102\r\n\r\n");
        if (message.rfind("PLAY ", 0) == 0 && message.find("CSeq: 101") != std::string::npos)
          Send("RTSP/1.0 200 OK\r\nCSeq: 101\r\nRange: npt=now-\r\n\r\n");
      }
    }
  }
  int _listen = -1;
  int _conn = -1;
  std::thread _thread;
};

TEST(RTSPSocketConnect, SilentPhoneGivesNoFirstDataAfterEveryTry) {
  kelda_test::LoopbackListener phone;  // accepts into its queue, never speaks
  ASSERT_NE(phone.Port(), 0);
  RTSPSocket sink(ShortWaits());
  EXPECT_EQ(sink.Connect("127.0.0.1", phone.Port()), RTSP_CONNECT_NO_FIRST_DATA);
}

TEST(RTSPSocketConnect, RefusedConnectionDoesNotWaitOutTheTries) {
  uint16_t port = 0;
  {
    kelda_test::LoopbackListener closed;
    port = closed.Port();
  }
  RTSPSocketOptions options = ShortWaits();
  options.firstDataWait = 120s;
  auto result = std::async(std::launch::async, [&] {
    RTSPSocket sink(options);
    return sink.Connect("127.0.0.1", port);
  });
  ASSERT_EQ(result.wait_for(60s), std::future_status::ready);
  EXPECT_EQ(result.get(), RTSP_CONNECT_NO_FIRST_DATA);
}

TEST(RTSPSocketConnect, SendersWaitForTheirAnswers) {
  ScriptedPhone phone;
  Recorder recorder;
  RTSPSocket sink(PhoneWaits());
  sink.SetDelegate(&recorder);
  EXPECT_LT(sink.wfd_send_pause(), 0);  // not connected yet
  ASSERT_EQ(sink.Connect("127.0.0.1", phone.port), RTSP_CONNECT_OK);
  ASSERT_TRUE(recorder.WaitFor([&] { return recorder.setups == 1; }));
  EXPECT_GT(sink.wfd_send_pause(), 0);
  EXPECT_GT(sink.wfd_send_play(), 0);
  phone.answering = false;
  EXPECT_GT(sink.wfd_send_pause(), 0);  // no answer: back after the wait
  EXPECT_GT(sink.wfd_send_teardown(), 0);
  sink.Close();
  EXPECT_EQ(recorder.pauseAnswers, (std::vector<bool>{true, false}));
  EXPECT_EQ(sink.wfd_send_play(), -1);
}

TEST(RTSPSocketConnect, RtpComesOnlyFromThePhonesAddress) {
  ScriptedPhone phone;
  Recorder recorder;
  RTSPSocket sink(PhoneWaits());
  sink.SetDelegate(&recorder);
  ASSERT_EQ(sink.Connect("127.0.0.1", phone.port), RTSP_CONNECT_OK);
  ASSERT_TRUE(recorder.WaitFor([&] { return recorder.setups == 1; }));
  ASSERT_GT(sink.RtpPort(), 0);
  auto sendFrom = [&](const char* address, const std::string& payload) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in from{};
    from.sin_family = AF_INET;
    inet_pton(AF_INET, address, &from.sin_addr);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof(from)), 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(uint16_t(sink.RtpPort()));
    inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    const std::string datagram =
        std::string("\x80\x21\x00\x01\x00\x00\x00\x00\x00\x00\x00\x05", 12) + payload;
    ::sendto(fd, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof(to));
    ::close(fd);
  };
  sendFrom("127.0.0.2", "stranger");
  sendFrom("127.0.0.1", "phone");
  ASSERT_TRUE(recorder.WaitFor([&] { return !recorder.payloads.empty(); }));
  sink.Close();
  EXPECT_EQ(recorder.payloads, std::vector<std::string>{"phone"});
}

}  // namespace
