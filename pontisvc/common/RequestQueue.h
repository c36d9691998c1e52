// Request items and the request queue: how the sender of a request meets its response. The
// sender makes an item keyed by the request's sequence and either waits on it or leaves a
// callback in it; the thread that receives the response finds the item by the sequence and
// completes it (or runs the callback).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/sync/Clock.h"

struct _REQUEST_ITEM {
  enum : uint32_t { Idle = 0, Waiting = 1, ResponseIn = 2 };

  uint32_t sequence = 0;
  std::unique_ptr<uint8_t[]> response;  // private copy of the response, or null
  uint32_t responseSize = 0;
  std::function<void(const uint8_t* message, uint32_t size)> callback;  // empty for waited-for requests
  std::mutex lock;
  std::condition_variable wakeUp;
  std::atomic<uint32_t> state{Idle};
  // Set when the item leaves its queue: a waiter woken for that ends its wait as woken.
  bool removed = false;
  // A callback item may carry a deadline on some clock: past it, a sweep takes the item out
  // and runs expired instead of the callback. Whichever of the two claims the item runs.
  uint64_t deadline = 0;
  std::function<void()> expired;
  std::atomic<bool> claimed{false};
};
using RequestItemPtr = std::shared_ptr<_REQUEST_ITEM>;

struct _REQUEST_QUEUE {
  std::vector<RequestItemPtr> items;
  std::mutex lock;
};

// Every operation may run on any thread; those that touch the array hold the queue's lock,
// those that change an item's state hold the item's lock.
RequestItemPtr RequestItem_New(_REQUEST_QUEUE* queue, uint32_t sequence);
RequestItemPtr RequestItem_Find(_REQUEST_QUEUE* queue, uint32_t sequence);
void RequestItem_SetResponse(const RequestItemPtr& item, const uint8_t* message, uint32_t size);
void RequestItem_SetCallback(const RequestItemPtr& item,
                             std::function<void(const uint8_t*, uint32_t)> callback);
// Waits for the response at most timeoutMs milliseconds of the given clock (the component's
// own, so that a test moves time for that component alone): 0 when it came (also before the
// wait began, or when the item was removed meanwhile), -7 on time-out, -1 when the item is not
// in the queue, -4 for a missing argument.
int32_t RequestItem_Wait(const RequestItemPtr& item, _REQUEST_QUEUE* queue, uint32_t timeoutMs,
                         win::Clock& clock = win::DefaultClock());
void RequestItem_Complete(const RequestItemPtr& item);
int32_t RequestItem_Remove(const RequestItemPtr& item, _REQUEST_QUEUE* queue);
void RequestQueue_Clear(_REQUEST_QUEUE* queue);

// Gives a callback item its deadline (milliseconds of the sweeping clock) and what runs when
// it passes unanswered.
void RequestItem_SetDeadline(const RequestItemPtr& item, uint64_t deadline, std::function<void()> expired);
// The one that claims the item first runs: the receiver of the response (its callback) or the
// sweep (expired). True for the caller that got it.
bool RequestItem_Claim(const RequestItemPtr& item);
// Takes out every item whose deadline has passed at now and that nobody claimed, and runs
// their expired functions (outside the queue's lock). Returns how many.
size_t RequestQueue_Sweep(_REQUEST_QUEUE* queue, uint64_t now);
