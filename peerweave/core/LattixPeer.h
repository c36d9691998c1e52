// The core's record of another node: its addresses, what it told about its channels, the
// state of the discovery handshake and the keys of secure mode. Owned by the core's peer
// table; only the core thread touches it.
#pragma once

#include <cstdint>
#include <set>
#include <string>

#include "peerweave/core/SecurityKeys.h"
#include "peerweave/core/Zmq.h"

namespace lattix {

// Why a peer went, as the core reports it.
enum disappear_reason : int {
  DISAPPEAR_NONE = 0,
  DISAPPEAR_EXPECTED_LEAVE = 1,
  DISAPPEAR_TIMEOUT = 2,
  DISAPPEAR_RECONNECT = 3,
  DISAPPEAR_UNDISCOVER = 4,
  DISAPPEAR_RECV_HALT = 5,
  DISAPPEAR_DISCOVERY_TIMEOUT = 6,
  DISAPPEAR_CONNECT_FAILED = 7,  // a socket of the new peer could not connect
  DISAPPEAR_ROUTE_REMOVED = 8,   // the route-information service no longer lists it
};

struct peer_t {
  uint64_t last_seen = 0;
  uint64_t beacon_request_time = 0;
  uint64_t channel_request_time = 0;
  std::set<std::string> channels;         // as the peer sent them, secure ones as "@" + name
  std::set<std::string> common_channels;  // last reported to the agent
  bool beacon_pending = false;
  int channel_request_count = 0;
  ZmqSocket outgoing;  // PUSH to the peer's PULL port, when it has one
  int pub_port = 0;
  int pull_port = 0;
  std::string ip;
  std::string name;
  std::string checksum = "-1";
  bool monitor = false;
  bool not_responding = false;
  int disappear_reason = DISAPPEAR_NONE;
  bool full_list = false;
  bool secure = false;
  bool channels_sent = false;
  PeerKeys keys;
};

}  // namespace lattix
