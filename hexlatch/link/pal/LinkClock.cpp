#include "pal/LinkClock.h"

#include <cerrno>

#include "platform/sync/Clock.h"
#include "platform/sync/Sync.h"

namespace MorvaneKeldaNamespace {
namespace {

class SystemLinkClock : public LinkClock {
 public:
  uint64_t nowMs() override { return win::GetTickCount64(); }
  win::DWORD waitForAny(const win::HANDLE* objects, win::DWORD count, win::DWORD ms) override {
    return win::WaitForMultipleObjects(count, objects, FALSE, ms);
  }
  void sleep(win::DWORD ms) override { win::Sleep(ms); }
  int pollFor(pollfd* fds, nfds_t count, win::DWORD ms) override {
    const uint64_t deadline = nowMs() + ms;
    for (;;) {
      const uint64_t now = nowMs();
      const int left = ms == win::INFINITE ? -1 : (now >= deadline ? 0 : int(deadline - now));
      const int ready = ::poll(fds, count, left);
      if (ready >= 0 || errno != EINTR) return ready;
    }
  }
};

}  // namespace

LinkClock& systemLinkClock() {
  static SystemLinkClock clock;
  return clock;
}

}  // namespace MorvaneKeldaNamespace
