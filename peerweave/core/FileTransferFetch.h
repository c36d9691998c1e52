// The receiving side of file transfers: one fetch per file being pulled, kept by a record of
// the sending node's transfer address (one DEALER socket each). Only the transfer thread
// touches these records.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "peerweave/core/Crypto.h"
#include "peerweave/core/Zmq.h"

namespace lattix {

enum fetch_state : int {
  STATE_DONE = 0,
  STATE_READY = 1,      // a request may be sent
  STATE_REQUESTED = 2,  // a request is outstanding
  STATE_FAILED = 20,
  STATE_CANCELED = 21,
};

// Defaults and bounds of a fetch.
constexpr long kChunkTimeoutDefault = 20000;
constexpr int kChunkRetriesDefault = 2;
constexpr long kChunkSizeDefault = 305600;
constexpr long kChunkSizeMax = 1024000;
constexpr uint64_t kTransferPeerExpiry = 180000;

// Codes of a FILE that made no fetch.
constexpr int kFetchNoPeer = 1;
constexpr int kFetchNoMemory = 2;
constexpr int kFetchNoTempFile = 3;
constexpr int kFetchBadSize = 4;

// A further exchange that asks for the same file from the same node while a fetch runs.
struct file_fetch_properties_t {
  std::string tmp_path;
  std::string channel, node, type, exchange_id;
};

struct file_fetch_t {
  file_fetch_t() = default;
  file_fetch_t(const file_fetch_t&) = delete;
  file_fetch_t& operator=(const file_fetch_t&) = delete;
  // Closes the temporary file, and deletes it unless the fetch ended whole.
  ~file_fetch_t();

  std::string path, hash;
  std::string content_hash;  // "SHA256:..." as the sender announced it
  std::string tmp_folder;
  FILE* tmp_stream = nullptr;
  std::string tmp_name;
  uint64_t size = 0;
  uint64_t offset = 0;
  long chunk_size = kChunkSizeDefault;
  bool head_done = true;
  int retries_used = 0;
  int state = STATE_READY;
  uint64_t last_time = 0;
  long timeout = kChunkTimeoutDefault;
  int max_retries = kChunkRetriesDefault;
  std::string channel, node, type, exchange_id;
  std::vector<file_fetch_properties_t> duplicates;
  int chunk_counter = 0;
  bool keyed = false;
  SecretBytes key;         // the file subkey of a protected exchange
  Sha256 digest;           // of what was written so far
  bool keep_file = false;  // set when the file is handed on whole
};

std::string fetch_key(const std::string& path, const std::string& hash, uint64_t size);

// One sending node's transfer address.
struct lattix_transfer_peer_t {
  ZmqSocket dealer;
  uint64_t last_time = 0;
  uint64_t expiry = kTransferPeerExpiry;
  std::map<std::string, std::unique_ptr<file_fetch_t>> fetches;  // by fetch key
  std::vector<std::string> order;                                // fetch keys in attach order
  std::string name;                                              // "peer-<address>:<port>"
  std::string address, port;
  ~lattix_transfer_peer_t();
};

using TransferPeers = std::map<std::string, std::unique_ptr<lattix_transfer_peer_t>>;

// The record of address and port, made (with its DEALER socket connected) when missing.
lattix_transfer_peer_t* peer_get(TransferPeers& peers, void* context, const std::string& address,
                                 const std::string& port, uint64_t now);
void peer_attach_fetch(lattix_transfer_peer_t& peer, std::unique_ptr<file_fetch_t> fetch);
void peer_detach_fetch(lattix_transfer_peer_t& peer, const std::string& key);
// A fetch found ended (failed or canceled) is detached and reported absent.
file_fetch_t* peer_find_fetch(lattix_transfer_peer_t& peer, const std::string& path, const std::string& hash,
                              uint64_t size);
void peer_set_all_fail(TransferPeers& peers);

// The frames of a FILE command after its word:
//   channel node type exchange-id path hash size address port data chunk-timeout retries
//   chunk-size key content-hash
struct fetch_request_t {
  std::string channel, node, type, exchange_id, path, hash, size, address, port, data;
  long chunk_timeout = 0;
  int retries = -1;
  long chunk_size = 0;
  std::string key;  // 32 hex characters or "NONE"
  std::string content_hash;
};
bool read_fetch_request(zmsg_t* command, fetch_request_t& request);

// A new fetch of the request, its temporary file made in the folder; empty with the code.
std::unique_ptr<file_fetch_t> file_fetch_new(const fetch_request_t& request, const std::string& tmpFolder,
                                             uint64_t now, int& code);
void file_fetch_add_duplicate(file_fetch_t& fetch, const fetch_request_t& request);

}  // namespace lattix
