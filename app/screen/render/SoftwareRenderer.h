// The software renderer: the picture converted to 32-bit BGRA on the processor and stretched
// onto the window's client area through the window's DC (halftone), the statistics drawn over
// it in green.
#pragma once

#include <cstdint>
#include <vector>

#include "app/screen/render/IVideoRenderer.h"

namespace MorvaneKeldaMain {

class SoftwareRenderer : public IVideoRenderer {
 public:
  bool Initialize(HWND window) override;
  bool Draw(const VideoFrame& picture, const std::vector<std::wstring>& overlay) override;

 private:
  HWND _window = nullptr;
  // The converted picture, remade when the picture's size changes.
  std::vector<uint32_t> _bgra;
  int _width = 0;
  int _height = 0;
};

}  // namespace MorvaneKeldaMain
