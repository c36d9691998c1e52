#include "peerweave/core/SocketHandle.h"

#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include "peerweave/core/CoreLog.h"
#include "peerweave/core/CoreUtil.h"
#include "peerweave/core/LattixCallBack.h"
#include "peerweave/core/LattixUdp.h"

namespace lattix {
namespace {

constexpr char kLogTag[] = "Lattix_Core_SocketHandle";

std::string Pop(zmsg_t* m) {
  std::string text;
  zmsg_pop_text(m, text);
  return text;
}

bool PopInto(zmsg_t* m, std::string& text) { return zmsg_pop_text(m, text); }

std::vector<std::string> Rest(zmsg_t* m) {
  std::vector<std::string> out;
  std::string text;
  while (zmsg_pop_text(m, text)) out.push_back(text);
  return out;
}

void* SocketFor(lattix_core_t& core, peer_t& peer) {
  return peer.outgoing ? peer.outgoing.get() : core.pub.get();
}

void SetAllLastSeen(lattix_core_t& core, uint64_t now) {
  for (auto& [name, peer] : core.peers) peer->last_seen = now;
}

// After the own channel table changed: every peer hears of it.
void ChannelsChanged(lattix_core_t& core) {
  ++core.discovery_checksum;
  std::vector<std::string> names;
  for (const auto& [name, peer] : core.peers) names.push_back(name);
  for (const std::string& name : names) {
    if (peer_t* peer = find_peer(core, name)) {
      notify_node_channels(core, *peer);
      send_channels_update(core, *peer);
    }
  }
}

void ForwardToTransfer(lattix_core_t& core, ZmsgPtr message) {
  if (core.transfer_pipe) send_plain(std::move(message), core.transfer_pipe.get());
}

// --- The agent's commands ---------------------------------------------------------------------

void OnJoin(lattix_core_t& core, zmsg_t* m) {
  std::string channel, value;
  if (!PopInto(m, channel) || !PopInto(m, value)) return;
  LATTIX_LOG("join:%s:%s\n", channel.c_str(), value.c_str());
  const bool asked = value == kSecureChannel;
  if (!core.joined_channels.count(channel)) {
    core.joined_channels[channel] = "exists";
    zmq_setsockopt(core.sub.get(), ZMQ_SUBSCRIBE, channel.data(), channel.size());
    core.channel_security[channel] = asked && core.use_security ? kSecureChannel : kNoneSecure;
  } else {
    const auto stored = core.channel_security.find(channel);
    if (stored != core.channel_security.end() && stored->second == value) return;
    core.channel_security[channel] = asked || core.use_security ? kSecureChannel : kNoneSecure;
  }
  ChannelsChanged(core);
}

void OnLeave(lattix_core_t& core, zmsg_t* m) {
  std::string channel;
  if (!PopInto(m, channel)) return;
  const auto stored = core.channel_security.find(channel);
  LATTIX_LOG("LEAVE secure value %s\n",
             stored == core.channel_security.end() ? "(none)" : stored->second.c_str());
  core.channel_security.erase(channel);
  if (channel == kPublicChannel) return;
  if (core.joined_channels.erase(channel))
    zmq_setsockopt(core.sub.get(), ZMQ_UNSUBSCRIBE, channel.data(), channel.size());
  ChannelsChanged(core);
}

void OnChannel(lattix_core_t& core, zmsg_t* m) {
  std::string channel;
  if (!PopInto(m, channel)) return;
  for (auto& [name, peer] : core.peers) {
    if (!peer->common_channels.count(channel)) {
      LATTIX_LOG("CHANNEL Message peer %s Not Found !!!!!\n", channel.c_str());
      continue;
    }
    if (!peer->outgoing) {
      LATTIX_LOG("CHANNEL Message peer->outgoing not valid\n");
      continue;
    }
    ZmsgPtr copy(zmsg_dup(m));
    zmsg_push_text(copy.get(), core.node_name);
    zmsg_push_text(copy.get(), channel);
    zmsg_send_sec(std::move(copy), peer->outgoing.get(), core, peer.get());
  }
}

void OnDirect(lattix_core_t& core, zmsg_t* m) {
  std::string node, channel;
  if (!PopInto(m, node) || !PopInto(m, channel)) return;
  peer_t* peer = find_peer(core, node);
  if (!peer) return;
  ZmsgPtr copy(zmsg_dup(m));
  zmsg_push_text(copy.get(), core.node_name);
  zmsg_push_text(copy.get(), channel);
  zmsg_push_text(copy.get(), "@" + node);
  zmsg_send_sec(std::move(copy), SocketFor(core, *peer), core, peer);
}

void OnDiscover(lattix_core_t& core, zmsg_t* m) {
  std::string name, ip, port, monitor;
  if (!PopInto(m, name) || !PopInto(m, ip) || !PopInto(m, port)) return;
  PopInto(m, monitor);
  LATTIX_LOG("DISCOVER : %s\n", name.c_str());
  beacon_t description;
  description.pub_port = std::atoi(port.c_str());
  description.pull_port = description.pub_port + 1;
  description.ip = ip.substr(0, 21);
  description.monitor = monitor == "1";
  description.secure = core.use_security;
  if (name.find('-') != std::string::npos) {
    // Several nodes may share an address (one machine); the port tells them apart.
    if (ip == core.local_address && (description.pub_port == -1 || description.pub_port == core.pub_port)) {
      name = core.node_name;
    } else {
      for (const auto& [known, peer] : core.peers) {
        if (peer->ip == ip && (description.pub_port == -1 || peer->pub_port == description.pub_port)) {
          LATTIX_LOG("[%s:%s] searched nodename is %s\n", ip.c_str(), port.c_str(), known.c_str());
          name = known;
          break;
        }
      }
    }
  }
  if (name == core.node_name) return;
  description.name = name;
  LATTIX_LOG("Initiating manual discovery for address %s:%d, using monitor=%s\n", ip.c_str(),
             description.pub_port, description.monitor ? "yes" : "no");
  peer_t* peer = discover_peer(core, name, true, description);
  if (!peer) {
    LATTIX_LOG("@@@@@ Ooooops peer is NULL\n");
    return;
  }
  if (name.find('-') != std::string::npos) {
    send_nodename(core, *peer, true);
  } else {
    send_discovery_message(core, peer);
    if (!core.use_security) send_channels_request(core, peer);
  }
}

void RemovePeer(lattix_core_t& core, zmsg_t* m, int reason) {
  std::string name;
  if (!PopInto(m, name)) return;
  if (peer_t* peer = find_peer(core, name)) {
    peer->disappear_reason = reason;
    peer_disappear(core, *peer);
  }
}

void OnLiveness(lattix_core_t& core, zmsg_t* m) {
  std::string text;
  if (!PopInto(m, text)) return;
  char* end = nullptr;
  const long value = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end) return;
  LATTIX_LOG("Setting liveness timeout to %ld\n", value);
  if (value < 15000) {
    core.liveness_timeout = 15000;
    core.periodic_beacon_timeout = 5000;
    core.max_beacon_interval = 1000;
  } else {
    core.liveness_timeout = int(value);
    if (core_smart_discovery()) {
      core.periodic_beacon_timeout = int(value - 10000);
      core.max_beacon_interval = int((value - 10000) / 3);
    }
  }
  core.initDiscoveryValue();
  SetAllLastSeen(core, now_ms());
}

bool PopFlag(zmsg_t* m, int& value) {
  std::string text;
  if (!PopInto(m, text)) return false;
  value = std::atoi(text.c_str());
  return true;
}

void OnUdpDiscovery(lattix_core_t& core, zmsg_t* m) {
  int value = 0;
  if (!PopFlag(m, value)) return;
  core.use_udp_discovery = core.udp_polled = value != 0;
  LATTIX_LOG("Set udp discovery %s\n", value ? "on" : "off");
}

void OnNodeExpiry(lattix_core_t& core, zmsg_t* m) {
  int value = 0;
  if (!PopFlag(m, value)) return;
  core.use_node_expiry = value != 0;
  for (auto& [name, peer] : core.peers) peer->monitor = core.use_node_expiry;
  LATTIX_LOG("Set node expiry %s\n", value ? "on" : "off");
}

void OnPeriodicBeacon(lattix_core_t& core, zmsg_t* m) {
  int value = 0;
  if (!PopFlag(m, value)) return;
  core.use_periodic_beacon = value == 1;
  LATTIX_LOG("Set periodic beacon : %d\n", value);
  SetAllLastSeen(core, now_ms());
}

void OnPeriodicBeaconTimeout(lattix_core_t& core, zmsg_t* m) {
  int value = 0;
  if (!PopFlag(m, value)) return;
  core.periodic_beacon_timeout = value;
  LATTIX_LOG("Set periodic beacon time-out\n");
  SetAllLastSeen(core, now_ms());
}

void OnSmartBeacon(lattix_core_t& core, zmsg_t* m) {
  int value = 0;
  if (!PopFlag(m, value)) return;
  LATTIX_LOG("Check isUseSmart beacon\n");
  core.set_smartDiscovery(value == 1);
  SetAllLastSeen(core, now_ms());
}

void OnPortRange(lattix_core_t& core, zmsg_t* m) {
  std::string low, high;
  if (!PopInto(m, low) || !PopInto(m, high)) return;
  core.set_portRange(std::atoi(low.c_str()), std::atoi(high.c_str()));
}

void OnMultiHop(lattix_core_t& core, zmsg_t* m) {
  int value = 0;
  if (!PopFlag(m, value)) return;
  LATTIX_LOG(" in USE_MULTIHOP_DISCOVERY\n");
  core.multi_hop_discovery = value == 1;
  if (value == 1) core.use_udp_discovery = false;
}

void OnIoCommand(lattix_core_t& core, ZmsgPtr m);
void OnFileOk(lattix_core_t& core, zmsg_t* m);
void OnFileKo(lattix_core_t& core, zmsg_t* m);

struct CommandHandler {
  const char* word;
  std::function<void(lattix_core_t&, zmsg_t*)> handle;
};

const CommandHandler kCommands[] = {
    {"JOIN", OnJoin},
    {"LEAVE", OnLeave},
    {"CHANNEL", OnChannel},
    {"DIRECT", OnDirect},
    {"DISCOVER", OnDiscover},
    {"UNDISCOVER", [](lattix_core_t& c, zmsg_t* m) { RemovePeer(c, m, DISAPPEAR_UNDISCOVER); }},
    {"REMOVED_QUARNEL", [](lattix_core_t& c, zmsg_t* m) { RemovePeer(c, m, DISAPPEAR_ROUTE_REMOVED); }},
    {"SET_LIVENESS_TIMEOUT", OnLiveness},
    {"USE_UDP_DISCOVERY", OnUdpDiscovery},
    {"USE_NODE_EXPIRY", OnNodeExpiry},
    {"USE_PERIODIC_BEACON", OnPeriodicBeacon},
    {"PERIODIC_BEACON_TIMEOUT", OnPeriodicBeaconTimeout},
    {"USE_SMART_BEACON", OnSmartBeacon},
    {"USE_PORT_RANGE", OnPortRange},
    {"USE_MULTIHOP_DISCOVERY", OnMultiHop},
    {"FILE_OK", OnFileOk},
    {"FILE_KO", OnFileKo},
};

// --- Messages of peers ----------------------------------------------------------------------

// Whether a node's own account of its address matches the connection it came over.
bool AddressMatches(const std::string& claimed, const recv_info_t& info) {
  if (claimed == info.peer_address) return true;
  LATTIX_LOG("message claims address %s but came from %s: dropped\n", claimed.c_str(),
             info.peer_address.c_str());
  return false;
}

void HandleChannelList(lattix_core_t& core, peer_t& peer, lattix_msg_t& message) {
  std::string checksum;
  if (!PopInto(message.rest.get(), checksum)) return;
  if (checksum == peer.checksum) {
    LATTIX_LOG("Got spurious reply for channel request\n");
    return;
  }
  const std::vector<std::string> channels = Rest(message.rest.get());
  LATTIX_LOG("Received a list of %ld channels from %s, hash=%s\n", long(channels.size()), peer.name.c_str(),
             checksum.c_str());
  peer.checksum = checksum;
  peer.channels = std::set<std::string>(channels.begin(), channels.end());
  if (peer.channels_sent) notify_node_channels(core, peer);
  peer.channel_request_count = 0;
}

void HandleHeartbeatResponse(lattix_core_t& core, lattix_msg_t& message, const recv_info_t& info) {
  zmsg_t* m = message.rest.get();
  if (Pop(m) != protocol_version(core)) return;
  std::string name, ip, pub, checksum, pull, secure, fullList;
  if (!PopInto(m, name) || !PopInto(m, ip) || !PopInto(m, pub) || !PopInto(m, checksum) ||
      !PopInto(m, pull) || !PopInto(m, secure) || !PopInto(m, fullList))
    return;
  if (find_peer(core, name) || !AddressMatches(ip, info)) return;
  beacon_t description;
  description.name = name.substr(0, 16);
  description.ip = ip.substr(0, 21);
  description.pub_port = std::atoi(pub.c_str());
  description.pull_port = std::atoi(pull.c_str());
  description.checksum = checksum.substr(0, 22);
  description.secure = secure != "0";
  description.monitor = core.use_node_expiry;
  peer_t* peer = peer_new(core, description);
  if (!peer) return;
  peer->checksum = description.checksum;
  peer->full_list = fullList == "1";
  const std::vector<std::string> channels = Rest(m);
  peer->channels = std::set<std::string>(channels.begin(), channels.end());
  notify_node_channels(core, *peer);
  peer->channels_sent = true;
}

void HandleDiscoveryMessage(lattix_core_t& core, lattix_msg_t& message, const recv_info_t& info) {
  zmsg_t* m = message.rest.get();
  if (zmsg_size(m) < 4) {
    LATTIX_LOG("Received invalid discovery message from %s\n", message.origin.c_str());
    return;
  }
  std::string name, ip, pub, pull, checksum;
  PopInto(m, name);
  if (name == core.node_name) {
    LATTIX_LOG("Received a request to discover myself\n");
    return;
  }
  PopInto(m, ip);
  PopInto(m, pub);
  PopInto(m, pull);
  PopInto(m, checksum);
  if (!AddressMatches(ip, info)) return;
  beacon_t placeholder;
  discover_peer(core, ip + "-" + pub, false, placeholder);
  beacon_t description;
  description.pub_port = std::atoi(pub.c_str());
  description.pull_port = std::atoi(pull.c_str());
  description.ip = ip.substr(0, 21);
  description.name = name.substr(0, 24);
  description.checksum = checksum.substr(0, 22);
  for (const std::string& field : Rest(m))
    if (field.size() >= 2 && field[0] == 'S') description.secure = field[1] != '0';
  description.monitor = core.use_node_expiry;
  peer_t* peer = discover_peer(core, description.name, true, description);
  if (!peer) {
    LATTIX_LOG("@@@@@ Ooooops peer is NULL\n");
    return;
  }
  if (core.use_security && peer->secure && !peer->keys.keys_received) {
    send_public_key(core, *peer);
  } else {
    if (peer->secure && !core.use_security) send_channels_response(core, peer);
    send_channels_request(core, peer);
  }
}

void HandleNodenameMessage(lattix_core_t& core, lattix_msg_t& message, const recv_info_t& info) {
  LATTIX_LOG("handle_nodename_message\n");
  zmsg_t* m = message.rest.get();
  std::string name, ip, pub, word;
  if (!PopInto(m, name) || !PopInto(m, ip) || !PopInto(m, pub) || !PopInto(m, word)) return;
  LATTIX_LOG("received NODENAME from :%s[%s]::%s\n", name.c_str(), ip.c_str(), word.c_str());
  if (!AddressMatches(ip, info) || name == core.node_name) return;
  const std::string placeholder = ip + "-" + pub;
  beacon_t description;
  description.pub_port = std::atoi(pub.c_str());
  description.pull_port = description.pub_port + 1;
  description.ip = ip.substr(0, 21);
  if (word == "REQ") {
    description.name = placeholder;
  } else if (word == "RES") {
    description.name = name;
    discover_peer(core, placeholder, false, description);
  } else {
    return;
  }
  peer_t* peer = discover_peer(core, name, true, description);
  if (!peer) return;
  if (word == "REQ") {
    send_nodename(core, *peer, false);
  } else {
    core.discovery_checksum = core_next_nodename_incarnation() * 100000;
    send_discovery_message(core, peer);
    if (!core.use_security) send_channels_request(core, peer);
  }
}

void HandleInternal(lattix_core_t& core, lattix_msg_t& message, const recv_info_t& info) {
  std::string command;
  if (!PopInto(message.rest.get(), command)) return;
  peer_t* peer = find_peer(core, message.origin);
  LATTIX_LOG("Handling internal command %s from %s\n", command.c_str(), message.origin.c_str());
  if (command == cmd::kDiscover) return HandleDiscoveryMessage(core, message, info);
  if (command == cmd::kNodeName) return HandleNodenameMessage(core, message, info);
  if (command == cmd::kHeartbeatResp) return HandleHeartbeatResponse(core, message, info);
  if (!peer) {
    LATTIX_LOG("handle_lattix_internal - peer is null\n");
    return;
  }
  const uint64_t now = now_ms();
  zmsg_t* m = message.rest.get();
  if (command == cmd::kChannelList) {
    send_channels_response(core, peer);
  } else if (command == cmd::kChannelListResp || command == cmd::kChannelListUpdate) {
    HandleChannelList(core, *peer, message);
  } else if (command == cmd::kBeacon || command == cmd::kBeaconResp) {
    std::string checksum;
    if (!PopInto(m, checksum)) return;
    peer_touch(core, *peer, now, checksum_number(peer->checksum) < checksum_number(checksum));
    if (command == cmd::kBeacon) {
      send_beacon_response(core, peer);
    } else {
      peer->beacon_pending = false;
    }
  } else if (command == cmd::kHalt) {
    std::string stamp;
    if (!PopInto(m, stamp)) return;
    // A peer that gave us its keys ends only by a HALT sealed with them.
    if (peer->keys.keys_received && !info.sealed) {
      LATTIX_LOG("HALT of %s not sealed with its key: dropped\n", peer->name.c_str());
      return;
    }
    const uint64_t timestamp = parse_u64(stamp).value_or(0);
    LATTIX_LOG("HALT, timestamp:%llu\n", (unsigned long long)timestamp);
    timestamp_new(core, peer->name, timestamp, now);
    peer->disappear_reason = DISAPPEAR_RECV_HALT;
    peer_disappear(core, *peer);
  } else if (command == cmd::kSecureKey) {
    const int result = receive_secure_key(core, *peer, message);
    if (result == SECURE_KEY_READY) send_channels_request(core, peer);
    if (result == SECURE_KEY_TAKEN) notify_node_channels(core, *peer);
  } else if (command == cmd::kSecurePublicKey) {
    if (core.use_security) receive_public_key(core, *peer, message);
  }
}

bool SentPureOnPurpose(const lattix_msg_t& message) {
  if (message.kind != LATTIX_MSG_INTERNAL || !message.rest) return false;
  const std::string command = zframe_text(zmsg_first(message.rest.get()));
  return command == cmd::kDiscover || command == cmd::kNodeName || command == cmd::kSecurePublicKey ||
         command == cmd::kSecureKey;
}

}  // namespace

