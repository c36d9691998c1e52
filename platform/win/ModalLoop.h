// The framework's own modal loops (moving and sizing a window, drag and drop, message boxes)
// run inside a message handler and do not return to the program's loop until they end.
#pragma once

#include <functional>
#include "platform/base/Export.h"

PLATFORM_API_BEGIN

namespace win {

// Called on the calling thread whenever one of its modal loops has no message waiting, so
// that the work the program does between messages (its queued calls, its redraws) goes on
// while a window is being sized. An empty function removes it.
void SetModalLoopIdleHook(std::function<void()> hook);
// Runs the calling thread's hook, if any: what such a loop does when no message waits.
void RunModalLoopIdleHook();

}  // namespace win

PLATFORM_API_END
