// The hand-over of a media address to the media player application, with recording players
// of our own as the only programs on PATH.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "platform/process/Process.h"

namespace {

class PlayMediaUrlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* root = std::getenv("KELDA_ROOT");
    ASSERT_TRUE(root && *root);
    bin = std::string(root) + "/player-bin";
    mkdir(bin.c_str(), 0755);
    const char* path = std::getenv("PATH");
    oldPath = path ? path : "";
    setenv("PATH", bin.c_str(), 1);
  }
  void TearDown() override { setenv("PATH", oldPath.c_str(), 1); }

  // A program of that name that writes its arguments, one a line, to <name>.txt.
  void Install(const std::string& name) {
    const std::string seen = bin + "/" + name + ".txt";
    const std::string script = bin + "/" + name;
    std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + seen + ".part'\n/bin/mv '" + seen +
                                 ".part' '" + seen + "'\n";
    chmod(script.c_str(), 0755);
  }
  // What the program of that name was given; empty when it did not run within 10 s.
  std::string Seen(const std::string& name) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
      std::ifstream in(bin + "/" + name + ".txt");
      if (in) {
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return std::string();
  }

  std::string bin, oldPath;
};

TEST_F(PlayMediaUrlTest, TheFirstPlayerFoundTakesTheStartInItsOwnOption) {
  const std::string url = "http://192.168.49.1:8080/v.mp4?id=1&x=$(touch y)";
  const struct {
    const char* player;
    std::string arguments;
  } cases[] = {
      {"ffplay", "-ss\n83\n" + url + "\n"},
      {"vlc", "--start-time=83\n" + url + "\n"},
      {"mpv", "--start=83\n" + url + "\n"},
  };
  // Each installed beside the ones before, which it goes ahead of.
  for (const auto& c : cases) {
    Install(c.player);
    ASSERT_EQ(DWORD(win::ERROR_SUCCESS), win::process::PlayMediaUrl(url, 83)) << c.player;
    EXPECT_EQ(c.arguments, Seen(c.player)) << c.player;
    unlink((bin + "/" + c.player + ".txt").c_str());
  }
  ASSERT_EQ(DWORD(win::ERROR_SUCCESS), win::process::PlayMediaUrl(url, -4));
  EXPECT_EQ("--start=0\n" + url + "\n", Seen("mpv"));
}

TEST_F(PlayMediaUrlTest, WithoutAPlayerTheOpenerPlaysFromTheStartAndOtherAddressesAreRefused) {
  EXPECT_EQ(DWORD(win::ERROR_FILE_NOT_FOUND), win::process::PlayMediaUrl("https://a.example/v.mp4", 5));
  Install("xdg-open");
  ASSERT_EQ(DWORD(win::ERROR_SUCCESS), win::process::PlayMediaUrl("https://a.example/v.mp4", 5));
  EXPECT_EQ("https://a.example/v.mp4\n", Seen("xdg-open"));
  Install("mpv");
  for (const std::string url : {"file:///etc/passwd", "--help", "rtsp://a/b", "http://a\nb", ""})
    EXPECT_EQ(DWORD(win::ERROR_ACCESS_DENIED), win::process::PlayMediaUrl(url, 0)) << url;
}

}  // namespace
