// What windows show: the images the drawing layer hands the window layer, and the pictures of
// windows and of the screen that tests read.
//
// A layered window shows the premultiplied image it was last given (UpdateLayeredWindow); an
// opaque window shows its backing image, a client-size picture that its DCs draw on and that
// ReleaseDC and EndPaint put on the screen. SetLayeredWindowAttributes' opacity applies to the
// whole of a layered window that paints like an ordinary one.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/win/WinDef.h"
#include "platform/base/Export.h"

PLATFORM_API_BEGIN

namespace win {

// Premultiplied ARGB, one 32-bit value a pixel (alpha in the top byte), rows top-down without
// padding: the bytes of a cairo ARGB32 image of the same width.
struct Pixels {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> data;

  uint32_t At(int x, int y) const { return data[size_t(y) * size_t(width) + size_t(x)]; }
};

namespace surface {

// Where a window's DC draws: the backing image of its top-level window (made or resized to that
// window's client size, content kept from the top-left), and the window's client rectangle in
// it. False for a handle that names no window of this process.
struct Backing {
  std::shared_ptr<Pixels> pixels;
  HWND root = nullptr;
  RECT client{};
};
bool WindowBacking(HWND hwnd, Backing& out);
// The top-level window shows its backing image now; nothing for a window presented through
// UpdateLayeredWindow, which shows only what it is given.
void PresentBacking(HWND root);
// BeginPaint's part: the update rectangle (client coordinates) and whether erasing was asked
// for; the window is valid afterwards. False for a handle that names no window.
bool TakeUpdate(HWND hwnd, RECT* update, bool* erase);
// A layered window shows this image from now on and gets no WM_PAINT.
bool PresentLayered(HWND hwnd, std::shared_ptr<const Pixels> image);
// An image of this size to fill for the window's next PresentLayered: the storage of one it
// showed before when nothing holds that one any more (a frame a second does not allocate and
// clear megabytes), else a new one. Its pixels are whatever they were.
std::shared_ptr<Pixels> LayeredImage(HWND hwnd, int width, int height);
// The opacity of a layered window; FALSE with ERROR_INVALID_PARAMETER when it is not one.
BOOL SetConstantAlpha(HWND hwnd, BYTE alpha);

}  // namespace surface
}  // namespace win

PLATFORM_API_END
