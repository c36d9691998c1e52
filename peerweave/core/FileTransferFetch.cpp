#include "peerweave/core/FileTransferFetch.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "peerweave/core/CoreLog.h"
#include "peerweave/core/CoreUtil.h"
#include "peerweave/core/SecurityKeys.h"

namespace lattix {
namespace {

constexpr char kLogTag[] = "Lattix_Core_FileTransferFetch";
constexpr int kReconnectMs = 500;
constexpr int kReconnectMaxMs = 86400000;

bool Pop(zmsg_t* m, std::string& text) { return zmsg_pop_text(m, text); }

}  // namespace

file_fetch_t::~file_fetch_t() {
  if (tmp_stream) std::fclose(tmp_stream);
  if (tmp_name.empty() || keep_file) return;
  // Whatever did not arrive whole goes: a failed, canceled or timed-out fetch leaves nothing.
  if (::unlink(tmp_name.c_str()) != 0) {
    LATTIX_LOG("*** Failed to unlink temp file(%s): %s\n", tmp_name.c_str(), std::strerror(errno));
  } else {
    LATTIX_LOG("unlinked tmp file(%s)\n", tmp_name.c_str());
  }
}

std::string fetch_key(const std::string& path, const std::string& hash, uint64_t size) {
  return "fetch-" + path + "-" + hash + "-" + std::to_string(size);
}

lattix_transfer_peer_t::~lattix_transfer_peer_t() {
  if (dealer) zmq_disconnect(dealer.get(), ("tcp://" + address + ":" + port).c_str());
}

lattix_transfer_peer_t* peer_get(TransferPeers& peers, void* context, const std::string& address,
                                 const std::string& port, uint64_t now) {
  const std::string name = ("peer-" + address + ":" + port).substr(0, 47);
  const auto found = peers.find(name);
  if (found != peers.end()) {
    LATTIX_LOG("Reusing connection to: tcp://%s:%s\n", address.c_str(), port.c_str());
    found->second->last_time = now;
    return found->second.get();
  }
  auto peer = std::make_unique<lattix_transfer_peer_t>();
  peer->dealer = zsocket_new(context, ZMQ_DEALER);
  if (!peer->dealer) return nullptr;
  zsocket_set(peer->dealer.get(), ZMQ_RECONNECT_IVL, kReconnectMs);
  zsocket_set(peer->dealer.get(), ZMQ_RECONNECT_IVL_MAX, kReconnectMaxMs);
  if (zmq_connect(peer->dealer.get(), ("tcp://" + address + ":" + port).c_str()) != 0) return nullptr;
  peer->last_time = now;
  peer->name = name;
  peer->address = address;
  peer->port = port;
  lattix_transfer_peer_t* raw = peer.get();
  peers[name] = std::move(peer);
  return raw;
}

void peer_attach_fetch(lattix_transfer_peer_t& peer, std::unique_ptr<file_fetch_t> fetch) {
  const std::string key = fetch_key(fetch->path, fetch->hash, fetch->size);
  peer.expiry = std::max(peer.expiry, uint64_t(fetch->max_retries + 1) * uint64_t(fetch->timeout));
  peer.order.push_back(key);
  peer.fetches[key] = std::move(fetch);
}

void peer_detach_fetch(lattix_transfer_peer_t& peer, const std::string& key) {
  std::erase(peer.order, key);
  peer.fetches.erase(key);
}

file_fetch_t* peer_find_fetch(lattix_transfer_peer_t& peer, const std::string& path, const std::string& hash,
                              uint64_t size) {
  const std::string key = fetch_key(path, hash, size);
  const auto it = peer.fetches.find(key);
  if (it == peer.fetches.end()) return nullptr;
  if (it->second->state == STATE_FAILED || it->second->state == STATE_CANCELED) {
    peer_detach_fetch(peer, key);
    return nullptr;
  }
  return it->second.get();
}

void peer_set_all_fail(TransferPeers& peers) {
  for (auto& [name, peer] : peers)
    for (auto& [key, fetch] : peer->fetches) fetch->state = STATE_FAILED;
}

bool read_fetch_request(zmsg_t* command, fetch_request_t& r) {
  if (zmsg_size(command) < 15) return false;
  std::string timeout, retries, chunk;
  Pop(command, r.channel);
  Pop(command, r.node);
  Pop(command, r.type);
  Pop(command, r.exchange_id);
  Pop(command, r.path);
  Pop(command, r.hash);
  Pop(command, r.size);
  Pop(command, r.address);
  Pop(command, r.port);
  Pop(command, r.data);
  Pop(command, timeout);
  Pop(command, retries);
  Pop(command, chunk);
  Pop(command, r.key);
  Pop(command, r.content_hash);
  r.chunk_timeout = std::strtol(timeout.c_str(), nullptr, 10);
  r.retries = int(std::strtol(retries.c_str(), nullptr, 10));
  r.chunk_size = std::strtol(chunk.c_str(), nullptr, 10);
  return true;
}

std::unique_ptr<file_fetch_t> file_fetch_new(const fetch_request_t& request, const std::string& tmpFolder,
                                             uint64_t now, int& code) {
  bool overflowed = false;
  const std::optional<uint64_t> size = parse_u64(request.size, &overflowed);
  // Nothing can arrive of an empty file: it ends at once instead of waiting for a chunk.
  if (!size || *size == 0) {
    LATTIX_LOG("*** Invalid filesize=%s/fsize=%llu provided: %s\n", request.size.c_str(), 0ULL,
               overflowed ? std::strerror(ERANGE) : "> ULLONG_MAX");
    code = kFetchBadSize;
    return nullptr;
  }
  auto fetch = std::make_unique<file_fetch_t>();
  if (create_temp_file(tmpFolder, fetch->tmp_stream, fetch->tmp_name) != 0) {
    code = kFetchNoTempFile;
    return nullptr;
  }
  fetch->tmp_folder = tmpFolder;
  fetch->channel = request.channel;
  fetch->node = request.node;
  fetch->type = request.type;
  fetch->exchange_id = request.exchange_id;
  fetch->path = request.path;
  fetch->hash = request.hash;
  fetch->content_hash = request.content_hash;
  fetch->timeout = request.chunk_timeout > 0 ? request.chunk_timeout : kChunkTimeoutDefault;
  fetch->max_retries = request.retries < 0 ? kChunkRetriesDefault : request.retries;
  fetch->chunk_size =
      request.chunk_size > 0 ? std::min(request.chunk_size, kChunkSizeMax) : kChunkSizeDefault;
  fetch->size = *size;
  fetch->offset = 0;
  fetch->state = STATE_READY;
  fetch->last_time = now;
  if (request.key != "NONE") {
    fetch->key = SecretBytes(kAesKeySize);
    fetch->keyed = hex_decode_strict(request.key, fetch->key.data(), kAesKeySize);
    if (!fetch->keyed) {
      code = kFetchBadSize;
      return nullptr;
    }
  }
  return fetch;
}

void file_fetch_add_duplicate(file_fetch_t& fetch, const fetch_request_t& request) {
  fetch.duplicates.push_back({"", request.channel, request.node, request.type, request.exchange_id});
}

}  // namespace lattix
