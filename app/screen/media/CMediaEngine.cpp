#include "app/screen/media/CMediaEngine.h"

#include <thread>

#include "corvex/Log.h"

namespace MorvaneKeldaMain {

CMediaEngine::CMediaEngine(IVideoFrameSink* sink, MediaEngineOptions options) : _options(options) {
  _Log(1, L"CMediaEngine::CMediaEngine", __LINE__, L"(+)------>");
  _video = std::make_unique<VideoFrameDelivery>(sink);
  _audio = std::make_unique<CAudioRendering>();
  _audio->SetSkipCount(_options.audioSkipBlocks);
  _receiving = std::make_unique<CReceiving>(*this, _options.receiving);
}

CMediaEngine::~CMediaEngine() {
  _Log(1, L"CMediaEngine::~CMediaEngine", __LINE__, L"(-)<------");
  // The decode thread pushes into the other two: it stops first here, so that neither is
  // written after it is gone; the audio and video threads then stop in the usual order.
  _receiving->Stop();
  _audio->Stop();
  _video->Stop();
  // A recovery under way finds nothing to act on from now on.
  std::lock_guard<std::mutex> lock(_shared->lock);
  _shared->target.reset();
}

void CMediaEngine::SetSinkVideoSize(int width, int height) {
  std::lock_guard<std::mutex> lock(_sizeLock);
  _sinkWidth = width;
  _sinkHeight = height;
}

void CMediaEngine::SinkVideoSize(int& width, int& height) {
  std::lock_guard<std::mutex> lock(_sizeLock);
  width = _sinkWidth;
  height = _sinkHeight;
}

void CMediaEngine::GetVideoSize(int& width, int& height) {
  if (_receiving->RawVideo()) {
    _receiving->DecodedSize(width, height);
    return;
  }
  SinkVideoSize(width, height);
  if (width == 0) width = 540;
  if (height == 0) height = 960;
}

void CMediaEngine::SetRecoveryTarget(std::weak_ptr<IStreamRecovery> target) {
  std::lock_guard<std::mutex> lock(_shared->lock);
  _shared->target = std::move(target);
}

void CMediaEngine::SetFirstFrameRendered() { _shared->firstFrameRendered = true; }

void CMediaEngine::RTSPErrorRecoverThread() {
  static constexpr wchar_t kMethod[] = L"CMediaEngine::RTSPErrorRecoverThread";
  _Log(1, kMethod, __LINE__, L"(+)");
  ++_recoveries;
  // The thread holds the engine's shared part weakly: once the engine is gone it does nothing.
  std::weak_ptr<Shared> weak = _shared;
  const auto delay = _options.recoveryDelay;
  std::thread([weak, delay] {
    // The target of the moment, or null once the engine or its sink is gone.
    auto target = [&]() -> std::shared_ptr<IStreamRecovery> {
      const std::shared_ptr<Shared> shared = weak.lock();
      if (!shared) return nullptr;
      std::lock_guard<std::mutex> lock(shared->lock);
      return shared->target.lock();
    };
    std::this_thread::sleep_for(delay);
    {
      const std::shared_ptr<Shared> shared = weak.lock();
      if (!shared || shared->firstFrameRendered.load()) return;
    }
    if (auto t = target()) {
      _Log(1, kMethod, __LINE__, L"wfd_send_pause start");
      t->PauseStream();
      _Log(1, kMethod, __LINE__, L"wfd_send_pause done");
    } else {
      return;
    }
    std::this_thread::sleep_for(delay);
    // A paused stream is always resumed, whatever came in between.
    if (auto t = target()) {
      _Log(1, kMethod, __LINE__, L"wfd_send_play start");
      t->PlayStream();
      _Log(1, kMethod, __LINE__, L"wfd_send_play end");
    }
  }).detach();
}

}  // namespace MorvaneKeldaMain
