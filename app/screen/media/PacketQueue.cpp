#include "app/screen/media/PacketQueue.h"

#include <cstring>

namespace MorvaneKeldaMain {

int PacketQueue::Push(const uint8_t* data, size_t size, int64_t extra) {
  Entry entry;
  entry.data.assign(data, data + size);
  entry.extra = extra;
  return Append(std::move(entry));
}

int PacketQueue::PushPicture(const uint8_t* y, size_t ySize, const uint8_t* u, size_t uSize, const uint8_t* v,
                             size_t vSize, int64_t extra) {
  Entry entry;
  entry.data.resize(ySize + uSize + vSize);
  std::memcpy(entry.data.data(), y, ySize);
  std::memcpy(entry.data.data() + ySize, u, uSize);
  std::memcpy(entry.data.data() + ySize + uSize, v, vSize);
  entry.extra = extra;
  return Append(std::move(entry));
}

int PacketQueue::Append(Entry entry) {
  int length = 0;
  {
    std::lock_guard<std::mutex> lock(_lock);
    if (!_accepting) return -1;
    _entries.push_back(std::move(entry));
    length = int(_entries.size());
  }
  _changed.notify_all();
  return length;
}

bool PacketQueue::Poppable() const {
  return !_entries.empty() && (_started || _entries.size() >= _startThreshold);
}

int PacketQueue::PopLocked(Entry& entry) {
  if (!_accepting) return -1;
  if (!Poppable()) return 0;
  _started = true;
  const int before = int(_entries.size());
  entry = std::move(_entries.front());
  _entries.pop_front();
  if (_entries.empty()) _started = false;
  _changed.notify_all();  // a feeder may wait for room
  return before;
}

int PacketQueue::Pop(Entry& entry) {
  std::lock_guard<std::mutex> lock(_lock);
  return PopLocked(entry);
}

int PacketQueue::WaitPop(Entry& entry, const std::atomic<bool>& stop, std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(_lock);
  _changed.wait_for(lock, timeout, [&] { return !_accepting || stop.load() || Poppable(); });
  if (stop.load() && _accepting && !Poppable()) return 0;
  return PopLocked(entry);
}

bool PacketQueue::WaitFor(const std::function<bool(size_t length)>& pred, std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(_lock);
  _changed.wait_for(lock, timeout, [&] { return !_accepting || pred(_entries.size()); });
  return pred(_entries.size());
}

long PacketQueue::FrontSize() {
  std::lock_guard<std::mutex> lock(_lock);
  return _entries.empty() ? -1 : long(_entries.front().data.size());
}

void PacketQueue::Clear() {
  std::lock_guard<std::mutex> lock(_lock);
  _entries.clear();
  _started = false;
}

size_t PacketQueue::Length() {
  std::lock_guard<std::mutex> lock(_lock);
  return _entries.size();
}

void PacketQueue::SetStartThreshold(size_t threshold) {
  {
    std::lock_guard<std::mutex> lock(_lock);
    _startThreshold = threshold ? threshold : 1;
  }
  _changed.notify_all();
}

void PacketQueue::Shutdown() {
  {
    std::lock_guard<std::mutex> lock(_lock);
    _accepting = false;
    _entries.clear();
  }
  _changed.notify_all();
}

}  // namespace MorvaneKeldaMain
