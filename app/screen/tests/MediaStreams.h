// Streams made by the ffmpeg command line for the media engine's tests, and the references
// that ffmpeg decodes from them, in the test's temporary folder.
#pragma once

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/RunProgram.h"

namespace kelda_test {

inline std::string MediaTempPath(const std::string& name) {
  const char* tmp = std::getenv("TMPDIR");
  return std::string(tmp && *tmp ? tmp : "/tmp") + "/" + name;
}

// In one read: the references of a few seconds of 720p are over a hundred megabytes, which a
// byte-wise copy in an unoptimised test takes a minute for.
inline std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return {};
  std::vector<uint8_t> bytes(size_t(in.tellg()));
  in.seekg(0);
  in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
  if (!in) return {};
  return bytes;
}

inline bool HaveFfmpeg() { return !FindProgram("ffmpeg").empty(); }

// H.264 (a picture group of 30) and, unless videoOnly, AAC at 48 kHz in stereo, in a
// transport stream; raw writes the H.264 elementary stream alone. Empty on failure.
inline std::string MakeStream(const std::string& name, const std::string& size, double seconds,
                              bool raw = false, bool videoOnly = false,
                              const std::vector<std::string>& videoOptions = {}) {
  const std::string path = MediaTempPath(name);
  std::vector<std::string> argv = {
      "ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin",
      "-y",     "-f",           "lavfi",     "-i",    "testsrc2=size=" + size + ":rate=30"};
  if (!raw && !videoOnly)
    argv.insert(argv.end(), {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000"});
  argv.insert(argv.end(), {"-t", std::to_string(seconds), "-c:v", "libx264", "-preset", "veryfast", "-g",
                           "30", "-pix_fmt", "yuv420p"});
  argv.insert(argv.end(), videoOptions.begin(), videoOptions.end());
  if (raw) {
    argv.insert(argv.end(), {"-f", "h264", path});
  } else {
    if (!videoOnly) argv.insert(argv.end(), {"-c:a", "aac", "-ac", "2", "-ar", "48000"});
    argv.insert(argv.end(), {"-f", "mpegts", path});
  }
  RunOptions options;
  options.timeout = std::chrono::seconds(120);
  return Run(argv, options).exitCode == 0 ? path : std::string();
}

// ffmpeg's own decode of the stream: I420 pictures, or 16-bit stereo PCM at 48 kHz.
inline std::vector<uint8_t> ReferencePictures(const std::string& stream) {
  const std::string out = stream + ".yuv";
  RunOptions options;
  options.timeout = std::chrono::seconds(120);
  Run({"ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-i", stream, "-f", "rawvideo",
       "-pix_fmt", "yuv420p", out},
      options);
  return ReadBytes(out);
}

inline std::vector<uint8_t> ReferencePcm(const std::string& stream) {
  const std::string out = stream + ".pcm";
  RunOptions options;
  options.timeout = std::chrono::seconds(120);
  Run({"ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-i", stream, "-f", "s16le", "-ac",
       "2", "-ar", "48000", out},
      options);
  return ReadBytes(out);
}

}  // namespace kelda_test