int handle_agent_command(lattix_core_t& core, ZmsgPtr command) {
  std::string word;
  if (!zmsg_pop_text(command.get(), word)) return 0;
  if (word == "HALT") {
    LATTIX_LOG("Halting core\n");
    {
      std::lock_guard<std::mutex> lock(core.cache_lock);
      core.cached_name.clear();
      core.cached_address.clear();
      core.cached_port = -1;
    }
    send_halt(core);
    if (core.transfer_pipe) zmq_send(core.transfer_pipe.get(), "HALT", 4, ZMQ_DONTWAIT);
    return -1;
  }
  if (word == "IO_CMD") {
    OnIoCommand(core, std::move(command));
    return 0;
  }
  for (const CommandHandler& c : kCommands) {
    if (word == c.word) {
      c.handle(core, command.get());
      return 0;
    }
  }
  LATTIX_LOG("Unknown command[%s]\n", word.c_str());
  return 0;
}

void handle_peer_message(lattix_core_t& core, ZmsgPtr received, const recv_info_t& info) {
  LattixMsgPtr message = lattix_msg_parse(std::move(received));
  if (!message) {
    LATTIX_LOG("Message unparsing fail!\n");
    return;
  }
  if (!core.joined_channels.count(message->channel)) {
    LATTIX_LOG("received msg from unknown channel or not joined channel [%s]\n", message->channel.c_str());
    return;
  }
  peer_t* peer = find_peer(core, message->origin);
  if (peer && !AddressMatches(peer->ip, info)) return;
  if (info.pure && getSecureValue(core, message->channel) && !SentPureOnPurpose(*message)) {
    LATTIX_LOG("clear message of %s on secure channel %s dropped\n", message->origin.c_str(),
               message->channel.c_str());
    return;
  }
  if (peer) peer_touch(core, *peer, now_ms(), false);
  switch (message->kind) {
    case LATTIX_MSG_DATA:
      call_rcv_data(core, *message);
      break;
    case LATTIX_MSG_INTERNAL:
      HandleInternal(core, *message, info);
      break;
    case LATTIX_MSG_FILE:
    case LATTIX_MSG_NOTIFY:
      handle_file_message(core, std::move(message), info);
      break;
    default:
      LATTIX_LOG("Received unknown message type\n");
  }
}

