// Peers: the core's record of another node (its addresses, what it told about its channels,
// the state of the discovery handshake, the keys of secure mode), how a peer is made, kept
// alive, asked for its channels, expired and removed, the channels both nodes share, and the
// senders of the internal commands. Owned by the core's peer table; everything here runs on
// the core thread.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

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

// A node as a beacon or a handshake message describes it; peers are made from it.
struct beacon_t {
  int pub_port = 0;
  int pull_port = 0;
  std::string ip;        // at most 21 characters
  std::string name;      // at most 16 characters (24 for DISCOVER)
  std::string checksum;  // at most 22 characters
  std::set<std::string> channels;
  bool has_channels = false;  // a beacon carried its channel table
  bool secure = false;
  bool monitor = false;
  uint64_t timestamp = 0;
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

namespace lattix {

struct lattix_core_t;

peer_t* find_peer(lattix_core_t& core, const std::string& name);
// The leading decimal number of a checksum text ("-1" and "100003 49153" read -1 and 100003).
long checksum_number(const std::string& text);

// Makes and connects a peer; null (nothing left) when a socket cannot connect.
peer_t* peer_new(lattix_core_t& core, const beacon_t& description);
// Removes any peer of that name (reason 3) and, with create, makes it anew.
peer_t* discover_peer(lattix_core_t& core, const std::string& name, bool create, const beacon_t& description);
void peer_touch(lattix_core_t& core, peer_t& peer, uint64_t now, bool wantChannels);
// The once-a-second walk: expiry and beacon requests of every peer, and old HALT stamps.
void peer_check_expiry(lattix_core_t& core, uint64_t now);
// Removes a peer whose disappear reason is set; the record is gone afterwards.
void peer_disappear(lattix_core_t& core, peer_t& peer);
void notify_node_channels(lattix_core_t& core, peer_t& peer);
int peer_connect_outgoing(lattix_core_t& core, peer_t& peer);
void timestamp_new(lattix_core_t& core, const std::string& name, uint64_t timestamp, uint64_t now);
// The channel frames of the own table: "@" + name for secure channels, else the name.
std::vector<std::string> own_channel_frames(const lattix_core_t& core);

// Senders of the internal commands.
void send_beacon_request(lattix_core_t& core, peer_t* peer, uint64_t now);
void send_beacon_response(lattix_core_t& core, peer_t* peer);
void send_channels_request(lattix_core_t& core, peer_t* peer);
void send_channels_response(lattix_core_t& core, peer_t* peer);
void send_channels_update(lattix_core_t& core, peer_t& peer);
void send_discovery_message(lattix_core_t& core, peer_t* peer);
void send_nodename(lattix_core_t& core, peer_t& peer, bool request);
void send_heartbeat_response(lattix_core_t& core, peer_t& peer);
void send_halt(lattix_core_t& core);

}  // namespace lattix
