#include "platform/input/backend/x11/Capture.h"

#include <algorithm>

namespace win::input::x11 {

void CaptureMachine::KeyVerdict(HHOOK swallower) {
  // A key swallowed while the capture holds the keyboard says nothing about the focus.
  if (swallower && _active && !_full) _focusHooks.insert(swallower);
}

void CaptureMachine::MouseVerdict(bool move, HHOOK swallower) {
  if (move) _full = swallower != nullptr;
}

void CaptureMachine::Hooks(const std::vector<HHOOK>& keyboard, const std::vector<HHOOK>& mouse) {
  _haveMouseHooks = !mouse.empty();
  if (!_haveMouseHooks) _full = false;
  std::erase_if(_focusHooks,
                [&](HHOOK h) { return std::find(keyboard.begin(), keyboard.end(), h) == keyboard.end(); });
}

void CaptureMachine::Active(bool ours) { _active = ours; }

void CaptureMachine::Watchdog() {
  _full = false;
  _focusHooks.clear();
}

CaptureMachine::Wanted CaptureMachine::Want() const {
  Wanted w;
  w.full = _full && _haveMouseHooks;
  w.focus = !w.full && _active && !_focusHooks.empty();
  return w;
}

}  // namespace win::input::x11
