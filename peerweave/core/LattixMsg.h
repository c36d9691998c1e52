// The frames of every message that two cores exchange over TCP: the envelope (route, channel,
// security markers, origin, kind, internal content type), the parsed form of a received
// message and of a file message, and the internal commands' words.
//
//   ["@" target]  channel  [marker]  [SECURE_PURE_DATA]  origin  kind  [content type]  body...
//
// Text frames carry no terminating zero. Any thread may build and parse; a message belongs to
// one thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "peerweave/core/Zmq.h"

namespace lattix {

constexpr char kPublicChannel[] = "Lattix";
constexpr char kInternalContentType[] = "application/lattix-internal";
constexpr char kMarkerChannel[] = "SECURE_ALL";
constexpr char kMarkerDirect[] = "SECURE";
constexpr char kMarkerPureData[] = "SECURE_PURE_DATA";

// Kind codes of a parsed message and the kind frame's words.
enum lattix_msg_kind : int {
  LATTIX_MSG_UNKNOWN = 0,
  LATTIX_MSG_DATA = 1,      // "DATA": application data
  LATTIX_MSG_FILE = 2,      // "FILE": a file offer
  LATTIX_MSG_INTERNAL = 3,  // sent as "DATA" with the internal content type
  LATTIX_MSG_NOTIFY = 4,    // "NOTIFY": a file event for the other side
};

// Route types.
constexpr int kRouteDirect = 1;   // first frame "@" + target
constexpr int kRouteChannel = 2;  // first frame the channel

// Internal commands (the first body frame of an INTERNAL message).
namespace cmd {
constexpr char kBeacon[] = "BEACON";
constexpr char kBeaconResp[] = "BEACON_RESP";
constexpr char kChannelList[] = "CHANNEL_LIST";
constexpr char kChannelListResp[] = "CHANNEL_LIST_RESP";
constexpr char kChannelListUpdate[] = "CHANNEL_LIST_UPDATE";
constexpr char kHeartbeatResp[] = "HB_RESP";
constexpr char kDiscover[] = "DISCOVER";
constexpr char kNodeName[] = "NODENAME";
constexpr char kHalt[] = "HALT";
constexpr char kSecurePublicKey[] = "SECURE_PUBLIC_KEY";
constexpr char kSecureKey[] = "SECURE_KEY";
}  // namespace cmd

// A received message with its envelope taken apart.
struct lattix_msg_t {
  int route = 0;
  std::string target;  // "@" + target node, direct messages only
  std::string channel;
  std::string origin;
  int kind = LATTIX_MSG_UNKNOWN;
  // DATA: type and payload; INTERNAL: command word and fields; FILE, NOTIFY: file fields.
  ZmsgPtr rest;
};
using LattixMsgPtr = std::unique_ptr<lattix_msg_t>;

// The body of a FILE or NOTIFY message.
struct lattix_file_msg_t {
  LattixMsgPtr msg;  // channel and origin come from here
  std::string type;
  std::string exchange_id;
  std::string path;  // UTF-8, as sent
  std::string hash;
  uint64_t filesize = 0;
  std::string ip;
  int port = 0;
  std::string event = "UNKNOWN";
  // Field 9 of a FILE offer: "SHA256:" and the hex digest of the file's content when shared.
  std::string content_hash;
};
constexpr char kContentHashPrefix[] = "SHA256:";
using LattixFileMsgPtr = std::unique_ptr<lattix_file_msg_t>;

// The ports a transfer socket may have.
constexpr uint64_t kTransferPortLow = 49152;
constexpr uint64_t kTransferPortHigh = 65535;

// A new message: "@" target when given, channel, "SECURE_PURE_DATA" when pure, origin, and
// "DATA" with the internal content type and the next message number for INTERNAL, else the
// kind's word. Empty without a channel.
ZmsgPtr lattix_msg_build(std::string_view origin, std::string_view target, std::string_view channel, int kind,
                         bool pure);
inline ZmsgPtr lattix_msg_build_internal(std::string_view origin, std::string_view target,
                                         std::string_view channel) {
  return lattix_msg_build(origin, target, channel, LATTIX_MSG_INTERNAL, false);
}

// The message numbers of internal commands: one counter per process, the first command
// carries 1. The current value is the number of the last command built.
int lattix_msg_sequence();

// Takes the message apart; empty (the message gone) when it has no channel or origin.
LattixMsgPtr lattix_msg_parse(ZmsgPtr message);
// Reads the file fields of a parsed FILE or NOTIFY message; empty when a field breaks its
// rule (the parsed message is released with it).
LattixFileMsgPtr lattix_file_msg_parse(LattixMsgPtr message);
// channel, origin, type, exchange id, path, hash, size, IP, port, event.
ZmsgPtr lattix_file_msg_build(const lattix_file_msg_t& file);

const char* lattix_msg_kind_name(int kind);

// Sends the frames as they are, without waiting; 0 or the failing send's result.
int send_plain(ZmsgPtr message, void* socket);

}  // namespace lattix
