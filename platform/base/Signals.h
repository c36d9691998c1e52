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

// Gives the calling thread an alternate signal stack of 256 KiB unless it has one, so that a
// thread that overflowed its own stack can still run a fatal signal's handler. Any thread;
// platform/sync's threads get one as they start. False when none could be made.
bool EnsureAlternateSignalStack();
// Frees the stack that EnsureAlternateSignalStack made on this thread (as the thread ends).
void ReleaseAlternateSignalStack();

}  // namespace win::base
