#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include "pontisvc/common/SignalEvent.h"

namespace {

using namespace std::chrono_literals;

TEST(SignalEventTest, SignalBeforeTheWaitIsKeptForOneWait) {
  SignalEvent event;
  event.Notify();
  event.Notify();  // a second signal adds nothing: one is kept
  event.Wait();
  EXPECT_EQ(SignalEvent::Idle, event.State());
  auto second = std::async(std::launch::async, [&] { event.Wait(); });
  EXPECT_EQ(std::future_status::timeout, second.wait_for(50ms)) << "the signal was taken by the first wait";
  event.Notify();
  EXPECT_EQ(std::future_status::ready, second.wait_for(10s));
}

TEST(SignalEventTest, NotifyAllWakesEveryWaiter) {
  SignalEvent event;
  std::atomic<int> woken{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < 3; ++i)
    waiters.emplace_back([&] {
      event.Wait();
      ++woken;
    });
  while (event.Waiters() != 3) std::this_thread::yield();
  event.NotifyAll();
  for (auto& t : waiters) t.join();
  EXPECT_EQ(3, woken.load());
}

TEST(SignalEventTest, NotifyWakesAWaiterThatBlocked) {
  SignalEvent event;
  auto waiter = std::async(std::launch::async, [&] { event.Wait(); });
  while (event.Waiters() != 1) std::this_thread::yield();
  event.Notify();
  EXPECT_EQ(std::future_status::ready, waiter.wait_for(10s));
}

}  // namespace
