// The phone's video links: the address taken apart, one hand-over at a time through a
// recording playback, and the process's player handing over to a media player of our own.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/features/SMediaShareSubLogic.h"
#include "platform/fs/Fs.h"
#include "platform/text/Convert.h"

namespace {

std::string Narrow(const CString& text) { return win::WideToUtf8(text.str()); }

class Phone : public features::IMediaShareHost {
 public:
  std::mutex lock;
  std::vector<std::string> openedPorts;

  CString GetDeviceIP() override { return L"192.168.49.1"; }
  bool IsSrcSupportExClipboard() override { return true; }
  bool IsSrcSupportNewClipboard() override { return true; }
  bool HasDevice() override { return true; }
  void SendMainControlMessage_ClipboardData(int, const CString&, const CString&, const std::vector<CString>&,
                                            int) override {}
  bool SendIDCMessage_ClipboardData(const CString&) override { return false; }
  int GetAllClipboardFiles(HDROP, UINT, std::vector<CString>&) override { return 0; }
  void OpenVideoPort(const CString& url) override {
    std::lock_guard<std::mutex> hold(lock);
    openedPorts.push_back(Narrow(url));
  }
};

// Records each hand-over; with hold set, each waits until Release.
class Playback : public features::IVideoPlayback {
 public:
  bool hold = false;
  std::vector<std::pair<std::string, float>> played;

  win::HRESULT OpenUrlWithTimeStart(const CString& url, float start) override {
    std::unique_lock<std::mutex> l(_lock);
    played.emplace_back(Narrow(url), start);
    _changed.notify_all();
    _changed.wait_for(l, std::chrono::seconds(10), [&] { return !hold; });
    return win::S_OK;
  }
  bool WaitForPlays(size_t n) {
    std::unique_lock<std::mutex> l(_lock);
    return _changed.wait_for(l, std::chrono::seconds(10), [&] { return played.size() >= n; });
  }
  void Release() {
    std::lock_guard<std::mutex> l(_lock);
    hold = false;
    _changed.notify_all();
  }
  std::vector<std::pair<std::string, float>> Played() {
    std::lock_guard<std::mutex> l(_lock);
    return played;
  }

 private:
  std::mutex _lock;
  std::condition_variable _changed;
};

bool WaitUntilIdle(const SVideoStreamingPlayer& player) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (player.IsPlaying() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return !player.IsPlaying();
}

TEST(VideoLinkTest, TheAddressGivesTheMediaAndTheStartInWholeSeconds) {
  const struct {
    const wchar_t* url;
    const char* media;
    int start;
  } cases[] = {
      {L"http://h:8080/v.mp4&size=1920x1080&pos=83500&need=1", "http://h:8080/v.mp4", 83},
      {L"http://h:8080/v.mp4&size=1&pos=83999.9", "http://h:8080/v.mp4", 83},
      {L"http://h:8080/v.mp4&size=1&need=1", "http://h:8080/v.mp4", 0},
      {L"http://h:8080/v.mp4&pos=999", "http://h:8080/v.mp4&pos=999", 0},
      {L"http://h:8080/v.mp4", "http://h:8080/v.mp4", 0},
      {L"http://h:8080/v.mp4&size=1&pos=-5000&need=1", "http://h:8080/v.mp4", 0},
      {L"http://h:8080/v.mp4&size=1&pos=later&need=1", "http://h:8080/v.mp4", 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.media, Narrow(SVideoStreamingPlayer::MediaAddress(c.url))) << Narrow(c.url);
    EXPECT_EQ(c.start, SVideoStreamingPlayer::StartSeconds(c.url)) << Narrow(c.url);
  }
}

TEST(VideoLinkTest, AShareIsPlayedAtThePhonesAddressOneAtATime) {
  Phone phone;
  Playback playback;
  playback.hold = true;
  {
    SMediaShareSubLogic logic(phone, playback);
    SVideoStreamingPlayer& player = logic.GetVideoPlayer();
    logic.OpenVideoShare(L"VideoDashboardShare http://ipaddr:8080/v.mp4&size=1920x1080&pos=83500&need=1");
    ASSERT_TRUE(playback.WaitForPlays(1));
    EXPECT_FALSE(player.OpenVideoShare(L"http://ipaddr:8080/other.mp4")) << "one is being opened";
    playback.Release();
    ASSERT_TRUE(WaitUntilIdle(player));
    EXPECT_TRUE(player.OpenVideoShare(L"http://ipaddr:8080/next.mp4&size=1"));
    ASSERT_TRUE(playback.WaitForPlays(2));
  }  // the logic waits for the second hand-over
  const auto played = playback.Played();
  ASSERT_EQ(2u, played.size());
  EXPECT_EQ("http://192.168.49.1:8080/v.mp4", played[0].first);
  EXPECT_EQ(83.0f, played[0].second);
  EXPECT_EQ("http://192.168.49.1:8080/next.mp4", played[1].first);
  EXPECT_EQ(0.0f, played[1].second);
  EXPECT_EQ((std::vector<std::string>{"http://192.168.49.1:8080/v.mp4&size=1920x1080&pos=83500&need=1",
                                      "http://192.168.49.1:8080/next.mp4&size=1"}),
            phone.openedPorts);
}

TEST(VideoLinkTest, TheProcesssPlayerHandsTheVideoToTheMediaPlayer) {
  const char* root = std::getenv("KELDA_ROOT");
  ASSERT_TRUE(root && *root);
  const std::string bin = std::string(root) + "/player-bin", seen = bin + "/mpv.txt";
  mkdir(bin.c_str(), 0755);
  std::ofstream(bin + "/mpv") << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + seen + ".part'\n/bin/mv '" + seen +
                                     ".part' '" + seen + "'\n";
  chmod((bin + "/mpv").c_str(), 0755);
  const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
  setenv("PATH", bin.c_str(), 1);
  Phone phone;
  {
    SMediaShareSubLogic logic(phone);
    logic.OpenVideoShare(L"http://ipaddr:8080/v.mp4&size=1920x1080&pos=83500&need=1");
  }
  setenv("PATH", oldPath.c_str(), 1);
  std::string arguments;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (arguments.empty() && std::chrono::steady_clock::now() < deadline) {
    std::ifstream in(seen);
    std::stringstream s;
    s << in.rdbuf();
    arguments = s.str();
    if (arguments.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ("--start=83\nhttp://192.168.49.1:8080/v.mp4\n", arguments);
  EXPECT_EQ(win::E_FAIL, CWMPRemotePlayer::GetInstance()->OpenUrlWithTimeStart(L"file:///etc/passwd", 0));
}

}  // namespace
