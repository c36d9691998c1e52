// Where a low-level mouse hook sees the pointer going: the position before the event plus the
// device's (accelerated) movement, which at a screen edge lies beyond it. The X server keeps
// the pointer inside the screen and tells nothing of warps (another program's, or ours), so
// the position before the event is the one tracked from the last events, checked against the
// server's answer when there is one. Pure logic.
#pragma once

#include <optional>

#include "platform/win/WinDef.h"

namespace win::input::x11 {

class PointerTrack {
 public:
  // The position as the server reports it now (a query, a warp of ours).
  void Set(POINT at) {
    _x = at.x;
    _y = at.y;
  }
  POINT At() const;

  // One movement by (dx, dy) inside `screen` (right and bottom exclusive). `after` is where
  // the server put the pointer when it is known to be this event's result (nothing came
  // after it). Answers the hook's point; the track follows the pointer. When `after` shows
  // that the track was stale, the movement starts where the server's position says it must
  // have, or, on an axis that ends at the screen's edge, at that edge.
  POINT Move(double dx, double dy, const RECT& screen, std::optional<POINT> after);
  // Where the last Move started, after that correction.
  POINT From() const { return _from; }
  // The same movement while the pointer is held at `frozen`: the hook's point is measured from
  // there and the track stays.
  POINT MoveFrozen(double dx, double dy, POINT frozen);

 private:
  double _x = 0, _y = 0;
  POINT _from{};
};

}  // namespace win::input::x11
