// The stream player on the headless window layer: its connect and disconnect, the first-frame
// report, its window's messages, the weak-connection check, and whole streams from the
// simulated phone (raw H.264 over the video socket, and the Wi-Fi Display source) that reach
// the window and the capture as ffmpeg decodes them.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <sys/socket.h>
#include <netinet/in.h>
#include <unistd.h>

#include <condition_variable>
#include <future>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "app/screen/CStreamPlayer.h"
#include "app/screen/render/I420Convert.h"
#include "app/screen/tests/RenderTestSupport.h"
#include "app/screen/tests/VideoPhone.h"
#include "platform/win/WinTest.h"
#include "platform/win/Window.h"
#include "platform/win/backend/Backend.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/XvfbServer.h"

using namespace MorvaneKeldaMain;
using namespace std::chrono_literals;
using render_test::LogCapture;

namespace {

// Every report of the player, as a line of text.
class PlayerEvents : public IStreamPlayerDelegate,
                     public IWindowControlDelegate,
                     public IUibcManagerDelegate {
 public:
  void StreamPlayer_FirstFrameRendered(CStreamPlayer*) override { Add("first frame"); }
  void StreamPlayer_Timer(CStreamPlayer*) override { Add("timer"); }
  void StreamPlayer_Focused(CStreamPlayer*) override { Add("focused"); }
  void StreamPlayer_PauseResumeResponseRecieved(CStreamPlayer*, bool isPause) override {
    Add(isPause ? "paused" : "resumed");
  }
  void StreamPlayer_ClosePSS(CStreamPlayer*) override { Add("close pss"); }
  void WindowControl_CloseWindow() override { Add("close window"); }
  void WindowControl_RestoreWindow() override { Add("restore"); }
  void WindowControl_MinimizeWindow() override { Add("minimize"); }
  void WindowControl_MaximizeWindow() override { Add("maximize"); }
  void WindowControl_RestoreWindowOut() override { Add("restore out"); }
  void WindowControl_OnWindowTransform(RECT r) override {
    Add("transform " + std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) +
        "," + std::to_string(r.bottom));
  }
  void UibcManager_ConnectionEnabled(const wchar_t*, int port) override {
    Add("uibc on " + std::to_string(port));
  }
  void UibcManager_ConnectionDisabled() override { Add("uibc off"); }

  std::vector<std::string> Take() {
    std::lock_guard<std::mutex> lock(_lock);
    std::vector<std::string> out;
    out.swap(_events);
    return out;
  }
  int Count(const std::string& event) {
    std::lock_guard<std::mutex> lock(_lock);
    return int(std::count(_seen.begin(), _seen.end(), event));
  }
  bool Wait(const std::string& event, std::chrono::milliseconds timeout = 60s) {
    std::unique_lock<std::mutex> lock(_lock);
    return _changed.wait_for(lock, timeout,
                             [&] { return std::count(_seen.begin(), _seen.end(), event) > 0; });
  }

 private:
  void Add(std::string event) {
    {
      std::lock_guard<std::mutex> lock(_lock);
      _events.push_back(event);
      _seen.push_back(std::move(event));
    }
    _changed.notify_all();
  }
  std::mutex _lock;
  std::condition_variable _changed;
  std::vector<std::string> _events;  // since the last Take
  std::vector<std::string> _seen;    // all
};

// A loopback port that nothing listens on.
int RefusedPort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a));
  socklen_t length = sizeof(a);
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length);
  close(fd);
  return ntohs(a.sin_port);
}

CString Url(int port) { return CString(win::Utf8ToWide("rtsp://127.0.0.1:" + std::to_string(port)).c_str()); }

class StreamPlayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ChooseDisplay();
    if (IsSkipped() || HasFatalFailure()) return;
    win::test::SetMonitors("0,0,1280,800", 0);
    _main = _log.Create(L"main");
  }
  // Windows without a display.
  virtual void ChooseDisplay() { setenv("KELDA_HEADLESS", "1", 1); }
  void TearDown() override {
    if (_main) win::DestroyWindow(_main);
  }

  static StreamPlayerOptions Options() {
    StreamPlayerOptions o;
    o.rtsp.rtpPort = 0;
    o.rtsp.rtcpPort = 0;
    o.rtsp.firstDataWait = 3000ms;
    o.video.firstFrameWait = 3000ms;
    o.engine.receiving.useAllDecodedFrames = 1;
    o.engine.receiving.useHwAcceleration = 0;
    o.rendering.renderMode = 0;
    o.rendering.printFps = 0;
    return o;
  }
  // For phones that refuse: no wait worth the name.
  static StreamPlayerOptions Refused() {
    StreamPlayerOptions o = Options();
    o.rtsp.firstDataWait = 100ms;
    o.video.firstFrameWait = 100ms;
    return o;
  }
  std::unique_ptr<CStreamPlayer> Player(StreamPlayerOptions options = Options()) {
    auto player = std::make_unique<CStreamPlayer>(options);
    player->SetStreamPlayerDelegate(&_events);
    player->SetWindowControlDelegate(&_events);
    player->SetUibcDelegate(&_events);
    player->SetMainWindow(_main);
    EXPECT_TRUE(player->CreatePlayerWindow(L"Morvane Kelda"));
    return player;
  }
  // The main window's messages of this id, after pumping until one came or the wait ended.
  size_t MainMessages(UINT id, std::chrono::milliseconds wait = 10s) {
    win::test::PumpUntil([&] { return !_log.Of(id).empty(); }, wait);
    return _log.Of(id).size();
  }

  win::test::MessageLog _log;
  HWND _main = nullptr;
  PlayerEvents _events;
};

