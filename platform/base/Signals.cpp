#include "platform/base/Signals.h"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/signalfd.h>

#include <cerrno>
#include <cstdint>

#include "platform/base/Io.h"

namespace win::base {

int BlockStopSignals() {
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGINT);
  sigaddset(&stop, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);
  return signalfd(-1, &stop, SFD_CLOEXEC);
}

Woken WaitForWakeOrStop(int wakeFd, int stopFd) {
  pollfd fds[2] = {{wakeFd, POLLIN, 0}, {stopFd, POLLIN, 0}};
  while (::poll(fds, stopFd >= 0 ? 2 : 1, -1) < 0)
    if (errno != EINTR) return Woken::Failed;
  if (fds[0].revents & POLLIN) {
    uint64_t count;
    ReadSome(wakeFd, &count, sizeof(count));
  }
  if (stopFd >= 0 && (fds[1].revents & POLLIN)) {
    signalfd_siginfo info;
    ReadSome(stopFd, &info, sizeof(info));
    return Woken::Stop;
  }
  return Woken::Wake;
}

}  // namespace win::base
