#include "peerweave/core/LattixCallBack.h"

#include <new>
#include <vector>

#include "peerweave/core/CoreLog.h"
#include "peerweave/core/CoreUtil.h"

namespace lattix {
namespace {

constexpr char kLogTag[] = "Lattix_Core_LattixCallBack";

constexpr const char* kReasonTexts[] = {
    "DISAPPEAR_NONE",       "DISAPPEAR_EXPECTED_LEAVE", "DISAPPEAR_TIMEOUT",           "DISAPPEAR_RECONNECT",
    "DISAPPEAR_UNDISCOVER", "DISAPPEAR_RECV_HALT",      "DISAPPEAR_DISCOVERY_TIMEOUT",
};

// The frames of a notification by position from 1; empty past the end.
std::vector<std::string> FramesOf(zmsg_t* m) {
  std::vector<std::string> out(1);
  if (m)
    for (zframe_t* f = zmsg_first(m); f; f = zmsg_next(m)) out.push_back(zframe_text(f));
  out.resize(std::max<size_t>(out.size(), 11));
  return out;
}

uint64_t U64(const std::string& text) { return parse_u64(text).value_or(0); }

}  // namespace

const char* disappear_reason_text(int reason) {
  return reason >= 0 && reason < int(std::size(kReasonTexts)) ? kReasonTexts[reason] : kReasonTexts[0];
}

void call_rcv_data(lattix_core_t& core, lattix_msg_t& message) {
  peer_t* peer = find_peer(core, message.origin);
  if (!peer) return;
  if (!peer->common_channels.count(message.channel) && !peer->common_channels.count("@" + message.channel)) {
    LATTIX_LOG("peer is not joined[%s], drop message!!!\n", message.channel.c_str());
    return;
  }
  std::string type;
  zmsg_pop_text(message.rest.get(), type);
  std::vector<std::string> payload;
  size_t bytes = 0;
  for (zframe_t* f = zmsg_first(message.rest.get()); f; f = zmsg_next(message.rest.get())) {
    try {
      payload.emplace_back(reinterpret_cast<const char*>(zframe_data(f)), zframe_size(f));
      bytes += zframe_size(f);
    } catch (const std::bad_alloc&) {
      LATTIX_LOG("call_rcv_data - fail to malloc\n");
    }
  }
  LATTIX_LOG("Received data from node=[%s] on channel=[%s] with type=[%s]  byte[%d]\n",
             message.origin.c_str(), message.channel.c_str(), type.c_str(), int(bytes));
  if (core.listener) core.listener->recvData(message.origin, message.channel, type, std::move(payload));
}

void call_rcv_file(lattix_core_t& core, LattixFileMsgPtr offer) {
  const std::optional<std::string> name = path_basename(offer->path);
  if (!name) {
    LATTIX_LOG("file offer %s names no file, dropped\n", offer->exchange_id.c_str());
    return;
  }
  const std::string node = offer->msg->origin, channel = offer->msg->channel, hash = offer->hash,
                    id = offer->exchange_id, type = offer->type, event = offer->event;
  const uint64_t size = offer->filesize;
  core.file_messages[id] = std::move(offer);
  if (core.listener) core.listener->recvFileNotify(node, channel, *name, hash, id, type, size, event);
}

void call_rcv_chunk(lattix_core_t& core, zmsg_t* notification) {
  const std::vector<std::string> f = FramesOf(notification);
  const std::optional<std::string> name = path_basename(f[1]);
  if (!name || !core.listener) return;
  core.listener->recvFileChunk(f[7], f[6], *name, f[2], f[9], f[8], U64(f[5]), U64(f[4]));
}

void call_rcv_file_done(lattix_core_t& core, zmsg_t* notification) {
  const std::vector<std::string> f = FramesOf(notification);
  const std::optional<std::string> name = path_basename(f[1]);
  if (!name || !core.listener) return;
  core.listener->recvFileComplete(f[6], f[5], *name, f[2], f[8], f[7], U64(f[4]), f[3]);
}

void call_file_failed(lattix_core_t& core, zmsg_t* notification, int reason) {
  const std::vector<std::string> f = FramesOf(notification);
  const std::optional<std::string> name = path_basename(f[1]);
  if (!name || !core.listener) return;
  if (reason == 0) reason = int(std::strtol(f[9].c_str(), nullptr, 10));
  core.listener->recvFileFailed(f[6], f[5], *name, f[2], f[8], reason);
}

void call_sent_chunk(lattix_core_t& core, zmsg_t* notification) {
  const std::vector<std::string> f = FramesOf(notification);
  if (!core.listener) return;
  core.listener->sendFileChunk(f[8], f[7], utf8_to_ansi(f[1]), f[5], f[9], f[6], U64(f[2]), U64(f[4]),
                               int(std::strtol(f[3].c_str(), nullptr, 10)));
}

void call_sent_file(lattix_core_t& core, zmsg_t* notification) {
  const std::vector<std::string> f = FramesOf(notification);
  if (!core.listener) return;
  core.listener->sendFileComplete(f[8], f[7], utf8_to_ansi(f[1]), f[5], f[9], f[6], U64(f[2]));
}

void call_node_appeared(lattix_core_t& core, const std::string& node) {
  if (core.listener) core.listener->onNodeAppeared(node);
}

void call_peer_disappeared(lattix_core_t& core, peer_t& peer) {
  LATTIX_LOG("peer %s disappeared reason %s\n", peer.name.c_str(),
             disappear_reason_text(peer.disappear_reason));
  if (core.listener)
    core.listener->onNodeDisappeared(peer.name, peer.ip, peer.pub_port, peer.disappear_reason);
}

void call_joined_channel(lattix_core_t& core, const std::string& node, const std::string& channel,
                         const std::string& address) {
  if (node.empty()) {
    LATTIX_LOG("call_joined_channel nodename null\n");
    return;
  }
  if (channel.empty()) {
    LATTIX_LOG("call_joined_channel channel_c null\n");
    return;
  }
  LATTIX_LOG("Peer %s joined channel %s , ipaddress : %s\n", node.c_str(), channel.c_str(), address.c_str());
  if (core.listener) core.listener->onNodeJoined(node, channel, address);
}

void call_parted_channel(lattix_core_t& core, const std::string& node, const std::string& channel,
                         int reason) {
  LATTIX_LOG("Peer %s parted channel %s reason %s\n", node.c_str(), channel.c_str(),
             disappear_reason_text(reason));
  if (core.listener) core.listener->onNodeParted(node, channel, reason);
}

}  // namespace lattix
