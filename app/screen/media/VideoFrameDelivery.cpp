#include "app/screen/media/VideoFrameDelivery.h"

namespace MorvaneKeldaMain {

VideoFrameDelivery::VideoFrameDelivery(IVideoFrameSink* sink) : _sink(sink), _thread([this] { Run(); }) {}

VideoFrameDelivery::~VideoFrameDelivery() { Stop(); }

void VideoFrameDelivery::Offer(std::vector<uint8_t> picture, int width, int height, int64_t timeStamp,
                               uint64_t frameNumber) {
  {
    std::lock_guard<std::mutex> lock(_lock);
    ++_offered;
    if (_full) ++_dropped;
    _slot.data = std::move(picture);
    _slot.width = width;
    _slot.height = height;
    _slot.timeStamp = timeStamp;
    _slot.frameNumber = frameNumber;
    _full = true;
    _lastWidth = width;
    _lastHeight = height;
  }
  _changed.notify_all();
}

void VideoFrameDelivery::LastSize(int& width, int& height) {
  std::lock_guard<std::mutex> lock(_lock);
  width = _lastWidth;
  height = _lastHeight;
}

bool VideoFrameDelivery::WaitIdle(std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(_lock);
  return _changed.wait_for(lock, timeout, [this] { return (!_full && !_busy) || _stopping; });
}

void VideoFrameDelivery::Stop() {
  {
    std::lock_guard<std::mutex> lock(_lock);
    if (_stopping && !_thread.joinable()) return;
    _stopping = true;
  }
  _changed.notify_all();
  if (_thread.joinable()) _thread.join();
  std::lock_guard<std::mutex> lock(_lock);
  if (_full) ++_dropped;
  _full = false;
}

void VideoFrameDelivery::Run() {
  Picture picture;
  std::unique_lock<std::mutex> lock(_lock);
  for (;;) {
    _changed.wait(lock, [this] { return _stopping || _full; });
    if (_stopping) break;
    std::swap(picture, _slot);
    _full = false;
    _busy = true;
    lock.unlock();
    const int w = picture.width, h = picture.height;
    const int cw = (w + 1) / 2, ch = (h + 1) / 2;
    const uint8_t* y = picture.data.data();
    VideoFrame frame{{y, y + size_t(w) * h, y + size_t(w) * h + size_t(cw) * ch},
                     {w, cw, cw},
                     w,
                     h,
                     picture.timeStamp,
                     picture.frameNumber};
    if (_sink) _sink->OnVideoFrame(frame);
    ++_shown;
    lock.lock();
    _busy = false;
    _changed.notify_all();
  }
}

}  // namespace MorvaneKeldaMain
