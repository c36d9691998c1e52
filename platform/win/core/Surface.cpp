#include "platform/win/Surface.h"

#include <algorithm>
#include <utility>

#include "platform/win/Monitors.h"
#include "platform/win/WinTest.h"
#include "platform/win/Window.h"
#include "platform/win/backend/Backend.h"
#include "platform/win/core/WindowTable.h"

namespace win {

using namespace core;

namespace surface {

bool WindowBacking(HWND hwnd, Backing& out) {
  const HWND root = GetAncestor(hwnd, GA_ROOT);
  WindowTable& table = WindowTable::Get();
  ExclusiveLock lock(table.Lock());
  WindowRecord* r = table.Find(root);
  WindowRecord* w = table.Find(hwnd);
  if (!r || !w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return false;
  }
  const int width = std::max(0, int(r->rect.right - r->rect.left));
  const int height = std::max(0, int(r->rect.bottom - r->rect.top));
  if (!r->backing || r->backing->width != width || r->backing->height != height) {
    auto resized = std::make_shared<Pixels>();
    resized->width = width;
    resized->height = height;
    resized->data.assign(size_t(width) * size_t(height), 0xFF000000u);
    if (r->backing)
      for (int y = 0; y < std::min(height, r->backing->height); ++y)
        std::copy_n(r->backing->data.begin() + ptrdiff_t(y) * r->backing->width,
                    std::min(width, r->backing->width), resized->data.begin() + ptrdiff_t(y) * width);
    r->backing = std::move(resized);
  }
  out.pixels = r->backing;
  out.root = root;
  const RECT screen = table.ScreenRect(*w);
  const RECT rootScreen = table.ScreenRect(*r);
  out.client = RECT{screen.left - rootScreen.left, screen.top - rootScreen.top,
                    screen.right - rootScreen.left, screen.bottom - rootScreen.top};
  return true;
}

void PresentBacking(HWND root) {
  WindowTable& table = WindowTable::Get();
  ExclusiveLock lock(table.Lock());
  WindowRecord* r = table.Find(root);
  if (!r || !r->backing || r->layeredByUpdate) return;
  // Opaque: whatever the drawing left in the unused byte, the screen shows it whole.
  auto shown = std::make_shared<Pixels>(*r->backing);
  for (uint32_t& p : shown->data) p |= 0xFF000000u;
  r->shown = std::move(shown);
  backend::Windows().Present(*r);
}

bool TakeUpdate(HWND hwnd, RECT* update, bool* erase) {
  WindowTable& table = WindowTable::Get();
  ExclusiveLock lock(table.Lock());
  WindowRecord* r = table.Find(hwnd);
  if (!r) return false;
  *update = r->hasInvalid ? r->invalid : RECT{};
  *erase = r->hasInvalid && r->erasePending;
  r->hasInvalid = false;
  r->erasePending = false;
  r->invalid = RECT{};
  return true;
}

bool PresentLayered(HWND hwnd, std::shared_ptr<const Pixels> image) {
  WindowTable& table = WindowTable::Get();
  ExclusiveLock lock(table.Lock());
  WindowRecord* r = table.Find(hwnd);
  if (!r) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return false;
  }
  r->layeredByUpdate = true;
  r->hasInvalid = false;
  std::shared_ptr<const Pixels> old = std::exchange(r->shown, std::move(image));
  backend::Windows().Present(*r);
  // Made as a Pixels of its own (LayeredImage, or the drawing layer), so writable once ours alone.
  if (old && old.use_count() == 1) r->spare = std::const_pointer_cast<Pixels>(std::move(old));
  return true;
}

std::shared_ptr<Pixels> LayeredImage(HWND hwnd, int width, int height) {
  {
    WindowTable& table = WindowTable::Get();
    ExclusiveLock lock(table.Lock());
    if (WindowRecord* r = table.Find(hwnd); r && r->spare && r->spare->width == width && r->spare->height == height)
      return std::move(r->spare);
  }
  auto image = std::make_shared<Pixels>();
  image->width = width;
  image->height = height;
  image->data.resize(size_t(width) * size_t(height));
  return image;
}

BOOL SetConstantAlpha(HWND hwnd, BYTE alpha) {
  WindowTable& table = WindowTable::Get();
  ExclusiveLock lock(table.Lock());
  WindowRecord* r = table.Find(hwnd);
  if (!r) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  if (!(r->exStyle & WS_EX_LAYERED)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  r->constantAlpha = alpha;
  backend::Windows().Present(*r);
  return TRUE;
}

}  // namespace surface

namespace test {

Pixels WindowPixels(HWND hwnd) {
  WindowTable& table = WindowTable::Get();
  SharedLock lock(table.Lock());
  const WindowRecord* r = table.Find(hwnd);
  return r && r->shown ? *r->shown : Pixels{};
}

Pixels ScreenPixels() {
  const RECT screen{GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN),
                    GetSystemMetrics(SM_XVIRTUALSCREEN) + GetSystemMetrics(SM_CXVIRTUALSCREEN),
                    GetSystemMetrics(SM_YVIRTUALSCREEN) + GetSystemMetrics(SM_CYVIRTUALSCREEN)};
  Pixels out;
  out.width = int(screen.right - screen.left);
  out.height = int(screen.bottom - screen.top);
  out.data.assign(size_t(out.width) * size_t(out.height), 0xFF000000u);
  WindowTable& table = WindowTable::Get();
  SharedLock lock(table.Lock());
  const std::vector<HWND>& order = table.TopLevels();  // front to back
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    const WindowRecord* r = table.Find(*it);
    if (!r || !r->shown || !table.Visible(*r) || (r->style & WS_MINIMIZE)) continue;
    const Pixels& image = *r->shown;
    // UpdateLayeredWindow's images carry their constant alpha already.
    const uint32_t a = r->layeredByUpdate ? 255 : r->constantAlpha;
    for (int y = 0; y < image.height; ++y) {
      const long sy = long(r->rect.top) + y - screen.top;
      if (sy < 0 || sy >= out.height) continue;
      for (int x = 0; x < image.width; ++x) {
        const long sx = long(r->rect.left) + x - screen.left;
        if (sx < 0 || sx >= out.width) continue;
        uint32_t src = image.At(x, y);
        uint32_t& dst = out.data[size_t(sy) * size_t(out.width) + size_t(sx)];
        uint32_t result = 0;
        const uint32_t srcA = ((src >> 24) * a + 127) / 255;
        for (int shift = 0; shift < 32; shift += 8) {
          const uint32_t s = (((src >> shift) & 0xFF) * a + 127) / 255;
          const uint32_t d = (dst >> shift) & 0xFF;
          result |= std::min<uint32_t>(255, s + (d * (255 - srcA) + 127) / 255) << shift;
        }
        dst = result;
      }
    }
  }
  return out;
}

}  // namespace test
}  // namespace win
