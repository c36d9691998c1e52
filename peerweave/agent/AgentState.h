// What the agent shares across its classes: the agent state number of the C interface, and
// the locks of its five classes with the depth counters that show when a thread waits on one
// lock while it already holds another.
#pragma once

#include <atomic>
#include <mutex>

namespace lattix {

// The agent state as LattixGetState answers it.
enum agent_state : int {
  AGENT_NEVER_INITIALISED = 0,
  AGENT_INITIALISED = 1,
  AGENT_STARTING = 2,
  AGENT_RUNNING = 3,
  AGENT_STOPPING = 4,
  AGENT_STOPPED = 5,
  AGENT_RELEASING = 6,
  AGENT_RELEASED = 7,
};
int agent_state();
void set_agent_state(int state);

// The lock-depth counters, one per class with a lock, in the order they are logged.
enum agent_lock_owner : int {
  LOCK_FILE_SENDER = 0,
  LOCK_FILE_RECEIVER = 1,
  LOCK_CHANNEL_MANAGER = 2,
  LOCK_MESH_MESSAGING = 3,
  LOCK_MESH_MESSAGE_RECEIVER = 4,
};

// A class's lock: re-entrant, as a callback of the application may come back into the same
// class on the same thread. lock() counts and, when any counter is above 1, logs all five
// with the caller's line number; unlock() undoes the count. Any thread.
class AgentLock {
 public:
  AgentLock(agent_lock_owner owner, const char* tag, const char* name)
      : _owner(owner), _tag(tag), _name(name) {}
  AgentLock(const AgentLock&) = delete;
  AgentLock& operator=(const AgentLock&) = delete;

  // 0 once held (a failed wait would answer its result; a recursive mutex does not fail).
  int lock(int line);
  int unlock(int line);
  // BasicLockable, for waits on a condition.
  void lock() { lock(0); }
  void unlock() { unlock(0); }

 private:
  std::recursive_mutex _mutex;
  agent_lock_owner _owner;
  const char* _tag;
  const char* _name;
};

// Holds an AgentLock for a scope.
class AgentLockGuard {
 public:
  AgentLockGuard(AgentLock& lock, int line) : _lock(lock), _line(line), _held(lock.lock(line) == 0) {}
  ~AgentLockGuard() {
    if (_held) _lock.unlock(_line);
  }
  bool held() const { return _held; }
  void release() {
    if (_held) _lock.unlock(_line);
    _held = false;
  }

 private:
  AgentLock& _lock;
  int _line;
  bool _held;
};

}  // namespace lattix
