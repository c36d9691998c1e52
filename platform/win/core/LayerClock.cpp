#include "platform/win/core/LayerClock.h"

#include <atomic>
#include <mutex>

#include "platform/sync/Clock.h"
#include "platform/win/WinTest.h"
#include "platform/win/core/ThreadQueue.h"

namespace win::core {
namespace {

std::mutex gFakeLock;
std::atomic<test::FakeClock*> gFake{nullptr};
int gSubscription = 0;

}  // namespace

uint64_t NowMs() {
  if (test::FakeClock* fake = gFake.load(std::memory_order_acquire)) return fake->TickMs();
  return DefaultClock().TickMs();
}

bool FakeClockInUse() { return gFake.load(std::memory_order_acquire) != nullptr; }

}  // namespace win::core

namespace win::test {

void UseFakeClock(FakeClock& clock) {
  std::lock_guard<std::mutex> lock(core::gFakeLock);
  if (FakeClock* old = core::gFake.load()) old->Unsubscribe(core::gSubscription);
  core::gSubscription = clock.Subscribe([] { core::WakeAllQueues(); });
  core::gFake.store(&clock, std::memory_order_release);
  core::WakeAllQueues();
}

void UseRealClock() {
  std::lock_guard<std::mutex> lock(core::gFakeLock);
  if (FakeClock* old = core::gFake.exchange(nullptr)) old->Unsubscribe(core::gSubscription);
  core::WakeAllQueues();
}

}  // namespace win::test
