// The low-level hooks as the display's input thread runs them: one chain per event, newest
// hook first, each call handed to the hook's thread without blocking the caller, so that the
// caller can watch its own deadlines while a hook thread is slow or stuck.
#pragma once

#include <chrono>
#include <memory>
#include <vector>

#include "platform/input/Hooks.h"
#include "platform/win/core/InputRouter.h"
#include "platform/win/core/ThreadQueue.h"

namespace win::input {

// The hooks of one kind, newest first, and the longest of their time-outs (0 when none).
std::vector<HHOOK> InstalledHooks(int kind);
DWORD LongestHookTimeoutMs(int kind);

// What a keyboard hook is given for a key event: its message (WM_SYSKEY* while Alt is held)
// and record. `altHeld` is whether Alt is down apart from this event.
struct KeyHookEvent {
  WPARAM message;
  KBDLLHOOKSTRUCT record;
};
KeyHookEvent KeyHookFor(const core::KeyInput& event, bool injected, bool altHeld);

class HookChain {
 public:
  using Clock = std::chrono::steady_clock;
  HookChain(int kind, WPARAM message, const KBDLLHOOKSTRUCT& record);
  HookChain(int kind, WPARAM message, const MSLLHOOKSTRUCT& record);

  struct Step {
    bool done = false;
    // When not done: the calling thread's queue is woken when the hook answers; Advance is
    // due again by then at the latest (the hook's time is up).
    Clock::time_point dueBy{};
  };
  // Moves the chain on as far as it goes without waiting. Always on the same thread.
  Step Advance();
  // Once done: the hook that swallowed the event (NULL when every hook passed it).
  HHOOK Swallower() const { return _swallower; }
  // When the chain began.
  Clock::time_point Started() const { return _started; }

 private:
  struct Member {
    HHOOK handle;
    HOOKPROC proc;
    std::weak_ptr<core::ThreadQueue> queue;
    DWORD timeoutMs;
  };
  void Begin(int kind);

  WPARAM _message;
  std::shared_ptr<const void> _record;  // lives as long as a call that answers late
  std::vector<Member> _members;
  size_t _next = 0;
  std::shared_ptr<core::SentMessage> _call;
  Clock::time_point _callDue{};
  Clock::time_point _started;
  HHOOK _swallower = nullptr;
};

}  // namespace win::input