namespace {

ZmsgPtr Message(const std::vector<std::string>& frames) {
  ZmsgPtr m = zmsg_make();
  for (const std::string& f : frames) zmsg_add_text(m.get(), f);
  return m;
}

// A file event notice for the agent: path hash - size channel node type exchange-id code.
void NoticeToAgent(lattix_core_t& core, const std::vector<std::string>& notice) {
  ZmsgPtr m = Message(notice);
  call_file_failed(core, m.get(), 0);
}

void OnShareFile(lattix_core_t& core, zmsg_t* m) {
  // path id timeout type node channel total
  std::vector<std::string> f = Rest(m);
  if (f.size() < 7) return;
  const std::string& node = f[4];
  const std::string& channel = f[5];
  const std::string key = append_share_key(core, node, channel);
  peer_t* target = find_peer(core, node);
  // A file on a secure channel goes protected or not at all.
  if (key == "NONE" && getSecureValue(core, channel)) {
    LATTIX_LOG("share %s on secure channel %s has no key for %s: refused\n", f[1].c_str(), channel.c_str(),
               node.c_str());
    NoticeToAgent(core, {f[0], "", "", "", channel, node, f[3], f[1], "4"});
    return;
  }
  f.push_back(key);
  f.push_back(target ? target->ip : std::string());
  f.insert(f.begin(), "SHARE_FILE");
  ForwardToTransfer(core, Message(f));
}

void OnCancelShare(lattix_core_t& core, zmsg_t* m) {
  std::string id;
  if (!PopInto(m, id)) return;
  const auto offer = core.file_messages.find(id);
  if (offer == core.file_messages.end()) {
    ForwardToTransfer(core, Message({"CANCEL_SHARE", id, "RUN_NOTIFY"}));
    return;
  }
  const lattix_file_msg_t& o = *offer->second;
  NoticeToAgent(core, {o.path, o.hash, "", std::to_string(o.filesize), o.msg->channel, o.msg->origin, o.type,
                       id, "12"});
  if (peer_t* peer = find_peer(core, o.msg->origin)) {
    ZmsgPtr n = Message(
        {o.msg->channel, core.node_name, "NOTIFY", o.type, id, o.path, "", "1", "", "49153", "EVT_CANCEL"});
    zmsg_send_sec(std::move(n), SocketFor(core, *peer), core, peer);
  }
  core.file_messages.erase(offer);
}

void OnIoCommand(lattix_core_t& core, ZmsgPtr m) {
  std::string sub;
  if (!zmsg_pop_text(m.get(), sub)) return;
  if (sub == "SHARE_FILE") return OnShareFile(core, m.get());
  if (sub == "CANCEL_SHARE") return OnCancelShare(core, m.get());
  zmsg_push_text(m.get(), sub);
  ForwardToTransfer(core, std::move(m));
}

void OnFileOk(lattix_core_t& core, zmsg_t* m) {
  std::string id, timeout, retries, chunk;
  if (!PopInto(m, id)) return;
  PopInto(m, timeout);
  PopInto(m, retries);
  PopInto(m, chunk);
  const auto offer = core.file_messages.find(id);
  if (offer == core.file_messages.end()) {
    LATTIX_LOG("Trying to FILE_OK a non-existent transaction\n");
    return;
  }
  const lattix_file_msg_t& o = *offer->second;
  const std::string key = append_accept_key(core, o.msg->origin, o.msg->channel);
  if (key == "NONE" && getSecureValue(core, o.msg->channel)) {
    LATTIX_LOG("offer %s on secure channel %s has no key of %s: refused\n", id.c_str(),
               o.msg->channel.c_str(), o.msg->origin.c_str());
    NoticeToAgent(core, {o.path, o.hash, "", std::to_string(o.filesize), o.msg->channel, o.msg->origin,
                         o.type, id, "4"});
  } else {
    ForwardToTransfer(core, Message({"FILE", o.msg->channel, o.msg->origin, o.type, id, o.path, o.hash,
                                     std::to_string(o.filesize), o.ip, std::to_string(o.port), o.event,
                                     timeout, retries, chunk, key, o.content_hash}));
  }
  core.file_messages.erase(offer);
}

void OnFileKo(lattix_core_t& core, zmsg_t* m) {
  std::string id;
  if (!PopInto(m, id)) return;
  const auto offer = core.file_messages.find(id);
  if (offer == core.file_messages.end()) return;
  const lattix_file_msg_t& o = *offer->second;
  if (peer_t* peer = find_peer(core, o.msg->origin)) {
    LATTIX_LOG("FILE_KO : peer=%p\n", static_cast<void*>(peer));
    ZmsgPtr n = Message({o.msg->channel, core.node_name, "NOTIFY", o.type, id, o.path, o.hash,
                         std::to_string(o.filesize), o.ip, std::to_string(o.port), "EVT_REJECT"});
    zmsg_send_sec(std::move(n), SocketFor(core, *peer), core, peer);
  }
  core.file_messages.erase(offer);
}

}  // namespace

