// The video side of the media engine: the frame sink that the engine's render thread hands each
// decoded picture to. It chooses the renderer (the RenderMode setting, the player's
// software-rendering flag, a renderer failure), draws the picture into the player's window,
// draws the statistics over it when PrintFPS is on, keeps the last picture for capture, and
// runs the player's frame notification after every picture.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/screen/media/IVideoFrameSink.h"
#include "app/screen/render/IVideoRenderer.h"

namespace MorvaneKeldaMain {

class CMediaEngine;

// What the renderer needs of its player. Thread: the render thread.
class IVideoRenderHost {
 public:
  virtual ~IVideoRenderHost() = default;
  virtual HWND RenderWindow() = 0;
  // The player's software-rendering flag: software drawing instead of OpenGL while set.
  virtual bool SoftwareRenderingRequested() = 0;
  // The player's blank flag: black instead of the picture while set.
  virtual bool BlankRequested() = 0;
  // Nothing is drawn while the window is minimised.
  virtual bool Minimized() = 0;
  // After each picture (drawn or not drawn because minimised), with the engine that gave it.
  virtual void FrameRendered(CMediaEngine* engine) = 0;
  // A renderer could not be made (RendererFailure); drawing goes on in software.
  virtual void RendererFailed(int reason) = 0;
};

// The reasons of RendererFailed, as the main window receives them with message 1728.
enum RendererFailure : int {
  RENDERER_FAILED_DIRECT3D = 303,
  RENDERER_FAILED_OPENGL = 304,
};

struct VideoRenderingOptions {
  VideoRendererBackends backends = VideoRendererBackends::Platform();
  int renderMode = -1;  // -1: the RenderMode setting
  int printFps = -1;    // -1: the PrintFPS setting
  // Milliseconds of a steady clock; the statistics' second is measured on it.
  std::function<uint64_t()> tickMs;
};

class CVideoRendering : public IVideoFrameSink {
 public:
  explicit CVideoRendering(IVideoRenderHost* host, VideoRenderingOptions options = {});
  ~CVideoRendering() override;
  CVideoRendering(const CVideoRendering&) = delete;
  CVideoRendering& operator=(const CVideoRendering&) = delete;

  // The engine whose pictures come here; set before its first picture. Thread: the owner's.
  void SetMediaEngine(CMediaEngine* engine) { _engine.store(engine); }

  // Thread: the engine's render thread.
  void OnVideoFrame(const VideoFrame& frame) override;

  // The window's size changed. Thread: the UI thread.
  void Resize();

  // The last picture as 24-bit BGR, top-down, rows padded to 4 bytes; false (and nothing)
  // before the first picture. Thread: any.
  bool CaptureRenderData(int& width, int& height, std::vector<uint8_t>& bgr);

  // The mode that draws now (VideoRenderMode; 0 before the first picture).
  int Mode() const { return _mode.load(); }
  // Pictures drawn by a renderer, and the overlay lines drawn last (empty without PrintFPS).
  uint64_t Drawn() const { return _drawn.load(); }
  std::vector<std::wstring> Overlay();

 private:
  void ChooseMode();
  IVideoRenderer* RendererFor(int mode);
  void UpdateStatistics();

  IVideoRenderHost* const _host;
  VideoRenderingOptions _options;
  std::atomic<CMediaEngine*> _engine{nullptr};
  int _renderModeSetting = -1;
  bool _printFps = false;
  std::atomic<int> _mode{0};
  // OpenGL failed once (or has no back end): no switching back to it.
  bool _openGLFailed = false;
  // Made on the render thread, resized from the UI thread.
  std::mutex _rendererLock;
  std::unique_ptr<IVideoRenderer> _renderers[4];
  bool _tried[4] = {};
  std::atomic<uint64_t> _drawn{0};

  // The last picture, packed I420, for capture.
  std::mutex _lastLock;
  std::vector<uint8_t> _last;
  int _lastWidth = 0;
  int _lastHeight = 0;
  std::vector<uint8_t> _blank;

  // Statistics.
  std::mutex _overlayLock;
  std::vector<std::wstring> _overlay;
  uint64_t _fpsStart = 0;
  int _fpsFrames = 0;
};

}  // namespace MorvaneKeldaMain