TEST_F(StreamPlayerTest, ConnectAndDisconnectWithoutAStream) {
  struct Case {
    const char* name;
    bool zep;
    std::wstring url;  // empty: a loopback port that refuses
    bool connects;
    const wchar_t* logged;
  } cases[] = {
      {"no rtsp:// in the url", false, L"http://127.0.0.1:7236", false, L"<== std::string::npos"},
      {"no rtsp:// in the url, raw mode", true, L"127.0.0.1:7236", false, L"<== std::string::npos"},
      {"the phone refuses RTSP", false, L"", false, L"<== m_rtspSocket->Connect, ret: "},
      {"the phone refuses the video socket", true, L"", true, L"<== m_pRcvVideoSocket->Connect, ret: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto player = Player(Refused());
    LogCapture log;
    const CString url = c.url.empty() ? Url(RefusedPort()) : CString(c.url.c_str());
    EXPECT_EQ(c.connects, player->ConnectRtsp(c.zep, url));
    EXPECT_EQ(c.connects, player->IsConnected());
    EXPECT_EQ(1, log.Count(c.logged));
    int width = 0, height = 0;
    std::vector<uint8_t> bgr;
    EXPECT_FALSE(player->Capture(width, height, bgr));
    player->DisconnectRtsp();
    player->DisconnectRtsp();
    EXPECT_FALSE(player->IsConnected());
    EXPECT_FALSE(CStreamPlayer::IsDisconnecting());
    EXPECT_EQ(c.connects ? 1 : 2, log.Count(L"RtspSocket is disconnected already"));
    EXPECT_EQ(c.connects ? 1 : 0,
              log.Count(L"[ZEP] ================= Complete Close VideoSocket ================="));
  }
}

TEST_F(StreamPlayerTest, TheFirstFrameIsReportedOncePerShowing) {
  struct Case {
    const char* name;
    bool zep;
    int reportedWith;  // the drawn frame that reports
  } cases[] = {{"Wi-Fi Display", false, 4}, {"raw H.264", true, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto player = Player(Refused());
    player->ConnectRtsp(c.zep, Url(RefusedPort()));
    ASSERT_EQ(c.zep, player->IsZEPMode());
    _events.Take();
    // Hidden: counted as received, not reported.
    for (int i = 0; i < 6; ++i) player->FrameNotification(nullptr);
    EXPECT_TRUE(player->FramesReceived());
    EXPECT_TRUE(_events.Take().empty());
    for (int showing = 0; showing < 2; ++showing) {
      player->ShowDisplay(true);
      for (int frame = 1; frame <= 6; ++frame) {
        player->FrameNotification(nullptr);
        const std::vector<std::string> events = _events.Take();
        EXPECT_EQ(frame == c.reportedWith ? 1u : 0u, events.size())
            << "frame " << frame << " showing " << showing;
      }
      player->ShowDisplay(false);
    }
    player->DisconnectRtsp();
  }
}

TEST_F(StreamPlayerTest, PauseAndResumeGoToTheSinkOnlyWhenAllowed) {
  struct Case {
    const char* name;
    bool enabled;
    bool framesReceived;
    bool asked;  // the sink was asked (and, unconnected, refused)
  } cases[] = {{"enabled with frames", true, true, true},
               {"not enabled", false, true, false},
               {"no frame yet", true, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto player = Player(Refused());
    player->ConnectRtsp(false, Url(RefusedPort()));
    player->SetPauseResumeEnabled(c.enabled);
    if (c.framesReceived) player->FrameNotification(nullptr);
    LogCapture log;
    player->SendWFDCmd(0);
    player->SendWFDCmd(1);
    EXPECT_EQ(2, log.Count(L"[WFD Pause&Play] SendWFDCmd = "));
    EXPECT_EQ(c.asked ? 2 : 0, log.Count(L"error: socket disconnected"));
  }
  // The sink agreed the input channel: the phone's address set by the owner and the port.
  auto player = Player(Refused());
  player->SetPhoneAddress(L"192.168.49.1");
  UibcCapabilityInfo info{};
  info.uibcPort = 5000;
  LogCapture log;
  player->ConnectUIBC(nullptr, &info);
  EXPECT_EQ(1, log.Count(L"Connect to 192.168.49.1:5000"));
  EXPECT_EQ(std::vector<std::string>{"uibc on 5000"}, _events.Take());
}

TEST_F(StreamPlayerTest, WindowMessagesReachTheMainWindow) {
  auto player = Player();
  HWND h = player->GetSafeHwnd();
  ASSERT_TRUE(win::IsWindow(h));
  // The restore that creation sends is the start-up's.
  EXPECT_TRUE(_events.Take().empty());

  struct Step {
    const char* name;
    std::function<void()> act;
    std::vector<std::string> events;
  } steps[] = {
      {"restore without a minimise", [&] { win::ShowWindow(h, win::SW_RESTORE); }, {}},
      {"minimise", [&] { win::ShowWindow(h, win::SW_MINIMIZE); }, {"minimize"}},
      {"restore after it", [&] { win::ShowWindow(h, win::SW_RESTORE); }, {"restore"}},
      {"maximise", [&] { win::ShowWindow(h, win::SW_MAXIMIZE); }, {"maximize"}},
      {"close", [&] { win::SendMessageW(h, win::WM_CLOSE, 0, 0); }, {"close window"}},
      {"restore out", [&] { win::SendMessageW(h, STREAM_PLAYER_RESTORE_OUT, 0, 1); }, {"restore out"}},
      {"restore out without its parameter",
       [&] { win::SendMessageW(h, STREAM_PLAYER_RESTORE_OUT, 0, 0); },
       {}},
      {"a click",
       [&] {
         MSG msg{h, win::WM_RBUTTONDOWN, 0, 0, 0, {0, 0}};
         player->PreTranslateMessage(&msg);
       },
       {"focused"}},
      {"a move while not reporting",
       [&] {
         win::ShowWindow(h, win::SW_RESTORE);
         win::MoveWindow(h, 10, 20, 300, 200, TRUE);
       },
       {}},
      {"a move while reporting",
       [&] {
         player->SetTransformReporting(true);
         win::MoveWindow(h, 30, 40, 300, 200, TRUE);
       },
       {"transform 30,40,330,240"}},
  };
  win::ShowWindow(h, win::SW_RESTORE);
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    s.act();
    EXPECT_EQ(s.events, _events.Take());
  }
  EXPECT_TRUE(win::IsWindow(h)) << "closing is the main window's";
  EXPECT_EQ(1, win::SendMessageW(h, win::WM_ERASEBKGND, 0, 0));
  player->SetTransformReporting(false);

  // Timer 2 fires once: the main window hears of it.
  player->SetTimer(kStreamPlayerTimer, 1);
  EXPECT_EQ(1u, MainMessages(STREAM_PLAYER_TIMER_FIRED));
  EXPECT_EQ(std::vector<std::string>{"timer"}, _events.Take());

  // Hidden by ShowWindow, the window goes out of sight.
  win::ShowWindow(h, win::SW_SHOW);
  win::ShowWindow(h, win::SW_HIDE);
  RECT r{};
  win::GetWindowRect(h, &r);
  EXPECT_EQ(-33333, r.left);
  EXPECT_EQ(-33333, r.top);
  EXPECT_FALSE(win::IsWindowVisible(h));
}

TEST_F(StreamPlayerTest, AWeakConnectionIsOnlyLogged) {
  auto player = Player();
  struct Case {
    uint8_t fractionLost;
    int weak;
  } cases[] = {{1, 0}, {25, 0}, {26, 1}, {255, 2}};
  RTSPSocket sink;
  sink.SetDelegate(player.get());
  LogCapture log;
  for (const Case& c : cases) {
    sink.RTCP_ReceiverReport(c.fractionLost, 0);
    EXPECT_EQ(c.weak, player->WeakCount()) << int(c.fractionLost);
  }
  EXPECT_EQ(4, log.Count(L"[WFD_WEAK] RTCP Receiver Report Fraction lost : ["));
  EXPECT_EQ(2, log.Count(L"WEAK Pop-up count : 1"));
  EXPECT_TRUE(_events.Take().empty());
  sink.SetDelegate(nullptr);
}

// The phone's pictures in the window: the capture is the window's picture, and it is one of
// the pictures ffmpeg decodes from the stream.
void ExpectFfmpegsPicture(CStreamPlayer& player, const std::string& stream, int width, int height) {
  std::vector<uint8_t> bgr;
  int w = 0, h = 0;
  // Once the last picture is drawn the window shows what capture gives.
  const bool settled = win::test::PumpUntil(
      [&] {
        if (!player.Capture(w, h, bgr) || w != width || h != height) return false;
        const win::Pixels shown = win::test::WindowPixels(player.GetSafeHwnd());
        if (shown.width != w || shown.height != h) return false;
        for (int y = 0; y < h; ++y)
          for (int x = 0; x < w; ++x) {
            const uint8_t* p = &bgr[size_t(y) * Bgr24Stride(w) + size_t(x) * 3];
            if ((shown.At(x, y) & 0xFFFFFF) != (uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0]))
              return false;
          }
        return true;
      },
      30s);
  ASSERT_TRUE(settled) << "the window does not show the captured picture";
  const std::string out = stream + ".bgr";
  kelda_test::RunOptions options;
  options.timeout = 120s;
  ASSERT_EQ(0, kelda_test::Run({"ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-i",
                                stream, "-f", "rawvideo", "-pix_fmt", "bgr24", out},
                               options)
                   .exitCode);
  const std::vector<uint8_t> reference = kelda_test::ReadBytes(out);
  const size_t frameBytes = size_t(width) * height * 3;
  ASSERT_GE(reference.size(), frameBytes);
  double best = 1e9;
  for (size_t at = 0; at + frameBytes <= reference.size(); at += frameBytes) {
    uint64_t sum = 0;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width * 3; ++x)
        sum += uint64_t(std::abs(int(bgr[size_t(y) * Bgr24Stride(width) + size_t(x)]) -
                                 int(reference[at + size_t(y) * width * 3 + size_t(x)])));
    best = std::min(best, double(sum) / double(frameBytes));
  }
  // The chroma is taken at the nearest sample where ffmpeg interpolates: a little on edges.
  EXPECT_LT(best, 4.0);
}

