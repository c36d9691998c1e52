#include "app/screen/render/CVideoRendering.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "app/screen/StreamSettings.h"
#include "app/screen/media/CMediaEngine.h"
#include "app/screen/render/I420Convert.h"
#include "corvex/Log.h"
#include "platform/text/Format.h"

namespace MorvaneKeldaMain {

namespace {

uint64_t SteadyMs() {
  return uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::steady_clock::now().time_since_epoch())
                      .count());
}

// The largest lengths of the queues seen by any engine of the process.
struct QueueMaxima {
  std::mutex lock;
  size_t ts = 0, yuv = 0, pcm = 0;
};
QueueMaxima& Maxima() {
  static QueueMaxima maxima;
  return maxima;
}

}  // namespace

CVideoRendering::CVideoRendering(IVideoRenderHost* host, VideoRenderingOptions options)
    : _host(host), _options(std::move(options)) {
  if (!_options.tickMs) _options.tickMs = SteadyMs;
  int printFps = _options.printFps;
  if (printFps < 0) {
    printFps = int(GetStreamSetting(L"PrintFPS", 0));
    // Any other number than 0 and 1 is stored as 1: statistics on.
    if (printFps > 1) SetStreamSetting(L"PrintFPS", 1);
  }
  _printFps = printFps != 0;
}

CVideoRendering::~CVideoRendering() {
  // The engine's render thread has ended before its sink goes.
  for (auto& renderer : _renderers) renderer.reset();
}

void CVideoRendering::ChooseMode() {
  if (_renderModeSetting < 0) {
    _renderModeSetting =
        _options.renderMode >= 0 ? _options.renderMode : int(GetStreamSetting(L"RenderMode", 0));
    int mode = _renderModeSetting;
    if (mode < RENDER_MODE_AUTOMATIC || mode > RENDER_MODE_SOFTWARE) {
      _Log(1, L"CVideoRendering::VideoYuvPlayerTh", __LINE__, L"RenderMode: %d unknown, automatic", mode);
      _renderModeSetting = mode = RENDER_MODE_AUTOMATIC;
    }
    if (mode == RENDER_MODE_AUTOMATIC) {
      // OpenGL where the platform has it; without it automatic means software drawing, and
      // nothing has failed.
      if (_options.backends.openGL) {
        mode = RENDER_MODE_OPENGL;
      } else {
        mode = RENDER_MODE_SOFTWARE;
        _openGLFailed = true;
      }
    }
    _mode = mode;
    _Log(1, L"CVideoRendering::VideoYuvPlayerTh", __LINE__, L"m_render_mode: %d", mode);
  }
  if ((_renderModeSetting == RENDER_MODE_AUTOMATIC || _renderModeSetting == RENDER_MODE_OPENGL) &&
      !_openGLFailed) {
    const bool software = _host->SoftwareRenderingRequested();
    if (_mode == RENDER_MODE_OPENGL && software) _mode = RENDER_MODE_SOFTWARE;
    if (_mode == RENDER_MODE_SOFTWARE && !software) _mode = RENDER_MODE_OPENGL;
  }
}

IVideoRenderer* CVideoRendering::RendererFor(int mode) {
  std::lock_guard<std::mutex> lock(_rendererLock);
  if (_renderers[mode]) return _renderers[mode].get();
  if (_tried[mode]) return nullptr;
  _tried[mode] = true;
  const VideoRendererFactory& factory = _options.backends.For(mode);
  std::unique_ptr<IVideoRenderer> renderer = factory ? factory() : nullptr;
  if (renderer && renderer->Initialize(_host->RenderWindow())) _renderers[mode] = std::move(renderer);
  return _renderers[mode].get();
}

void CVideoRendering::OnVideoFrame(const VideoFrame& frame) {
  if (frame.width <= 0 || frame.height <= 0) return;
  ChooseMode();
  CMediaEngine* engine = _engine.load();

  const int w = frame.width, h = frame.height, cw = (w + 1) / 2, ch = (h + 1) / 2;
  {
    // The last picture, packed as the capture reads it.
    std::lock_guard<std::mutex> lock(_lastLock);
    _last.resize(size_t(w) * h + 2 * size_t(cw) * ch);
    uint8_t* out = _last.data();
    const int widths[3] = {w, cw, cw}, heights[3] = {h, ch, ch};
    for (int p = 0; p < 3; ++p)
      for (int row = 0; row < heights[p]; ++row, out += widths[p])
        std::memcpy(out, frame.planes[p] + size_t(row) * frame.strides[p], size_t(widths[p]));
    _lastWidth = w;
    _lastHeight = h;
  }

  if (!_host->Minimized() && _host->RenderWindow()) {
    VideoFrame shown = frame;
    if (_host->BlankRequested()) {
      _blank.assign(size_t(w) * h + 2 * size_t(cw) * ch, 128);
      std::fill(_blank.begin(), _blank.begin() + ptrdiff_t(size_t(w) * h), uint8_t(0));
      shown.planes[0] = _blank.data();
      shown.planes[1] = _blank.data() + size_t(w) * h;
      shown.planes[2] = shown.planes[1] + size_t(cw) * ch;
      shown.strides[0] = w;
      shown.strides[1] = shown.strides[2] = cw;
    }
    const int mode = _mode.load();
    IVideoRenderer* renderer = RendererFor(mode);
    if (!renderer && mode != RENDER_MODE_SOFTWARE) {
      // For the rest of the engine's life the picture is drawn in software.
      const bool openGL = mode == RENDER_MODE_OPENGL;
      _Log(1, L"CVideoRendering::VideoYuvPlayerTh", __LINE__,
           openGL ? L"error: CreateOpenGLRenderer, fRet: %d" : L"error: CreateDirect3DRenderer, fRet: %d", 0);
      if (openGL) _openGLFailed = true;
      _mode = RENDER_MODE_SOFTWARE;
      _Log(1, L"CVideoRendering::VideoYuvPlayerTh", __LINE__, L"m_render_mode: %d",
           int(RENDER_MODE_SOFTWARE));
      _host->RendererFailed(openGL ? RENDERER_FAILED_OPENGL : RENDERER_FAILED_DIRECT3D);
    } else if (renderer) {
      if (_printFps) UpdateStatistics();
      std::vector<std::wstring> overlay;
      if (_printFps && renderer->DrawsOverlay()) overlay = Overlay();
      if (renderer->Draw(shown, overlay))
        ++_drawn;
      else
        _Log(1, L"CVideoRendering::VideoYuvPlayerTh", __LINE__, L"%s: the picture was not drawn",
             RenderModeName(mode));
    } else {
      _Log(1, L"CVideoRendering::VideoYuvPlayerTh", __LINE__, L"error: no software renderer");
    }
  }
  _host->FrameRendered(engine);
}

