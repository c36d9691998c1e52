#include "platform/base/Signals.h"

#include <signal.h>
#include <sys/mman.h>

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

namespace win::base {
namespace {
constexpr size_t kAltStackBytes = 256 * 1024;
thread_local void* tAltStack = nullptr;
}  // namespace

bool EnsureAlternateSignalStack() {
  stack_t current{};
  if (sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE)) return true;
  void* memory =
      mmap(nullptr, kAltStackBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
  if (memory == MAP_FAILED) return false;
  stack_t stack{};
  stack.ss_sp = memory;
  stack.ss_size = kAltStackBytes;
  if (sigaltstack(&stack, nullptr) != 0) {
    munmap(memory, kAltStackBytes);
    return false;
  }
  tAltStack = memory;
  return true;
}

void ReleaseAlternateSignalStack() {
  if (!tAltStack) return;
  stack_t off{};
  off.ss_flags = SS_DISABLE;
  if (sigaltstack(&off, nullptr) == 0) {
    munmap(tAltStack, kAltStackBytes);
    tAltStack = nullptr;
  }
}

}  // namespace win::base
