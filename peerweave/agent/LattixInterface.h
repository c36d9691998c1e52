// The C interface's hold on the agent: the one channel manager of the process, made by
// LattixInit and destroyed by LattixRelease, which every driving function of peerweave.h
// reaches through manager().
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "peerweave/agent/LattixChannelManager.h"

namespace lattix {

class LattixInterface {
 public:
  static LattixInterface& instance();

  // Makes the manager; false when one exists or it could not be made.
  bool init(LattixCallbacks::LattixCoreCallback* coreCallback,
            LattixCallbacks::LattixChannelCallback* channelCallback, const std::string& tmpPath);
  // Destroys the manager (its core stopped, its worker ended).
  void release();
  // The manager, null before init and after release. A call that races with release on
  // another thread is outside the interface's contract; callbacks that run during release
  // find none.
  LattixChannelManager* manager() { return _manager.load(); }

  // The parts of the managers that init makes from now on (tests).
  void setParts(ChannelManagerParts parts);

 private:
  std::mutex _lifecycle;
  std::atomic<LattixChannelManager*> _manager{nullptr};
  ChannelManagerParts _parts;
};

}  // namespace lattix
