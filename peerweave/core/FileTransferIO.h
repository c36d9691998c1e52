// The file-transfer link between two transfer threads: the receiver pulls a shared file chunk
// by chunk over its DEALER socket from the sender's ROUTER socket, one request per file
// outstanding, and both sides report to their core over the thread's pipe.
//
//   GET      path hash offset chunk-size exchange-id [duplicate-ids...]
//   HEAD     path hash size
//   GET-OK   [SECURE] path hash size offset length [data]
//   GET-FAIL path hash size reason | reason
//   HEAD-OK  path hash size             HEAD-FAIL reason
// Replies go to the request's identity with an empty frame ahead. A request counts only for
// an exchange shared with the node at the address the request came from, for the hash that
// was shared. A protected exchange is always answered sealed: the data frame becomes
// nonce (12 random bytes) || AES-128-GCM ciphertext || tag under the exchange's file key, with
// the additional data len|path len|hash len|offset len|length len|exchange-id (texts as they
// travel, len a 32-bit big-endian length); the length frame keeps the plain length.
//
// Only the transfer thread runs these.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "peerweave/core/CoreUtil.h"
#include "peerweave/core/FileTransferFetch.h"

namespace lattix {

constexpr long kShareTimeoutDefault = 180000;
constexpr uint64_t kTickMs = 10000;

// One receiver of a shared file.
struct file_transfer_properties_t {
  std::string exchange_id, type, node, channel;
  std::string address;  // the receiving node's IP: requests count only from there
  bool keyed = false;
  SecretBytes key;  // the file subkey of a protected exchange
  uint64_t last_time = 0;
  uint64_t offset = 0;
};

// One shared local file.
struct file_transfer_t {
  std::unique_ptr<lattix_share_t> share;
  std::string content_hash;  // "SHA256:..." of the file when it was shared
  std::string local_path;
  long timeout = kShareTimeoutDefault;  // -1: the whole share was canceled
  uint64_t size = 0;
  std::vector<file_transfer_properties_t> properties;
  int status_counter = 0;
};
using Transfers = std::map<std::string, std::unique_ptr<file_transfer_t>>;

std::string chunk_aad(const std::string& path, const std::string& hash, const std::string& offset,
                      const std::string& length, const std::string& exchangeId);

// --- Receiver ---------------------------------------------------------------------------------
void send_requests_for_chunk(lattix_transfer_peer_t& peer, uint64_t now);
// One reply read from the peer's DEALER socket; ended fetches are reported and detached.
void handle_incoming_chunk(void* pipe, lattix_transfer_peer_t& peer, ZmsgPtr reply, uint64_t now);
// "DONE", "FAILED" or "TIME_OUT" for each duplicate and then the fetch.
void send_finish_message(void* pipe, file_fetch_t& fetch, const char* name);
// Serves the peer's socket (revents as the poll gave them) and, on a tick, its timers.
// True when the peer expired and was removed.
bool handle_dealer_activity(void* pipe, TransferPeers& peers, const std::string& name, short revents,
                            bool tick, uint64_t now);
// What the peer's socket is polled for: input while a request is out, output while one may go.
short peer_interest(const lattix_transfer_peer_t& peer);

// --- Sender -----------------------------------------------------------------------------------
ZmsgPtr handle_head_request(Transfers& transfers, zmsg_t* request, const std::string& peerAddress);
ZmsgPtr handle_get_request(void* pipe, Transfers& transfers, zmsg_t* request, const std::string& peerAddress,
                           uint64_t now);
void expire_active_transfers(void* pipe, Transfers& transfers, uint64_t now);
void s_send_transfer_failed(void* pipe, const std::string& path, const std::string& hash, uint64_t bytes,
                            const file_transfer_properties_t& property, int code);

}  // namespace lattix
