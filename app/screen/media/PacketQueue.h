// The stream pipeline's first-in first-out queue of byte buffers, each with its size and an
// extra value (the time stamp of a picture or an audio block, 0 for network data). The
// receiving, picture and PCM queues of the media engine are instances of it.
//
// Popping starts once the queue holds the start threshold and pauses again when it runs
// empty. A waiting pop sleeps on a condition until an entry comes, the queue shuts down, the
// caller's stop flag is set or the wait ends.
//
// Thread: any; each popped entry belongs to the thread that popped it.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

namespace MorvaneKeldaMain {

class PacketQueue {
 public:
  struct Entry {
    std::vector<uint8_t> data;
    int64_t extra = 0;
  };

  explicit PacketQueue(size_t maxLength = 100, size_t startThreshold = 1)
      : _maxLength(maxLength), _startThreshold(startThreshold ? startThreshold : 1) {}

  // The new length, or -1 once the queue no longer accepts.
  int Push(const uint8_t* data, size_t size, int64_t extra = 0);
  // One picture: the three planes one after the other.
  int PushPicture(const uint8_t* y, size_t ySize, const uint8_t* u, size_t uSize, const uint8_t* v,
                  size_t vSize, int64_t extra);

  // The length before the pop, 0 when nothing may be popped now, -1 once not accepting.
  int Pop(Entry& entry);
  // As Pop, waiting at most timeout for an entry; stop set by another thread (with Wake)
  // ends the wait.
  int WaitPop(Entry& entry, const std::atomic<bool>& stop, std::chrono::milliseconds timeout);
  // Waits until pred(length) holds (checked under the lock), the queue shuts down or the wait
  // ends; answers pred's last value. Call Wake after changing what pred reads.
  bool WaitFor(const std::function<bool(size_t length)>& pred, std::chrono::milliseconds timeout);
  // The size of the entry at the head, or -1 when empty.
  long FrontSize();

  void Clear();
  size_t Length();
  size_t MaxLength() const { return _maxLength; }
  void SetStartThreshold(size_t threshold);
  // Stops accepting and wakes every waiter.
  void Shutdown();
  // Wakes the waiters, so that they look at their stop flags.
  void Wake() { _changed.notify_all(); }

 private:
  int Append(Entry entry);
  bool Poppable() const;
  int PopLocked(Entry& entry);

  const size_t _maxLength;
  std::mutex _lock;
  std::condition_variable _changed;
  std::deque<Entry> _entries;
  size_t _startThreshold;
  bool _started = false;
  bool _accepting = true;
};

}  // namespace MorvaneKeldaMain
