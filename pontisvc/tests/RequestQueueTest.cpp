#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "platform/sync/Clock.h"
#include "pontisvc/common/RequestQueue.h"

namespace {

// A fake clock that counts how often it is read, so a test knows the waiter has looked at
// the time it set.
class WatchedClock : public win::test::FakeClock {
 public:
  using FakeClock::FakeClock;
  uint64_t TickMs() override {
    ++_reads;
    return FakeClock::TickMs();
  }
  // Waits until the clock has been read again after now.
  void AwaitRead() {
    const uint64_t seen = _reads;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (_reads <= seen + 1 && std::chrono::steady_clock::now() < until) std::this_thread::yield();
  }

 private:
  std::atomic<uint64_t> _reads{0};
};

constexpr uint32_t kLong = 10000;  // a wait that must end long before this

TEST(RequestQueueTest, ResponseThatCameFirstEndsTheWaitAtOnce) {
  _REQUEST_QUEUE queue;
  auto item = RequestItem_New(&queue, 41);
  ASSERT_TRUE(item);
  const uint8_t response[] = {1, 2, 3, 4};
  auto found = RequestItem_Find(&queue, 41);
  ASSERT_EQ(item, found);
  RequestItem_SetResponse(found, response, sizeof(response));
  RequestItem_Complete(found);
  EXPECT_EQ(0, RequestItem_Wait(item, &queue, kLong));
  ASSERT_EQ(4u, item->responseSize);
  EXPECT_EQ(0, memcmp(response, item->response.get(), 4));
  EXPECT_EQ(0, RequestItem_Remove(item, &queue));
  EXPECT_FALSE(item->response) << "the copy is freed with the item";
  EXPECT_FALSE(RequestItem_Find(&queue, 41));
}

TEST(RequestQueueTest, ResponseFromAnotherThreadWakesTheWaiter) {
  _REQUEST_QUEUE queue;
  auto item = RequestItem_New(&queue, 7);
  std::thread receiver([&] {
    // The receiver finds the item by the response's sequence, as the I/O thread does.
    while (item->state.load() != _REQUEST_ITEM::Waiting) std::this_thread::yield();
    const uint8_t response[] = {9};
    auto found = RequestItem_Find(&queue, 7);
    RequestItem_SetResponse(found, response, 1);
    RequestItem_Complete(found);
  });
  EXPECT_EQ(0, RequestItem_Wait(item, &queue, kLong));
  receiver.join();
  EXPECT_EQ(1u, item->responseSize);
  EXPECT_EQ(_REQUEST_ITEM::Idle, item->state.load());
}

TEST(RequestQueueTest, WaitEndsWithTimeOutAndLateResponseFindsNoWaiter) {
  _REQUEST_QUEUE queue;
  auto item = RequestItem_New(&queue, 3);
  EXPECT_EQ(-7, RequestItem_Wait(item, &queue, 20));
  RequestItem_Remove(item, &queue);
  EXPECT_FALSE(RequestItem_Find(&queue, 3)) << "a late response is dropped";
  EXPECT_FALSE(RequestItem_Find(&queue, 99)) << "an unknown sequence matches nothing";
}

// A phone that never answers: the wait on the clock given to it ends at exactly 5000 ms of
// that clock, and the clock of the rest of the process is not touched.
TEST(RequestQueueTest, WaitEndsAtTheTimeOutOfTheClockItWasGiven) {
  _REQUEST_QUEUE queue;
  auto item = RequestItem_New(&queue, 8);
  WatchedClock clock(70000);
  auto wait = std::async(std::launch::async, [&] { return RequestItem_Wait(item, &queue, 5000, clock); });
  clock.AwaitRead();
  clock.Advance(4999);
  clock.AwaitRead();
  EXPECT_EQ(std::future_status::timeout, wait.wait_for(std::chrono::milliseconds(0)));
  clock.Advance(1);
  ASSERT_EQ(std::future_status::ready, wait.wait_for(std::chrono::seconds(20)));
  EXPECT_EQ(-7, wait.get());
  EXPECT_EQ(_REQUEST_ITEM::Idle, item->state.load());
}

TEST(RequestQueueTest, ArgumentsAndMembershipAreChecked) {
  _REQUEST_QUEUE queue, other;
  auto item = RequestItem_New(&queue, 5);
  EXPECT_FALSE(RequestItem_New(nullptr, 5));
  EXPECT_EQ(-4, RequestItem_Wait(nullptr, &queue, 10));
  EXPECT_EQ(-4, RequestItem_Wait(item, nullptr, 10));
  EXPECT_EQ(-1, RequestItem_Wait(item, &other, 10));
  EXPECT_EQ(-4, RequestItem_Remove(item, nullptr));
  EXPECT_EQ(0, RequestItem_Remove(item, &other)) << "removing an item that is not there is no error";
  EXPECT_EQ(0, RequestItem_Remove(item, &queue));
  EXPECT_EQ(-1, RequestItem_Wait(item, &queue, 10));
}

// Removing or clearing wakes a waiting sender, which ends as woken, with no response.
TEST(RequestQueueTest, RemoveAndClearWakeWaitingSenders) {
  for (bool clear : {false, true}) {
    _REQUEST_QUEUE queue;
    auto a = RequestItem_New(&queue, 1);
    auto b = RequestItem_New(&queue, 2);
    auto waitA = std::async(std::launch::async, [&] { return RequestItem_Wait(a, &queue, kLong); });
    auto waitB = std::async(std::launch::async, [&] { return RequestItem_Wait(b, &queue, kLong); });
    while (a->state.load() != _REQUEST_ITEM::Waiting || b->state.load() != _REQUEST_ITEM::Waiting)
      std::this_thread::yield();
    if (clear) {
      RequestQueue_Clear(&queue);
    } else {
      RequestItem_Remove(a, &queue);
      RequestItem_Remove(b, &queue);
    }
    EXPECT_EQ(0, waitA.get()) << clear;
    EXPECT_EQ(0, waitB.get()) << clear;
    EXPECT_FALSE(a->response);
    EXPECT_TRUE(queue.items.empty());
  }
}

TEST(RequestQueueTest, CallbackIsStoredForTheReceiver) {
  _REQUEST_QUEUE queue;
  auto item = RequestItem_New(&queue, 11);
  uint32_t seen = 0;
  RequestItem_SetCallback(item, [&](const uint8_t*, uint32_t size) { seen = size; });
  auto found = RequestItem_Find(&queue, 11);
  const uint8_t response[24] = {};
  found->callback(response, sizeof(response));
  RequestItem_Remove(found, &queue);
  EXPECT_EQ(24u, seen);
}

}  // namespace