// With the renderer that the platform lacks asked for, the main window hears of it once and
// the picture is drawn in software all the same.
class StreamPlayerRawStream : public StreamPlayerTest, public ::testing::WithParamInterface<int> {};

TEST_P(StreamPlayerRawStream, ReachesTheWindow) {
  if (!kelda_test::HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed (tools/packages.sh installs it)";
  const std::string stream = kelda_test::MakeStream("player.h264", "320x240", 2, true);
  ASSERT_FALSE(stream.empty());
  StreamPlayerOptions options = Options();
  options.rendering.renderMode = GetParam();
  auto player = Player(options);
  win::MoveWindow(player->GetSafeHwnd(), 0, 0, 320, 240, TRUE);

  kelda_test::VideoPhone phone;
  const int port = phone.Listen();
  ASSERT_GT(port, 0);
  std::future<bool> connected =
      std::async(std::launch::async, [&] { return player->ConnectRtsp(true, Url(port)); });
  ASSERT_EQ("accepted 127.0.0.1", phone.Command("accept"));
  EXPECT_EQ(0u, phone.Command("stream " + stream + " 30", 120s).rfind("sent ", 0));
  ASSERT_TRUE(connected.get());
  // The display panel shows the player once the stream is connected.
  player->ShowDisplay(true);
  ASSERT_TRUE(_events.Wait("first frame"));
  EXPECT_EQ(1, _events.Count("first frame"));
  ExpectFfmpegsPicture(*player, stream, 320, 240);
  if (GetParam() == RENDER_MODE_DIRECT3D) {
    ASSERT_EQ(1u, MainMessages(STREAM_PLAYER_RENDERER_FAILED));
    EXPECT_EQ(LPARAM(RENDERER_FAILED_DIRECT3D), _log.Of(STREAM_PLAYER_RENDERER_FAILED)[0].lParam);
  } else {
    EXPECT_EQ(0u, MainMessages(STREAM_PLAYER_RENDERER_FAILED, 0ms));
  }

  LogCapture log;
  player->DisconnectRtsp();
  EXPECT_EQ(1, log.Count(L"[ZEP] ================= Close VideoSocket ================="));
  EXPECT_FALSE(player->IsConnected());
  EXPECT_EQ("closed", phone.Command("waitclose"));
}

INSTANTIATE_TEST_SUITE_P(RenderMode, StreamPlayerRawStream, ::testing::Values(0, 2),
                         [](const auto& info) { return info.param == 0 ? "Automatic" : "Direct3D"; });

// On a display of the test's own: the picture reaches the X server.
class StreamPlayerOnDisplay : public StreamPlayerTest {
 protected:
  void ChooseDisplay() override {
    if (!kelda_test::XvfbServer::Installed())
      GTEST_SKIP()
          << "Xvfb is not installed (tools/packages.sh installs it): the player is not shown on a display";
    _server = std::make_unique<kelda_test::XvfbServer>();
    ASSERT_TRUE(_server->Start()) << "Xvfb did not start";
    setenv("DISPLAY", _server->display().c_str(), 1);
    unsetenv("KELDA_HEADLESS");
    if (win::backend::Chosen() != win::backend::Kind::X11)
      GTEST_SKIP()
          << "this process chose its windows without a display before; run the test alone, as CTest does";
    _x = XOpenDisplay(_server->display().c_str());
    ASSERT_NE(nullptr, _x);
  }
  void TearDown() override {
    StreamPlayerTest::TearDown();
    if (_x) XCloseDisplay(_x);
  }
  // The window's pixels as the server holds them (0x00RRGGBB), empty when unreadable.
  std::vector<uint32_t> ReadBack(HWND hwnd, int width, int height) {
    XSync(_x, False);
    XImage* image = XGetImage(_x, win::EnsureNativeWindow(hwnd), 0, 0, unsigned(width), unsigned(height),
                              AllPlanes, ZPixmap);
    if (!image) return {};
    std::vector<uint32_t> out;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) out.push_back(uint32_t(XGetPixel(image, x, y)) & 0xFFFFFF);
    XDestroyImage(image);
    return out;
  }

  std::unique_ptr<kelda_test::XvfbServer> _server;
  Display* _x = nullptr;
};

