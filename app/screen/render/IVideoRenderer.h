// The video renderers behind one interface, and the order in which the video renderer falls
// back between them: OpenGL, Direct3D and software drawing, numbered as the RenderMode
// setting numbers them. This platform has the software renderer (the window's DC, StretchDIBits);
// a back end that the platform lacks has no factory, and asking for it is a renderer failure.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/screen/media/IVideoFrameSink.h"
#include "platform/win/WinDef.h"

namespace MorvaneKeldaMain {

enum VideoRenderMode : int {
  RENDER_MODE_AUTOMATIC = 0,  // the RenderMode setting only
  RENDER_MODE_OPENGL = 1,
  RENDER_MODE_DIRECT3D = 2,
  RENDER_MODE_SOFTWARE = 3,
};

// "OpenGL", "Direct3D", "Software", or "Unknown".
const wchar_t* RenderModeName(int mode);

class IVideoRenderer {
 public:
  virtual ~IVideoRenderer() = default;
  // Prepares drawing into the window; false when this back end cannot draw there. Thread: the
  // render thread, as every member but Resize.
  virtual bool Initialize(HWND window) = 0;
  // Draws the picture scaled onto the window's client area and the overlay lines (none when
  // empty) over it; false when it could not.
  virtual bool Draw(const VideoFrame& picture, const std::vector<std::wstring>& overlay) = 0;
  // The window's client size changed. Thread: the UI thread.
  virtual void Resize() {}
  // Whether the renderer draws the statistics over the picture (else they only go to the log).
  virtual bool DrawsOverlay() const { return true; }
};

using VideoRendererFactory = std::function<std::unique_ptr<IVideoRenderer>()>;

// One factory per mode; an empty one is a back end this platform does not have.
struct VideoRendererBackends {
  VideoRendererFactory openGL;
  VideoRendererFactory direct3D;
  VideoRendererFactory software;

  // The platform's own: the software renderer alone.
  static VideoRendererBackends Platform();
  const VideoRendererFactory& For(int mode) const;
};

}  // namespace MorvaneKeldaMain
