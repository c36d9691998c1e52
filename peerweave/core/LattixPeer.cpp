#include "peerweave/core/LattixPeer.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "peerweave/core/CoreLog.h"
#include "peerweave/core/CoreUtil.h"
#include "peerweave/core/LattixCallBack.h"
#include "peerweave/core/LattixCore.h"
#include "peerweave/core/LattixSecurity.h"

namespace lattix {
namespace {

constexpr char kLogTag[] = "Lattix_Core_LattixPeer";

constexpr int kReconnectMs = 500;
constexpr int kReconnectMaxMs = 86400000;
constexpr int kChannelRequestGapMs = 2000;
constexpr int kChannelRequestsBeforeSilence = 6;
constexpr int kHaltLingerMs = 500;

void* SocketFor(lattix_core_t& core, peer_t& peer) {
  return peer.outgoing ? peer.outgoing.get() : core.pub.get();
}

ZmsgPtr Internal(lattix_core_t& core, peer_t& peer, const char* command) {
  ZmsgPtr m = lattix_msg_build_internal(core.node_name, peer.name, kPublicChannel);
  zmsg_add_text(m.get(), command);
  return m;
}

ZmsgPtr PureInternal(lattix_core_t& core, peer_t& peer, const char* command) {
  ZmsgPtr m = lattix_msg_build(core.node_name, peer.name, kPublicChannel, LATTIX_MSG_INTERNAL,
                               getSecureValue(core, kPublicChannel));
  zmsg_add_text(m.get(), command);
  return m;
}

void AddNumber(zmsg_t* m, long long value) { zmsg_add_text(m, std::to_string(value)); }

}  // namespace

peer_t* find_peer(lattix_core_t& core, const std::string& name) {
  const auto it = core.peers.find(name);
  return it == core.peers.end() ? nullptr : it->second.get();
}

long checksum_number(const std::string& text) { return std::strtol(text.c_str(), nullptr, 10); }

std::vector<std::string> own_channel_frames(const lattix_core_t& core) {
  std::vector<std::string> frames;
  for (const auto& [name, value] : core.channel_security)
    frames.push_back(value != kNoneSecure ? "@" + name : name);
  return frames;
}

int peer_connect_outgoing(lattix_core_t& core, peer_t& peer) {
  if (peer.outgoing) return 0;
  LATTIX_LOG("Connecting PUSH socket to tcp://%s:%d\n", peer.ip.c_str(), peer.pull_port);
  ZmqSocket push = zsocket_new(core.context, ZMQ_PUSH);
  const std::string endpoint = "tcp://" + peer.ip + ":" + std::to_string(peer.pull_port);
  if (!push || !zsocket_set(push.get(), ZMQ_RECONNECT_IVL, kReconnectMs) ||
      !zsocket_set(push.get(), ZMQ_RECONNECT_IVL_MAX, kReconnectMaxMs) ||
      zmq_connect(push.get(), endpoint.c_str()) != 0) {
    LATTIX_LOG("Connecting PUSH socket to tcp://%s:%d - FAILED\n", peer.ip.c_str(), peer.pull_port);
    return -1;
  }
  peer.outgoing = std::move(push);
  return 0;
}

peer_t* peer_new(lattix_core_t& core, const beacon_t& description) {
  LATTIX_LOG("Found new peer at %s (%s) PUB=%d PULL=%d\n", description.ip.c_str(), description.name.c_str(),
             description.pub_port, description.pull_port);
  core.initDiscoveryValue();
  const uint64_t now = now_ms();
  auto record = std::make_unique<peer_t>();
  record->last_seen = record->beacon_request_time = record->channel_request_time = now;
  record->pub_port = description.pub_port;
  record->pull_port = description.pull_port;
  record->ip = description.ip;
  record->name = description.name;
  record->secure = description.secure;
  record->monitor = description.monitor;
  peer_t& peer = *record;
  core.peers[description.name] = std::move(record);

  LATTIX_LOG("Connecting SUB socket to tcp://%s:%d\n", peer.ip.c_str(), peer.pub_port);
  const std::string endpoint = "tcp://" + peer.ip + ":" + std::to_string(peer.pub_port);
  const bool subscribed = zmq_connect(core.sub.get(), endpoint.c_str()) == 0;
  if (!subscribed)
    LATTIX_LOG("Connecting SUB socket to tcp://%s:%d - FAILED\n", peer.ip.c_str(), peer.pub_port);
  if (!subscribed || (peer.pull_port != 0 && peer_connect_outgoing(core, peer) != 0)) {
    peer.disappear_reason = DISAPPEAR_CONNECT_FAILED;
    peer_disappear(core, peer);
    return nullptr;
  }
  call_node_appeared(core, peer.name);
  return &peer;
}

peer_t* discover_peer(lattix_core_t& core, const std::string& name, bool create,
                      const beacon_t& description) {
  if (peer_t* old = find_peer(core, name)) {
    LATTIX_LOG("peer[%s] is already exist. Need to reconnect\n", name.c_str());
    old->disappear_reason = DISAPPEAR_RECONNECT;
    peer_disappear(core, *old);
  }
  return create ? peer_new(core, description) : nullptr;
}

void peer_touch(lattix_core_t& core, peer_t& peer, uint64_t now, bool wantChannels) {
  auto ask = [&] {
    if (core.use_security && peer.secure && !peer.keys.keys_received) {
      send_public_key(core, peer);
    } else {
      send_channels_request(core, &peer);
    }
  };
  if (peer.not_responding) {
    peer.not_responding = false;
    peer.channel_request_count = 0;
    peer.channel_request_time = now;
    if (peer.pull_port != 0) peer_connect_outgoing(core, peer);
    ask();
  } else if (wantChannels && now - peer.channel_request_time > uint64_t(kChannelRequestGapMs)) {
    if (peer.channel_request_count < kChannelRequestsBeforeSilence) {
      LATTIX_LOG("Requesting channels from node %s\n", peer.name.c_str());
      ask();
      ++peer.channel_request_count;
      peer.channel_request_time = now;
    } else {
      LATTIX_LOG("Node %s not responding to channel list request\n", peer.name.c_str());
      peer.outgoing.reset();
      peer.not_responding = true;
    }
  }
  peer.last_seen = now;
}

namespace {

bool BeaconRequestNeeded(const lattix_core_t& core, const peer_t& peer, uint64_t now) {
  const bool discovering = core.use_udp_discovery || core.multi_hop_discovery;
  const uint64_t timeout = uint64_t(std::max(core.periodic_beacon_timeout, 0));
  if (discovering && !peer.beacon_pending && now - peer.last_seen > timeout) return true;
  if (discovering && peer.beacon_pending && now - peer.beacon_request_time > timeout) return true;
  return !discovering && core.use_periodic_beacon && now - peer.beacon_request_time > timeout;
}

}  // namespace

void peer_check_expiry(lattix_core_t& core, uint64_t now) {
  std::vector<std::string> names;
  for (const auto& [name, peer] : core.peers) names.push_back(name);
  const uint64_t liveness = uint64_t(std::max(core.liveness_timeout, 0));
  for (const std::string& name : names) {
    peer_t* peer = find_peer(core, name);
    if (!peer) continue;
    const uint64_t silence = now - peer->last_seen;
    if (peer->monitor) {
      if (core.use_udp_discovery && !peer->beacon_pending && silence > liveness * 2 / 3)
        send_beacon_request(core, peer, now);
      if (silence <= liveness) {
        if (BeaconRequestNeeded(core, *peer, now)) send_beacon_request(core, peer, now);
        continue;
      }
      LATTIX_LOG("Peer %s expired :: channel_size:%d\n", name.c_str(), int(peer->channels.size()));
      peer->disappear_reason = peer->channels.empty() ? DISAPPEAR_DISCOVERY_TIMEOUT : DISAPPEAR_TIMEOUT;
      peer_disappear(core, *peer);
    } else if (silence > liveness && !core.use_udp_discovery && peer->channels.empty()) {
      LATTIX_LOG("Peer %s expired :: discover failed :%d\n", name.c_str(), core.liveness_timeout);
      peer->disappear_reason = DISAPPEAR_DISCOVERY_TIMEOUT;
      peer_disappear(core, *peer);
    }
  }
  for (auto it = core.halt_stamps.begin(); it != core.halt_stamps.end();) {
    if (now >= it->second.expiry) {
      LATTIX_LOG("delete timestamp[%s]\n", it->first.c_str());
      it = core.halt_stamps.erase(it);
    } else {
      ++it;
    }
  }
}

void peer_disappear(lattix_core_t& core, peer_t& peer) {
  LATTIX_LOG("Calling disappear on node %s\n", peer.name.c_str());
  peer.channels.clear();
  notify_node_channels(core, peer);
  call_peer_disappeared(core, peer);
  peer.outgoing.reset();
  const std::string endpoint = "tcp://" + peer.ip + ":" + std::to_string(peer.pub_port);
  if (core.sub) zmq_disconnect(core.sub.get(), endpoint.c_str());
  const std::string name = peer.name;
  core.peers.erase(name);
}

void notify_node_channels(lattix_core_t& core, peer_t& peer) {
  LATTIX_LOG("notify_node_channels\n");
  std::set<std::string> shared;
  for (const auto& [name, value] : core.channel_security) {
    const bool plain = peer.channels.count(name) != 0, secure = peer.channels.count("@" + name) != 0;
    if (value == kNoneSecure) {
      if (plain) shared.insert(name);
      if (!plain && secure)
        LATTIX_LOG("CHANNEL SECURE OPTION IS  DIFF(ch:%s:curr:%s)!!!\n", name.c_str(), value.c_str());
    } else if (value == kSecureChannel) {
      if (secure) shared.insert(name);
      if (!secure && plain)
        LATTIX_LOG("CHANNEL SECURE OPTION IS  DIFF(ch:%s:curr:%s)!!!\n", name.c_str(), value.c_str());
    } else {
      LATTIX_LOG("Secure Value KEY NOT EXIST(ch:%s)!!!\n", name.c_str());
    }
  }
  LATTIX_LOG("Intersection with peer %s cached->channels=[%ld] and peer->channels=[%ld] contains %ld items\n",
             peer.name.c_str(), long(core.joined_channels.size()), long(peer.channels.size()),
             long(shared.size()));
  std::vector<std::string> joined, parted;
  std::set_difference(shared.begin(), shared.end(), peer.common_channels.begin(), peer.common_channels.end(),
                      std::back_inserter(joined));
  std::set_difference(peer.common_channels.begin(), peer.common_channels.end(), shared.begin(), shared.end(),
                      std::back_inserter(parted));
  LATTIX_LOG("Peer %s joined %ld channels and parted %ld channels\n", peer.name.c_str(), long(joined.size()),
             long(parted.size()));
  peer.common_channels = shared;
  for (const std::string& channel : joined) call_joined_channel(core, peer.name, channel, peer.ip);
  if (!parted.empty() && peer.disappear_reason == DISAPPEAR_NONE)
    peer.disappear_reason = DISAPPEAR_EXPECTED_LEAVE;
  for (const std::string& channel : parted)
    if (core.joined_channels.count(channel))
      call_parted_channel(core, peer.name, channel, peer.disappear_reason);
}

void timestamp_new(lattix_core_t& core, const std::string& name, uint64_t timestamp, uint64_t now) {
  LATTIX_LOG("timestamp_new nodename[%s], timestamp[%llu]\n", name.c_str(), (unsigned long long)timestamp);
  core.halt_stamps.emplace(name, halt_stamp_t{timestamp, now + kHaltStampLifeMs});
}

void send_beacon_request(lattix_core_t& core, peer_t* peer, uint64_t now) {
  if (!peer) {
    LATTIX_LOG("send_beacon_request : peer is null\n");
    return;
  }
  LATTIX_LOG("LocalNode(%s [%5d]) sending beacon request to %s\n", core.node_name.c_str(),
             lattix_msg_sequence() + 1, peer->name.c_str());
  ZmsgPtr m = Internal(core, *peer, cmd::kBeacon);
  AddNumber(m.get(), core.discovery_checksum);
  zmsg_send_sec(std::move(m), SocketFor(core, *peer), core, peer);
  peer->beacon_request_time = now;
  peer->beacon_pending = true;
}

void send_beacon_response(lattix_core_t& core, peer_t* peer) {
  if (!peer) {
    LATTIX_LOG("send_beacon_response : peer is null\n");
    return;
  }
  ZmsgPtr m = Internal(core, *peer, cmd::kBeaconResp);
  AddNumber(m.get(), core.discovery_checksum);
  zmsg_send_sec(std::move(m), SocketFor(core, *peer), core, peer);
}

void send_channels_request(lattix_core_t& core, peer_t* peer) {
  if (!peer) {
    LATTIX_LOG("Sending channels request : peer is null\n");
    return;
  }
  if (core.use_security && peer->secure && !peer->keys.own_key_sent) {
    LATTIX_LOG("send_channels_request function send_aes_secure_key\n");
    send_aes_secure_key(core, *peer);
  }
  if (!peer->secure && getSecureValue(core, kPublicChannel)) {
    LATTIX_LOG("LocalNode(%s [%5d]) Do Not sending channels request to %s !!! : PEER NOT SUPPORT SECURITY\n",
               core.node_name.c_str(), lattix_msg_sequence() + 1, peer->name.c_str());
    return;
  }
  LATTIX_LOG("LocalNode(%s [%5d]) sending channels request to %s\n", core.node_name.c_str(),
             lattix_msg_sequence() + 1, peer->name.c_str());
  zmsg_send_sec(Internal(core, *peer, cmd::kChannelList), SocketFor(core, *peer), core, peer);
}

void send_channels_response(lattix_core_t& core, peer_t* peer) {
  if (!peer) {
    LATTIX_LOG("Sending channels response : peer is null\n");
    return;
  }
  if (core.use_security && peer->secure && !peer->keys.own_key_sent) {
    LATTIX_LOG("send_channels_response function send_aes_secure_key\n");
    send_aes_secure_key(core, *peer);
  }
  if (!peer->secure && getSecureValue(core, kPublicChannel)) {
    LATTIX_LOG("LocalNode(%s [%5d]) Do Not sending channels response to %s !!! : PEER NOT SUPPORT SECURITY\n",
               core.node_name.c_str(), lattix_msg_sequence() + 1, peer->name.c_str());
    return;
  }
  LATTIX_LOG("LocalNode(%s [%5d]) sending channels response to %s\n", core.node_name.c_str(),
             lattix_msg_sequence() + 1, peer->name.c_str());
  ZmsgPtr m = Internal(core, *peer, cmd::kChannelListResp);
  zmsg_add_text(m.get(), peer->outgoing ? std::to_string(core.discovery_checksum)
                                        : std::to_string(core.discovery_checksum) + " " +
                                              std::to_string(core.pull_port));
  for (const std::string& f : own_channel_frames(core)) zmsg_add_text(m.get(), f);
  zmsg_send_sec(std::move(m), SocketFor(core, *peer), core, peer);
  notify_node_channels(core, *peer);
  peer->channels_sent = true;
}

void send_channels_update(lattix_core_t& core, peer_t& peer) {
  LATTIX_LOG("LocalNode(%s [%5d]) sending channels response to %s\n", core.node_name.c_str(),
             lattix_msg_sequence() + 1, peer.name.c_str());
  ZmsgPtr m = Internal(core, peer, cmd::kChannelListUpdate);
  AddNumber(m.get(), core.discovery_checksum);
  for (const std::string& f : own_channel_frames(core)) zmsg_add_text(m.get(), f);
  zmsg_send_sec(std::move(m), SocketFor(core, peer), core, &peer);
  peer.channels_sent = true;
}

void send_discovery_message(lattix_core_t& core, peer_t* peer) {
  if (!peer) {
    LATTIX_LOG("send_discovery_message : peer is null\n");
    return;
  }
  if (!peer->outgoing) {
    LATTIX_LOG("Trying to send discovery message to <2.1 peer(%s)\n", peer->name.c_str());
    return;
  }
  LATTIX_LOG("LocalNode(%s [%5d]) sending discovery message to %s\n", core.node_name.c_str(),
             lattix_msg_sequence() + 1, peer->name.c_str());
  ZmsgPtr m = PureInternal(core, *peer, cmd::kDiscover);
  zmsg_add_text(m.get(), core.node_name);
  zmsg_add_text(m.get(), core.local_address);
  AddNumber(m.get(), core.pub_port);
  AddNumber(m.get(), core.pull_port);
  AddNumber(m.get(), core.discovery_checksum);
  zmsg_add_text(m.get(), "S" + std::to_string(core.use_security ? 1 : 0));
  send_plain(std::move(m), peer->outgoing.get());
}

void send_nodename(lattix_core_t& core, peer_t& peer, bool request) {
  if (!peer.outgoing) {
    LATTIX_LOG("@@@@@ peer's outgoing socket is not exist.\n");
    return;
  }
  ZmsgPtr m = PureInternal(core, peer, cmd::kNodeName);
  zmsg_add_text(m.get(), core.node_name);
  zmsg_add_text(m.get(), core.local_address);
  AddNumber(m.get(), core.pub_port);
  zmsg_add_text(m.get(), request ? "REQ" : "RES");
  send_plain(std::move(m), peer.outgoing.get());
}

void send_heartbeat_response(lattix_core_t& core, peer_t& peer) {
  LATTIX_LOG("send to heartbeat's response to [%s]\n", peer.name.c_str());
  if (!peer.outgoing) return;
  ZmsgPtr m = PureInternal(core, peer, cmd::kHeartbeatResp);
  zmsg_add_text(m.get(), protocol_version(core));
  zmsg_add_text(m.get(), core.node_name);
  zmsg_add_text(m.get(), core.local_address);
  AddNumber(m.get(), core.pub_port);
  AddNumber(m.get(), core.discovery_checksum);
  AddNumber(m.get(), core.pull_port);
  AddNumber(m.get(), core.use_security ? 1 : 0);
  AddNumber(m.get(), core.channel_list_fits ? 1 : 0);
  for (const std::string& f : own_channel_frames(core)) zmsg_add_text(m.get(), f);
  zmsg_send_sec(std::move(m), peer.outgoing.get(), core, &peer);
}

void send_halt(lattix_core_t& core) {
  LATTIX_LOG("LocalNode(%s [%5d]) sending HALT to other nodes\n", core.node_name.c_str(),
             lattix_msg_sequence() + 1);
  if (!core.network_connected) {
    LATTIX_LOG("Network is disconnected. Do not sending HALT to other nodes\n");
    return;
  }
  const uint64_t now = wall_clock_ms();
  LATTIX_LOG("Broadcast_halt, timestamp[%llu]\n", (unsigned long long)now);
  for (auto& [name, peer] : core.peers) {
    if (!peer->outgoing) continue;
    // The socket closes right after; the HALT may take this long to leave.
    zsocket_set(peer->outgoing.get(), ZMQ_LINGER, kHaltLingerMs);
    ZmsgPtr m = lattix_msg_build_internal(core.node_name, "", kPublicChannel);
    zmsg_add_text(m.get(), cmd::kHalt);
    zmsg_add_text(m.get(), std::to_string(now));
    // A peer that holds our keys takes a HALT only sealed with them.
    zmsg_send_sec(std::move(m), peer->outgoing.get(), core, peer.get(), peer->keys.own_key_sent);
  }
}

}  // namespace lattix
