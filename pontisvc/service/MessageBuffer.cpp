#include "pontisvc/service/MessageBuffer.h"

#include <mutex>
#include <new>
#include <vector>

namespace {

// More idle buffers than this go back to the system: a burst of notices to many clients
// does not keep its memory for ever.
constexpr size_t kMostIdle = 1024;

struct Pool {
  std::mutex lock;
  std::vector<uint8_t*> idle;
  size_t allocated = 0;
};

Pool& ThePool() {
  // Lives until exit: buffers may come back from other threads while static destructors run.
  static auto* pool = new Pool();
  return *pool;
}

}  // namespace

void ConnMessageBufferReturn::operator()(uint8_t* buffer) const {
  if (!buffer) return;
  Pool& pool = ThePool();
  {
    std::lock_guard<std::mutex> lock(pool.lock);
    if (pool.idle.size() < kMostIdle) {
      pool.idle.push_back(buffer);
      return;
    }
  }
  delete[] buffer;
}

ConnMessageBuffer Connsvc_Service_NewBuffer() {
  Pool& pool = ThePool();
  {
    std::lock_guard<std::mutex> lock(pool.lock);
    if (!pool.idle.empty()) {
      uint8_t* buffer = pool.idle.back();
      pool.idle.pop_back();
      return ConnMessageBuffer(buffer);
    }
    ++pool.allocated;
  }
  return ConnMessageBuffer(new (std::nothrow) uint8_t[CONNSVC_MESSAGE_BUFFER_SIZE]);
}

ConnBufferPoolCounts Connsvc_Service_BufferPoolCounts() {
  Pool& pool = ThePool();
  std::lock_guard<std::mutex> lock(pool.lock);
  return {pool.idle.size(), pool.allocated};
}
