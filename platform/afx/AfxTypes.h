// The framework's small value types: points, sizes and rectangles over the Windows records,
// and the device-context wrapper its handlers receive.
#pragma once

#include <memory>
#include <unordered_map>

#include "platform/win/WinUser.h"
#include "platform/base/Export.h"

PLATFORM_API_BEGIN

namespace win {

class CPoint : public POINT {
 public:
  CPoint() : POINT{0, 0} {}
  CPoint(int x0, int y0) : POINT{x0, y0} {}
  CPoint(POINT p) : POINT(p) {}
  explicit CPoint(LPARAM l) : POINT{GET_X_LPARAM(l), GET_Y_LPARAM(l)} {}
  bool operator==(const POINT& o) const { return x == o.x && y == o.y; }
  bool operator!=(const POINT& o) const { return !(*this == o); }
  CPoint operator+(const POINT& o) const { return CPoint(x + o.x, y + o.y); }
  CPoint operator-(const POINT& o) const { return CPoint(x - o.x, y - o.y); }
  void Offset(int dx, int dy) {
    x += dx;
    y += dy;
  }
};

class CSize : public SIZE {
 public:
  CSize() : SIZE{0, 0} {}
  CSize(int cx0, int cy0) : SIZE{cx0, cy0} {}
  CSize(SIZE s) : SIZE(s) {}
  bool operator==(const SIZE& o) const { return cx == o.cx && cy == o.cy; }
};

class CRect : public RECT {
 public:
  CRect() : RECT{0, 0, 0, 0} {}
  CRect(int l, int t, int r, int b) : RECT{l, t, r, b} {}
  CRect(const RECT& r) : RECT(r) {}
  CRect(POINT topLeft, SIZE size) : RECT{topLeft.x, topLeft.y, topLeft.x + size.cx, topLeft.y + size.cy} {}
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  CSize Size() const { return CSize(Width(), Height()); }
  CPoint TopLeft() const { return CPoint(left, top); }
  CPoint BottomRight() const { return CPoint(right, bottom); }
  CPoint CenterPoint() const { return CPoint((left + right) / 2, (top + bottom) / 2); }
  bool IsRectEmpty() const { return right <= left || bottom <= top; }
  bool PtInRect(POINT p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
  void OffsetRect(int dx, int dy) {
    left += dx;
    right += dx;
    top += dy;
    bottom += dy;
  }
  void MoveToXY(int x, int y) { OffsetRect(x - left, y - top); }
  bool operator==(const RECT& o) const {
    return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
  }
  operator RECT*() { return this; }
  operator const RECT*() const { return this; }
};

// A device context as the framework hands it to handlers; drawing goes through the HDC.
class CDC {
 public:
  CDC() = default;
  explicit CDC(HDC dc) : m_hDC(dc) {}
  HDC GetSafeHdc() const { return m_hDC; }
  // A wrapper that lives until the calling thread's next idle clean-up.
  static CDC* FromHandle(HDC dc);
  HDC m_hDC = nullptr;
};

namespace afx {
// The wrapper the framework hands out for a handle without an object of its own: made once
// per handle, kept (in a map of the calling thread) until the thread's idle clean-up.
template <typename Wrapper, typename Handle, typename Make>
Wrapper* TemporaryWrapper(std::unordered_map<Handle, std::unique_ptr<Wrapper>>& wrappers, Handle handle,
                          Make make) {
  if (!handle) return nullptr;
  auto& slot = wrappers[handle];
  if (!slot) slot = make();
  return slot.get();
}
}  // namespace afx

}  // namespace win

PLATFORM_API_END
