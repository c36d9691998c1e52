// Between the decoder and the frame sink: one slot that the newest picture takes, and the
// render thread that hands it to the sink. A picture replaced before the sink took it is
// dropped: the sink shows the same pictures as with a longer queue of which only the newest
// is drawn, and the delay stays at one picture.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "app/screen/media/IVideoFrameSink.h"

namespace MorvaneKeldaMain {

class VideoFrameDelivery {
 public:
  explicit VideoFrameDelivery(IVideoFrameSink* sink);
  ~VideoFrameDelivery();
  VideoFrameDelivery(const VideoFrameDelivery&) = delete;
  VideoFrameDelivery& operator=(const VideoFrameDelivery&) = delete;

  // A packed I420 picture (Y, then U and V of half width and height, rounded up).
  // Thread: the decode thread.
  void Offer(std::vector<uint8_t> picture, int width, int height, int64_t timeStamp, uint64_t frameNumber);

  // Waits until the slot is empty and the sink has returned. Thread: any but the render thread.
  bool WaitIdle(std::chrono::milliseconds timeout);
  // Ends the render thread; a picture still in the slot counts as dropped. Thread: the owner's.
  void Stop();

  uint64_t Offered() const { return _offered.load(); }
  uint64_t Shown() const { return _shown.load(); }
  uint64_t Dropped() const { return _dropped.load(); }
  // The size of the last picture offered (0 x 0 before the first).
  void LastSize(int& width, int& height);

 private:
  struct Picture {
    std::vector<uint8_t> data;
    int width = 0;
    int height = 0;
    int64_t timeStamp = 0;
    uint64_t frameNumber = 0;
  };
  void Run();

  IVideoFrameSink* const _sink;
  std::mutex _lock;
  std::condition_variable _changed;
  Picture _slot;
  bool _full = false;
  bool _busy = false;
  bool _stopping = false;
  int _lastWidth = 0;
  int _lastHeight = 0;
  std::atomic<uint64_t> _offered{0};
  std::atomic<uint64_t> _shown{0};
  std::atomic<uint64_t> _dropped{0};
  std::thread _thread;
};

}  // namespace MorvaneKeldaMain
