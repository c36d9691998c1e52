// Where the media engine's pictures go: one decoded picture at a time, as I420 planes.
#pragma once

#include <cstdint>

namespace MorvaneKeldaMain {

struct VideoFrame {
  const uint8_t* planes[3];  // Y, U, V
  int strides[3];
  int width;
  int height;
  int64_t timeStamp;     // the presentation time stamp, in the stream's 90 kHz units
  uint64_t frameNumber;  // counted from 0 in the order the decoder gave the pictures
};

class IVideoFrameSink {
 public:
  virtual ~IVideoFrameSink() = default;
  // Thread: the engine's render thread; the planes are valid for the call only. A slow sink
  // is given the newest picture when it is ready again; those in between are dropped.
  virtual void OnVideoFrame(const VideoFrame& frame) = 0;
};

}  // namespace MorvaneKeldaMain
