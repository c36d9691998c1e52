// The capture states of the display's input, decided from the hooks' verdicts. Events that
// the X server has delivered cannot be taken back, so a hook's swallow works through grabs:
//
//   Observe      nothing held; our own windows' keys and buttons wait for the verdict, other
//                programs get everything.
//   FocusGrab    the keyboard grabbed for our active window, so that the window manager's
//                shortcuts reach us first. Taken when a keyboard hook swallowed a key while
//                our window was active; from then on taken whenever our window is active, for
//                as long as that hook stays installed.
//   FullCapture  pointer and keyboard grabbed away from every program, the pointer held at
//                the point where it was. Taken when a mouse hook swallowed a move.
//
// Back to Observe (for the hooks concerned): a mouse hook passed a move, no mouse hook is left
// (nothing could pass one), the hook that asked for the focus grab is removed, or no verdict
// came in time (the watchdog). This part decides only what should be held; the connection
// takes and releases the grabs. Pure logic.
#pragma once

#include <set>
#include <vector>

#include "platform/win/WinDef.h"

namespace win::input::x11 {

class CaptureMachine {
 public:
  struct Wanted {
    bool full = false;
    bool focus = false;  // for the active window of ours
    bool operator==(const Wanted&) const = default;
  };

  // A keyboard event's verdict: the hook that swallowed it, or NULL.
  void KeyVerdict(HHOOK swallower);
  // A mouse event's verdict; only moves change the state.
  void MouseVerdict(bool move, HHOOK swallower);
  // The hooks now installed.
  void Hooks(const std::vector<HHOOK>& keyboard, const std::vector<HHOOK>& mouse);
  // Whether one of our windows is the active one.
  void Active(bool ours);
  // No verdict for too long: everything is let go, the focus grab's hooks forgotten.
  void Watchdog();
  // The full capture could not be taken (another program holds a grab).
  void FullFailed() { _full = false; }

  Wanted Want() const;

 private:
  bool _full = false;
  bool _active = false;
  bool _haveMouseHooks = false;
  std::set<HHOOK> _focusHooks;
};

}  // namespace win::input::x11