TEST_F(StreamPlayerOnDisplay, ARawStreamReachesTheScreen) {
  if (!kelda_test::HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed (tools/packages.sh installs it)";
  const std::string stream = kelda_test::MakeStream("screen.h264", "160x120", 2, true);
  ASSERT_FALSE(stream.empty());
  auto player = Player();
  HWND h = player->GetSafeHwnd();
  win::MoveWindow(h, 40, 30, 320, 240, TRUE);

  kelda_test::VideoPhone phone;
  const int port = phone.Listen();
  ASSERT_GT(port, 0);
  std::future<bool> connected =
      std::async(std::launch::async, [&] { return player->ConnectRtsp(true, Url(port)); });
  ASSERT_EQ("accepted 127.0.0.1", phone.Command("accept"));
  // The display is shown while the stream still comes: pictures decoded before it is shown
  // are not drawn, and on a loaded machine the whole stream could otherwise go by unseen.
  std::future<std::string> sent =
      std::async(std::launch::async, [&] { return phone.Command("stream " + stream + " 30", 120s); });
  ASSERT_TRUE(connected.get());
  player->ShowDisplay(true);
  ASSERT_TRUE(win::test::PumpUntil([&] { return _events.Count("first frame") > 0; }, 60s));
  EXPECT_EQ(0u, sent.get().rfind("sent ", 0));

  // The picture, twice its size, on the server: each captured pixel as a 2 x 2 block.
  std::vector<uint8_t> bgr;
  std::vector<uint32_t> shown;
  int w = 0, hgt = 0;
  const bool same = win::test::PumpUntil(
      [&] {
        if (!player->Capture(w, hgt, bgr) || w != 160 || hgt != 120) return false;
        shown = ReadBack(h, 320, 240);
        if (shown.size() != 320u * 240u) return false;
        // Halftone stretching blends neighbours: each shown channel lies within those of
        // the captured pixel's neighbourhood.
        for (int y = 0; y < 120; ++y)
          for (int x = 0; x < 160; ++x) {
            const uint32_t got = shown[size_t(y * 2) * 320 + size_t(x * 2)];
            for (int c = 0; c < 3; ++c) {
              int low = 255, high = 0;
              for (int ny = std::max(0, y - 1); ny <= std::min(119, y + 1); ++ny)
                for (int nx = std::max(0, x - 1); nx <= std::min(159, x + 1); ++nx) {
                  const int v = bgr[size_t(ny) * Bgr24Stride(160) + size_t(nx) * 3 + size_t(c)];
                  low = std::min(low, v);
                  high = std::max(high, v);
                }
              const int v = int((got >> (8 * c)) & 0xFF);
              if (v < low - 4 || v > high + 4) return false;
            }
          }
        return true;
      },
      30s);
  EXPECT_TRUE(same) << "the server does not show the captured picture";
  player->DisconnectRtsp();
}

TEST_F(StreamPlayerTest, AWifiDisplayStreamReachesTheWindow) {
  if (kelda_test::FindProgram("ffmpeg").empty()) GTEST_SKIP() << "ffmpeg is not installed";
  const std::string recorded = kelda_test::MediaTempPath("player.ts");
  kelda_test::ChildProcess phone({"/usr/bin/python3", KELDA_SOURCE_DIR "/tests/phonesim/wfd_source.py",
                                  "--stream", "3", "--audio", "--lossless", "--size", "320x240",
                                  "--ts-record", recorded});
  const std::optional<std::string> ports = phone.ReadLine(20s);
  ASSERT_TRUE(ports);
  std::istringstream in(*ports);
  std::string word;
  int rtspPort = 0, rtcpPort = 0;
  in >> word >> rtspPort >> rtcpPort;
  StreamPlayerOptions options = Options();
  options.rtsp.sourceRtcpPort = rtcpPort;
  auto player = Player(options);
  win::MoveWindow(player->GetSafeHwnd(), 0, 0, 320, 240, TRUE);
  ASSERT_TRUE(player->ConnectRtsp(false, Url(rtspPort)));
  player->ShowDisplay(true);
  ASSERT_TRUE(_events.Wait("first frame"));
  // The phone ends the session once its stream is sent.
  ASSERT_TRUE(_events.Wait("close pss", 120s));
  ExpectFfmpegsPicture(*player, recorded, 320, 240);

  LogCapture log;
  player->DisconnectRtsp();
  EXPECT_EQ(1, log.Count(L"[WFD] ================= Complete CLOSE RTSPSocket ================="));
  EXPECT_EQ(1, _events.Count("uibc off"));
  EXPECT_EQ(1, _events.Count("first frame"));
  std::vector<std::string> lines;
  EXPECT_EQ(0, phone.Finish(lines, 30s));
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ("RESULT OK", lines.back());
}

}  // namespace