void CVideoRendering::UpdateStatistics() {
  const uint64_t now = _options.tickMs();
  if (_fpsFrames == 0 && _fpsStart == 0) _fpsStart = now;
  ++_fpsFrames;
  const uint64_t elapsed = now - _fpsStart;
  if (elapsed < 1000) return;
  const double fps = double(_fpsFrames) * 1000.0 / double(elapsed);
  _fpsFrames = 0;
  _fpsStart = now;

  CMediaEngine* engine = _engine.load();
  size_t ts = 0, yuv = 0, pcm = 0;
  bool hardware = false;
  if (engine) {
    ts = engine->Receiving().Queue().Length();
    const VideoFrameDelivery& video = engine->Video();
    const uint64_t settled = video.Shown() + video.Dropped();
    yuv = video.Offered() > settled ? size_t(video.Offered() - settled) : 0;
    pcm = engine->Audio().Queue().Length();
    hardware = engine->Receiving().HardwareDecoding();
  }
  size_t tsMax, yuvMax, pcmMax;
  {
    QueueMaxima& m = Maxima();
    std::lock_guard<std::mutex> lock(m.lock);
    tsMax = m.ts = std::max(m.ts, ts);
    yuvMax = m.yuv = std::max(m.yuv, yuv);
    pcmMax = m.pcm = std::max(m.pcm, pcm);
  }
  const int mode = _mode.load();
  if (mode == RENDER_MODE_DIRECT3D) {
    _Log(1, L"SLOG_PrintFPS", __LINE__, L"FPS: %.02f", fps);
    _Log(1, L"SLOG_PrintFPS", __LINE__,
         L"TS: %d Max: %d | AVC: %d Max: %d | AAC: %d Max: %d | YUV: %d Max: %d | PCM: %d Max: %d\n", int(ts),
         int(tsMax), 0, 0, 0, 0, int(yuv), int(yuvMax), int(pcm), int(pcmMax));
  }
  std::vector<std::wstring> lines = {
      win::FormatW(L"FPS: %.02f", fps),
      win::FormatW(L"TS: %d Max: %d", int(ts), int(tsMax)),
      win::FormatW(L"AVC: %d Max: %d", 0, 0),
      win::FormatW(L"AAC: %d Max: %d", 0, 0),
      win::FormatW(L"YUV: %d Max: %d", int(yuv), int(yuvMax)),
      win::FormatW(L"PCM: %d Max: %d", int(pcm), int(pcmMax)),
      win::FormatW(L"FFMPEG: %s", hardware ? L"HW" : L"SW"),
      win::FormatW(L"RenderMode: %s", RenderModeName(mode)),
  };
  std::lock_guard<std::mutex> lock(_overlayLock);
  _overlay = std::move(lines);
}

std::vector<std::wstring> CVideoRendering::Overlay() {
  std::lock_guard<std::mutex> lock(_overlayLock);
  return _overlay;
}

void CVideoRendering::Resize() {
  const int mode = _mode.load();
  std::lock_guard<std::mutex> lock(_rendererLock);
  if (mode > 0 && _renderers[mode]) _renderers[mode]->Resize();
}

bool CVideoRendering::CaptureRenderData(int& width, int& height, std::vector<uint8_t>& bgr) {
  std::lock_guard<std::mutex> lock(_lastLock);
  if (_last.empty()) {
    _Log(1, L"CVideoRendering::CaptureRenderData", __LINE__, L"m_last_yuv_buff == NULL");
    return false;
  }
  // The size of the picture kept, which the buffer holds, whatever the sink announced.
  width = _lastWidth;
  height = _lastHeight;
  _Log(1, L"CVideoRendering::CaptureRenderData", __LINE__, L"width: %d, height: %d, degree: %d", width,
       height, 0);
  const int cw = (width + 1) / 2, ch = (height + 1) / 2;
  const uint8_t* y = _last.data();
  const VideoFrame picture{{y, y + size_t(width) * height, y + size_t(width) * height + size_t(cw) * ch},
                           {width, cw, cw},
                           width,
                           height,
                           0,
                           0};
  bgr = I420ToBgr24(picture);
  return true;
}

}  // namespace MorvaneKeldaMain
