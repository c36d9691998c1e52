// A named lock that the thread holding it may take again without blocking. Re-entries are
// counted: the lock is free once its holder has unlocked as often as it locked. An unlock by
// a thread that does not hold it changes nothing.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>

namespace MorvaneKeldaNamespace {

class PalMutex {
 public:
  explicit PalMutex(const char* name);
  PalMutex(const PalMutex&) = delete;
  PalMutex& operator=(const PalMutex&) = delete;

  void lock();
  void unlock();
  // Whether the calling thread holds the lock.
  bool heldByCaller();
  const std::string& name() const { return _name; }

 private:
  std::mutex _guard;
  std::condition_variable _freed;
  std::string _name;
  uint32_t _owner = 0;  // thread id of the holder, 0 when free
  int _depth = 0;
  bool _trace = false;  // lock and unlock write their lines when set
};

// Holds a PalMutex for a scope.
class PalMutexLock {
 public:
  explicit PalMutexLock(PalMutex& mutex) : _mutex(mutex) { _mutex.lock(); }
  ~PalMutexLock() { _mutex.unlock(); }
  PalMutexLock(const PalMutexLock&) = delete;
  PalMutexLock& operator=(const PalMutexLock&) = delete;

 private:
  PalMutex& _mutex;
};

}  // namespace MorvaneKeldaNamespace
