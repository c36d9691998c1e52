// The agent's process-wide context behind the C interface: the application's callback table
// and the folder for incoming files, with the two forwarding objects that read the table.
#pragma once

#include <atomic>

#include "peerweave/peerweave.h"

namespace LattixCallbacks {
class LattixCoreCallback;
class LattixChannelCallback;
}  // namespace LattixCallbacks

struct LattixAgentContext {
  // Registered by the application, read by the forwarding at each event (any thread).
  std::atomic<LattixListener*> listener{nullptr};
  char* tmpPath = nullptr;  // the C runtime's allocation
  LattixCallbacks::LattixCoreCallback* coreCallback = nullptr;
  LattixCallbacks::LattixChannelCallback* channelCallback = nullptr;
};
