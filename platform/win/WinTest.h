// Hooks of the window layer for tests only: they reset process-wide state that a program
// never resets, so that one test process can try both the headless and the X11 machinery.
#pragma once

#include <chrono>

#include "platform/base/Export.h"

PLATFORM_API_BEGIN

namespace win::test {

// Forgets the backend choice; the next use chooses again from the environment.
void ForgetBackendChoice();

// Stops the clipboard's machinery (the X11 thread and its connection, when running), frees
// the store and forgets the backend choice. The next clipboard call starts afresh; an X11
// clipboard then waits at most `timeout` for another program to answer a request.
void ResetClipboard(std::chrono::milliseconds timeout = std::chrono::milliseconds(1000));

}  // namespace win::test

PLATFORM_API_END
