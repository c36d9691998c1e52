// The per-stream engine: the receiving part (demultiplexing and decoding with FFmpeg on its
// decode thread), the delivery of pictures to the frame sink on a render thread, and the
// audio renderer. Network data goes into the receiving queue, pictures into the display
// slot, PCM into the audio queue.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>

#include "app/screen/media/CAudioRendering.h"
#include "app/screen/media/CReceiving.h"
#include "app/screen/media/IVideoFrameSink.h"
#include "app/screen/media/VideoFrameDelivery.h"

namespace MorvaneKeldaMain {

// What the error recovery pauses and resumes: the stream's sink (its wfd_send_pause and
// wfd_send_play). Thread: a recovery thread.
class IStreamRecovery {
 public:
  virtual ~IStreamRecovery() = default;
  virtual int PauseStream() = 0;
  virtual int PlayStream() = 0;
};

struct MediaEngineOptions {
  ReceivingOptions receiving;
  int audioSkipBlocks = 5;
  // Between the start of a recovery and its pause, and between its pause and its play.
  std::chrono::milliseconds recoveryDelay{5000};
};

class CMediaEngine {
 public:
  explicit CMediaEngine(IVideoFrameSink* sink, MediaEngineOptions options = {});
  // Stops the audio, then the video, then the receiving part.
  ~CMediaEngine();
  CMediaEngine(const CMediaEngine&) = delete;
  CMediaEngine& operator=(const CMediaEngine&) = delete;

  CReceiving& Receiving() { return *_receiving; }
  CAudioRendering& Audio() { return *_audio; }
  VideoFrameDelivery& Video() { return *_video; }

  // The RTSP sink's size of the chosen format, the fall-back when the decoder has none.
  void SetSinkVideoSize(int width, int height);
  void SinkVideoSize(int& width, int& height);
  // Wi-Fi Display mode: the sink's size (540 x 960 where it has none); raw mode: the decoded.
  void GetVideoSize(int& width, int& height);

  // The sink that a recovery pauses and resumes; held weakly, so a recovery that outlives
  // the stream does nothing.
  void SetRecoveryTarget(std::weak_ptr<IStreamRecovery> target);
  void SetFirstFrameRendered();
  bool FirstFrameRendered() const { return _shared->firstFrameRendered.load(); }
  // Starts a detached recovery: after the delay, while no first frame was rendered, pause the
  // stream, wait, and play it again.
  void RTSPErrorRecoverThread();
  int RecoveriesStarted() const { return _recoveries.load(); }

 private:
  struct Shared {
    std::atomic<bool> firstFrameRendered{false};
    std::mutex lock;
    std::weak_ptr<IStreamRecovery> target;
  };

  const MediaEngineOptions _options;
  std::shared_ptr<Shared> _shared = std::make_shared<Shared>();
  std::atomic<int> _recoveries{0};
  std::mutex _sizeLock;
  int _sinkWidth = 0;
  int _sinkHeight = 0;
  std::unique_ptr<VideoFrameDelivery> _video;
  std::unique_ptr<CAudioRendering> _audio;
  std::unique_ptr<CReceiving> _receiving;
};

}  // namespace MorvaneKeldaMain
