// The stop requests of a console program, taken in its own loop.
#pragma once

namespace win::base {

// Blocks SIGINT and SIGTERM in the calling thread, and so in every thread it starts later, and
// answers a signalfd that reads them (-1 when none can be made). Call it before any thread
// starts.
int BlockStopSignals();

enum class Woken { Wake, Stop, Failed };
// A console program's loop waiting for its next event: until wakeFd (an eventfd) or stopFd
// (the descriptor of BlockStopSignals; -1: none) is readable. Drains the eventfd, reads one
// signal, and answers which came (Stop when both did).
Woken WaitForWakeOrStop(int wakeFd, int stopFd);

}  // namespace win::base