void handle_file_message(lattix_core_t& core, LattixMsgPtr message, const recv_info_t& info) {
  const int kind = message->kind;
  LattixFileMsgPtr file = lattix_file_msg_parse(std::move(message));
  if (!file) {
    if (kind == LATTIX_MSG_NOTIFY) LATTIX_LOG("LATTIX_MSG_NOTIFY msg is invalidate\n");
    return;
  }
  const std::string origin = file->msg->origin, channel = file->msg->channel;
  if (kind == LATTIX_MSG_FILE) {
    // The receiver connects where the offer points: only to the sender's own address.
    if (file->ip != info.peer_address) {
      LATTIX_LOG("file offer %s points at %s, not at its sender %s: dropped\n", file->exchange_id.c_str(),
                 file->ip.c_str(), info.peer_address.c_str());
      return;
    }
    peer_t* peer = find_peer(core, origin);
    ZmsgPtr answer;
    if (peer && peer->outgoing) {
      lattix_file_msg_t reply;
      reply.type = file->type;
      reply.exchange_id = file->exchange_id;
      reply.path = file->path;
      reply.hash = file->hash;
      reply.filesize = file->filesize;
      reply.ip = file->ip;
      reply.port = file->port;
      reply.event = "EVT_RESPONSE_FILE";
      answer =
          Message({channel, core.node_name, "NOTIFY", reply.type, reply.exchange_id, reply.path, reply.hash,
                   std::to_string(reply.filesize), reply.ip, std::to_string(reply.port), reply.event});
    }
    call_rcv_file(core, std::move(file));
    if (answer) zmsg_send_sec(std::move(answer), peer->outgoing.get(), core, peer);
    return;
  }
  std::vector<std::string> notice = {file->path, file->hash, "",         std::to_string(file->filesize),
                                     channel,    origin,     file->type, file->exchange_id};
  if (file->event == "EVT_REJECT") {
    notice.push_back("11");
    NoticeToAgent(core, notice);
    core.file_messages.erase(file->exchange_id);
    LATTIX_LOG("EVT_REJECT other exchangeid=%s, path=%s\n", file->exchange_id.c_str(), file->path.c_str());
    ForwardToTransfer(core, Message({"FILE_KO", file->exchange_id, file->path}));
  } else if (file->event == "EVT_CANCEL") {
    notice.push_back("12");
    NoticeToAgent(core, notice);
    core.file_messages.erase(file->exchange_id);
    ForwardToTransfer(core, Message({"CANCEL_SHARE", file->exchange_id, "NOT_NOTIFY"}));
  } else if (file->event == "EVT_RESPONSE_FILE") {
    LATTIX_LOG("EVT_RESPONSE_FILE exchangeid=%s from %s\n", file->exchange_id.c_str(), origin.c_str());
  } else {
    notice.push_back(file->event);
    NoticeToAgent(core, notice);
  }
}

