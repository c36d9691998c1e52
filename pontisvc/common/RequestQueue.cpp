#include "pontisvc/common/RequestQueue.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <new>

#include "pontisvc/common/ConnLog.h"
#include "pontisvc/common/ConnMessage.h"

namespace {

// A clock given by a test moves without waking anybody, so a wait looks at it again after
// at most this long.
constexpr uint64_t kClockSliceMs = 10;

// Under the item's lock: the item has left its queue; whoever waits on it wakes.
void Release(_REQUEST_ITEM& item) {
  std::lock_guard<std::mutex> lock(item.lock);
  item.removed = true;
  item.response.reset();
  item.responseSize = 0;
  item.wakeUp.notify_all();
}

}  // namespace

RequestItemPtr RequestItem_New(_REQUEST_QUEUE* queue, uint32_t sequence) {
  if (!queue) {
    CONN_TRACE(CONNLOG_CATEGORY_REQUEST, 1, L"no request queue for sequence %u", sequence);
    return nullptr;
  }
  RequestItemPtr item(new (std::nothrow) _REQUEST_ITEM);
  if (!item) {
    CONN_TRACE(CONNLOG_CATEGORY_REQUEST, 1, L"request item allocation failed, sequence %u", sequence);
    return nullptr;
  }
  item->sequence = sequence;
  std::lock_guard<std::mutex> lock(queue->lock);
  queue->items.push_back(item);
  return item;
}

RequestItemPtr RequestItem_Find(_REQUEST_QUEUE* queue, uint32_t sequence) {
  if (!queue) return nullptr;
  std::lock_guard<std::mutex> lock(queue->lock);
  for (const auto& item : queue->items)
    if (item->sequence == sequence) return item;
  return nullptr;
}

void RequestItem_SetResponse(const RequestItemPtr& item, const uint8_t* message, uint32_t size) {
  if (!item || !message) return;
  std::unique_ptr<uint8_t[]> copy(new (std::nothrow) uint8_t[size ? size : 1]);
  std::lock_guard<std::mutex> lock(item->lock);
  if (!copy) {
    CONN_TRACE(CONNLOG_CATEGORY_REQUEST, 1, L"response copy failed, sequence %u", item->sequence);
    return;
  }
  std::memcpy(copy.get(), message, size);
  item->response = std::move(copy);
  item->responseSize = size;
}

void RequestItem_SetCallback(const RequestItemPtr& item,
                             std::function<void(const uint8_t*, uint32_t)> callback) {
  if (!item) return;
  std::lock_guard<std::mutex> lock(item->lock);
  item->callback = std::move(callback);
}

int32_t RequestItem_Wait(const RequestItemPtr& item, _REQUEST_QUEUE* queue, uint32_t timeoutMs,
                         win::Clock& clock) {
  if (!item || !queue) return conn::kInvalidArgument;
  {
    std::lock_guard<std::mutex> lock(queue->lock);
    if (std::find(queue->items.begin(), queue->items.end(), item) == queue->items.end()) {
      CONN_TRACE(CONNLOG_CATEGORY_REQUEST, 1, L"sequence %u is not pending", item->sequence);
      return conn::kFailure;
    }
  }
  const uint64_t start = clock.TickMs();
  std::unique_lock<std::mutex> lock(item->lock);
  auto woken = [&] { return item->state.load() == _REQUEST_ITEM::ResponseIn || item->removed; };
  if (item->state.exchange(_REQUEST_ITEM::Waiting) != _REQUEST_ITEM::ResponseIn && !item->removed) {
    for (;;) {
      const uint64_t waited = clock.TickMs() - start;
      if (waited >= timeoutMs) {
        if (woken()) break;
        item->state = _REQUEST_ITEM::Idle;
        return conn::kTimeout;
      }
      const uint64_t slice = std::min<uint64_t>(timeoutMs - waited, kClockSliceMs);
      if (item->wakeUp.wait_for(lock, std::chrono::milliseconds(slice), woken)) break;
    }
  }
  item->state = _REQUEST_ITEM::Idle;
  return conn::kSuccess;
}

void RequestItem_Complete(const RequestItemPtr& item) {
  if (!item) return;
  std::lock_guard<std::mutex> lock(item->lock);
  item->state = _REQUEST_ITEM::ResponseIn;
  item->wakeUp.notify_one();
}

int32_t RequestItem_Remove(const RequestItemPtr& item, _REQUEST_QUEUE* queue) {
  if (!item || !queue) return conn::kInvalidArgument;
  {
    std::lock_guard<std::mutex> lock(queue->lock);
    auto it = std::find(queue->items.begin(), queue->items.end(), item);
    if (it != queue->items.end()) queue->items.erase(it);
  }
  Release(*item);
  return 0;
}

void RequestQueue_Clear(_REQUEST_QUEUE* queue) {
  if (!queue) return;
  std::vector<RequestItemPtr> items;
  {
    std::lock_guard<std::mutex> lock(queue->lock);
    items.swap(queue->items);
  }
  for (const auto& item : items) {
    CONN_TRACE(CONNLOG_CATEGORY_REQUEST, 2, L"clearing pending sequence %u", item->sequence);
    Release(*item);
  }
}

void RequestItem_SetDeadline(const RequestItemPtr& item, uint64_t deadline, std::function<void()> expired) {
  if (!item) return;
  std::lock_guard<std::mutex> lock(item->lock);
  item->deadline = deadline;
  item->expired = std::move(expired);
}

bool RequestItem_Claim(const RequestItemPtr& item) { return item && !item->claimed.exchange(true); }

size_t RequestQueue_Sweep(_REQUEST_QUEUE* queue, uint64_t now) {
  if (!queue) return 0;
  std::vector<RequestItemPtr> due;
  {
    std::lock_guard<std::mutex> lock(queue->lock);
    for (auto it = queue->items.begin(); it != queue->items.end();) {
      RequestItemPtr& item = *it;
      bool past;
      {
        std::lock_guard<std::mutex> itemLock(item->lock);
        past = item->expired && item->deadline != 0 && now >= item->deadline;
      }
      if (past && RequestItem_Claim(item)) {
        due.push_back(item);
        it = queue->items.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (const auto& item : due) {
    CONN_TRACE(CONNLOG_CATEGORY_REQUEST, 1, L"sequence %u unanswered at its deadline", item->sequence);
    std::function<void()> expired;
    {
      std::lock_guard<std::mutex> lock(item->lock);
      expired = std::move(item->expired);
    }
    Release(*item);
    if (expired) expired();
  }
  return due.size();
}
