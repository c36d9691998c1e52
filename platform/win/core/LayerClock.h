// The clock of the window layer: message times, timer deadlines and the waits of the message
// functions read it. It is the platform clock unless a test hands the layer a fake one
// (win::test::UseFakeClock), which then wakes every queue whenever it moves.
#pragma once

#include <cstdint>

namespace win::core {

// Milliseconds, never going back. Any thread.
uint64_t NowMs();

// True while a fake clock is in use: a wait then has no real-time meaning, only the
// clock's changes end it.
bool FakeClockInUse();

}  // namespace win::core
