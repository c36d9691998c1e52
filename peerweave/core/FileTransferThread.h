// The transfer thread of a started core: it binds the ROUTER socket on which other nodes pull
// the files this node shares, holds the DEALER sockets with which it pulls files from others,
// and talks to the core thread only over its pipe (a PAIR pair in the core's context).
//
// Its first message on the pipe is "START" and the bound port, or "FAIL" when no port could
// be bound; "HALT" on the pipe ends it.
#pragma once

#include <string>
#include <thread>

#include "peerweave/core/Zmq.h"

namespace lattix {

struct transfer_settings_t {
  std::string address;  // the address the ROUTER socket binds
  bool use_port_range = false;
  int port_low = 0;
  int port_high = 0;
  std::string tmp_path;  // until SET_VALUE TMP_PATH says otherwise
};

// Starts the thread; the core's end of its pipe, or empty (no thread) on failure.
ZmqSocket transfer_thread_new(void* context, const transfer_settings_t& settings, std::thread& thread);

}  // namespace lattix
