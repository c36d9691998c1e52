#include "app/screen/render/SoftwareRenderer.h"

#include "app/screen/render/I420Convert.h"
#include "corvex/Log.h"
#include "platform/gdi/Presentation.h"
#include "platform/win/Window.h"

namespace MorvaneKeldaMain {

namespace {
constexpr win::COLORREF kOverlayColour = 0x00C000;
}

const wchar_t* RenderModeName(int mode) {
  switch (mode) {
    case RENDER_MODE_OPENGL:
      return L"OpenGL";
    case RENDER_MODE_DIRECT3D:
      return L"Direct3D";
    case RENDER_MODE_SOFTWARE:
      return L"Software";
    default:
      return L"Unknown";
  }
}

VideoRendererBackends VideoRendererBackends::Platform() {
  VideoRendererBackends backends;
  backends.software = [] { return std::make_unique<SoftwareRenderer>(); };
  return backends;
}

const VideoRendererFactory& VideoRendererBackends::For(int mode) const {
  static const VideoRendererFactory none;
  switch (mode) {
    case RENDER_MODE_OPENGL:
      return openGL;
    case RENDER_MODE_DIRECT3D:
      return direct3D;
    case RENDER_MODE_SOFTWARE:
      return software;
    default:
      return none;
  }
}

bool SoftwareRenderer::Initialize(HWND window) {
  _window = window;
  return win::IsWindow(window);
}

bool SoftwareRenderer::Draw(const VideoFrame& picture, const std::vector<std::wstring>& overlay) {
  if (picture.width <= 0 || picture.height <= 0) return false;
  if (picture.width != _width || picture.height != _height) {
    _width = picture.width;
    _height = picture.height;
    _bgra.assign(size_t(_width) * size_t(_height), 0);
  }
  I420ToBgra(picture, _bgra.data());

  RECT client{};
  if (!win::GetClientRect(_window, &client)) return false;
  HDC dc = win::GetDC(_window);
  if (!dc) return false;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = _width;
  info.bmiHeader.biHeight = -_height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = win::BI_RGB;
  win::SetStretchBltMode(dc, win::HALFTONE);
  const int clientWidth = client.right - client.left, clientHeight = client.bottom - client.top;
  bool drawn = true;
  if (clientWidth > 0 && clientHeight > 0)
    drawn = win::StretchDIBits(dc, 0, 0, clientWidth, clientHeight, 0, 0, _width, _height, _bgra.data(),
                               &info, win::DIB_RGB_COLORS, win::SRCCOPY) != 0;
  if (!overlay.empty()) {
    std::wstring text;
    for (const std::wstring& line : overlay) text += line + L"\n";
    win::SetBkMode(dc, win::TRANSPARENT);
    win::SetTextColor(dc, kOverlayColour);
    RECT box = client;
    win::DrawTextW(dc, text.c_str(), int(text.size()), &box, win::DT_LEFT | win::DT_TOP | win::DT_NOPREFIX);
  }
  win::ReleaseDC(_window, dc);
  return drawn;
}

}  // namespace MorvaneKeldaMain