void handle_transfer_event(lattix_core_t& core, ZmsgPtr event) {
  std::string word;
  if (!zmsg_pop_text(event.get(), word)) return;
  zmsg_t* m = event.get();
  if (word == "PROGRESS") return call_rcv_chunk(core, m);
  if (word == "DONE") return call_rcv_file_done(core, m);
  if (word == "SENT_CHUNK") return call_sent_chunk(core, m);
  if (word == "SENT_FILE") return call_sent_file(core, m);
  if (word == "TIME_OUT") return call_file_failed(core, m, 6);
  if (word == "QUEUED" || word == "CANCELED") return;
  std::vector<std::string> f = Rest(m);
  if (word == "SHARED") {
    // node channel type id path hash size total content-hash
    if (f.size() < 9) return;
    peer_t* target = f[0].empty() ? nullptr : find_peer(core, f[0]);
    std::vector<std::string> offer;
    if (!f[0].empty()) offer.push_back("@" + f[0]);
    offer.insert(offer.end(), {f[1], core.node_name, "FILE", f[2], f[3], f[4], f[5], f[6], core.local_address,
                               std::to_string(core.transfer_port), f[7], f[8]});
    zmsg_send_sec(Message(offer), target ? SocketFor(core, *target) : core.pub.get(), core, target);
    return;
  }
  if (word == "FAILED") {
    // path hash - size channel node type id code
    if (f.size() < 9) return;
    NoticeToAgent(core, f);
    if (peer_t* peer = find_peer(core, f[5])) {
      LATTIX_LOG("FAILED PROV peer=%p\n", static_cast<void*>(peer));
      zmsg_send_sec(Message({f[4], core.node_name, "NOTIFY", f[6], f[7], f[0], f[1], "1", peer->ip,
                             std::to_string(peer->pull_port), f[8]}),
                    SocketFor(core, *peer), core, peer);
    }
    core.file_messages.erase(f[7]);
    return;
  }
  if (word == "CANCEL_NOTIFY") {
    // channel node NOTIFY type id path
    if (f.size() < 6) return;
    peer_t* peer = find_peer(core, f[1]);
    if (!peer) return;
    zmsg_send_sec(
        Message({f[0], core.node_name, "NOTIFY", f[3], f[4], f[5], "", "1", "", "49153", "EVT_CANCEL"}),
        SocketFor(core, *peer), core, peer);
    return;
  }
  if (word == "CANCEL_NOTIFY_LOCAL") {
    if (f.size() < 9) return;
    NoticeToAgent(core, f);
    return;
  }
  LATTIX_LOG("Unmanaged IO cmd: %s\n", word.c_str());
}

}  // namespace lattix
