#include "peerweave/agent/AgentState.h"

#include "peerweave/core/CoreLog.h"

namespace lattix {
namespace {

std::atomic<int> gAgentState{AGENT_NEVER_INITIALISED};
std::atomic<int> gDepth[5];

}  // namespace

int agent_state() { return gAgentState.load(); }
void set_agent_state(int state) { gAgentState.store(state); }

int AgentLock::lock(int line) {
  const int own = ++gDepth[_owner];
  bool deep = own > 1;
  for (const auto& d : gDepth) deep |= d.load() > 1;
  if (deep)
    core_log("[%s/%d] %s lock() line=%d    [%d, %d, %d, %d, %d]\n", _tag, line, _name, line, gDepth[0].load(),
             gDepth[1].load(), gDepth[2].load(), gDepth[3].load(), gDepth[4].load());
  _mutex.lock();
  return 0;
}

int AgentLock::unlock(int) {
  --gDepth[_owner];
  _mutex.unlock();
  return 0;
}

}  // namespace lattix
