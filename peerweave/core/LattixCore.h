// The core: one object per agent, owning the messaging context, the peer and channel tables
// and every socket between nodes. Its tables and sockets belong to the core thread.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "peerweave/core/LattixMsg.h"
#include "peerweave/core/LattixPeer.h"
#include "peerweave/core/SecurityKeys.h"
#include "peerweave/core/Zmq.h"

namespace lattix {

// Values of the channel security table.
constexpr char kSecureChannel[] = "secure_channel";
constexpr char kNoneSecure[] = "none_secure";

struct lattix_core_t {
  std::map<std::string, std::unique_ptr<peer_t>> peers;
  std::map<std::string, std::string> joined_channels;  // name -> "exists"
  std::map<std::string, LattixFileMsgPtr> file_messages;
  int discovery_checksum = 0;
  std::string node_name;
  ZmqSocket pub;
  ZmqSocket sub;
  bool use_udp_discovery = false;
  bool multi_hop_discovery = false;
  bool use_node_expiry = false;
  int liveness_timeout = 34000;
  std::string local_address;
  int pub_port = 0;
  int pull_port = 0;
  bool use_periodic_beacon = false;
  int periodic_beacon_timeout = 24000;
  int max_beacon_interval = 8000;
  std::map<std::string, std::string> channel_security;  // name -> kSecureChannel or kNoneSecure
  bool use_security = false;
  bool channel_list_fits = true;
  bool security_public_channel = false;
  SecurityMaterial security;
  bool use_port_range = false;
  int port_low = 0;
  int port_high = 0;
  bool network_connected = false;
  void* context = nullptr;  // the libzmq context
};

}  // namespace lattix
