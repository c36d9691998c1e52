#include "platform/input/backend/x11/Pointer.h"

#include <algorithm>
#include <cmath>

namespace win::input::x11 {
namespace {

LONG Whole(double v) { return LONG(std::lround(v)); }

// One axis: the start before a movement by d that ended at q, when the track said p.
double Start(double p, double d, LONG q, LONG low, LONG high) {
  if (std::clamp(Whole(p + d), low, high) == q) return p;
  // Pushed against an edge: the pointer was there already.
  if ((d < 0 && q == low) || (d > 0 && q == high)) return q;
  return q - d;
}

}  // namespace

POINT PointerTrack::At() const { return POINT{Whole(_x), Whole(_y)}; }

POINT PointerTrack::Move(double dx, double dy, const RECT& screen, std::optional<POINT> after) {
  const LONG right = screen.right - 1, bottom = screen.bottom - 1;
  if (after) {
    _x = Start(_x, dx, after->x, screen.left, right);
    _y = Start(_y, dy, after->y, screen.top, bottom);
  }
  _from = At();
  const POINT to{Whole(_x + dx), Whole(_y + dy)};
  // The fraction of a pixel stays with the track; the edge stops it.
  _x = std::clamp(_x + dx, double(screen.left), double(right));
  _y = std::clamp(_y + dy, double(screen.top), double(bottom));
  return to;
}

POINT PointerTrack::MoveFrozen(double dx, double dy, POINT frozen) {
  return POINT{Whole(frozen.x + dx), Whole(frozen.y + dy)};
}

}  // namespace win::input::x11
