#include "peerweave/core/FileTransferIO.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "peerweave/core/CoreLog.h"
#include "peerweave/core/LattixMsg.h"
#include "peerweave/core/LattixSecurity.h"

namespace lattix {
namespace {

constexpr char kLogTag[] = "Lattix_Core_FileTransferIO";
constexpr char kSecureMark[] = "SECURE";
constexpr uint64_t kFinishedLingerMs = 500;

void AddField(std::string& out, const std::string& field) {
  const uint32_t n = uint32_t(field.size());
  const char length[4] = {char(n >> 24), char(n >> 16), char(n >> 8), char(n)};
  out.append(length, 4);
  out += field;
}

void Send(void* socket, const std::vector<std::string>& frames) {
  ZmsgPtr m = zmsg_make();
  for (const std::string& f : frames) zmsg_add_text(m.get(), f);
  zmsg_send_nowait(std::move(m), socket);
}

std::vector<std::string> TextsOf(zmsg_t* m) {
  std::vector<std::string> out;
  std::string text;
  while (zmsg_pop_text(m, text)) out.push_back(text);
  return out;
}

// Whole reads at an offset, resumed after a signal; the count read.
size_t ReadAt(int fd, char* buffer, size_t length, uint64_t offset) {
  size_t done = 0;
  while (done < length) {
    const ssize_t n = ::pread(fd, buffer + done, length - done, off_t(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += size_t(n);
  }
  return done;
}

void SendProgress(void* pipe, const file_fetch_t& f, const std::string& channel, const std::string& node,
                  const std::string& type, const std::string& id) {
  Send(pipe, {"PROGRESS", f.path, f.hash, std::to_string(f.chunk_size), std::to_string(f.offset),
              std::to_string(f.size), channel, node, type, id});
}

void SendRequest(lattix_transfer_peer_t& peer, file_fetch_t& f, uint64_t now) {
  if (f.state != STATE_READY) return;
  std::vector<std::string> frames;
  if (f.head_done) {
    frames = {"GET", f.path, f.hash, std::to_string(f.offset), std::to_string(f.chunk_size), f.exchange_id};
    for (const file_fetch_properties_t& d : f.duplicates) frames.push_back(d.exchange_id);
  } else {
    frames = {"HEAD", f.path, f.hash, std::to_string(f.size)};
    f.head_done = true;
  }
  ZmsgPtr m = zmsg_make();
  for (const std::string& frame : frames) zmsg_add_text(m.get(), frame);
  if (zmsg_send_nowait(std::move(m), peer.dealer.get()) != 0) return;
  f.last_time = peer.last_time = now;
  f.state = STATE_REQUESTED;
}

// The frames of a message as views into it; the message must outlive them.
std::vector<std::string_view> ViewsOf(zmsg_t* m) {
  std::vector<std::string_view> out;
  for (zframe_t* f = zmsg_first(m); f; f = zmsg_next(m))
    out.emplace_back(reinterpret_cast<const char*>(zframe_data(f)), zframe_size(f));
  return out;
}

void ProcessGetOk(file_fetch_t& f, const std::vector<std::string_view>& fr, size_t at, bool sealed,
                  uint64_t now) {
  // fr[at..]: path hash size offset length [data]
  if (fr.size() < at + 5) {
    f.state = STATE_FAILED;
    return;
  }
  if (fr[at] != f.path || fr[at + 1] != f.hash) {
    LATTIX_LOG("*** Process get ok path or hash is invalid..path(%s:%s) hash(%s:%s)\n",
               std::string(fr[at]).c_str(), f.path.c_str(), std::string(fr[at + 1]).c_str(), f.hash.c_str());
    f.state = STATE_FAILED;
    return;
  }
  const std::optional<uint64_t> offset = parse_u64(fr[at + 3]);
  const std::optional<uint64_t> length = parse_u64(fr[at + 4]);
  if (!offset || *offset > f.size) {
    LATTIX_LOG("*** offset error\n");
    f.state = STATE_FAILED;
    return;
  }
  if (!length || *offset + *length > f.size) {
    LATTIX_LOG("*** size error\n");
    f.state = STATE_FAILED;
    return;
  }
  const size_t expected = size_t(*length) + (sealed ? kGcmNonceSize + kGcmTagSize : 0);
  if (fr.size() < at + 6 || fr[at + 5].size() != expected) {
    LATTIX_LOG("*** payload errorr\n");
    f.state = STATE_FAILED;
    return;
  }
  if (*offset != f.offset) {
    LATTIX_LOG("*** File position(%llu) doesn't match received offset(%llu) state(%d), buffering..\n",
               (unsigned long long)f.offset, (unsigned long long)*offset, f.state);
    f.last_time = now;
    return;
  }
  // A protected exchange takes sealed chunks only, and an open one only open chunks.
  if (sealed != f.keyed) {
    LATTIX_LOG("*** chunk protection does not fit the exchange %s\n", f.exchange_id.c_str());
    f.state = STATE_FAILED;
    return;
  }
  std::string plain;
  std::string_view data = fr[at + 5];
  if (sealed) {
    if (!aes_gcm_open(
            f.key.data(),
            chunk_aad(f.path, f.hash, std::string(fr[at + 3]), std::string(fr[at + 4]), f.exchange_id),
            data.data(), data.size(), plain)) {
      LATTIX_LOG("*** chunk of %s does not open\n", f.exchange_id.c_str());
      f.state = STATE_FAILED;
      return;
    }
    data = plain;
  }
  if (std::fwrite(data.data(), 1, data.size(), f.tmp_stream) != data.size()) {
    LATTIX_LOG("*** fwrite failed: %s state(%d)\n", std::strerror(errno), f.state);
    f.state = STATE_FAILED;
    return;
  }
  f.digest.update(data.data(), data.size());
  f.offset += *length;
  f.chunk_size = long(*length);
  f.state = f.offset == f.size ? STATE_DONE : STATE_READY;
  ++f.chunk_counter;
  f.retries_used = 0;
  f.last_time = now;
  // The content must be the content that was shared.
  if (f.state == STATE_DONE && kContentHashPrefix + f.digest.hex() != f.content_hash) {
    LATTIX_LOG("*** content of %s differs from what was shared\n", f.exchange_id.c_str());
    f.state = STATE_FAILED;
  }
}

}  // namespace

std::string chunk_aad(const std::string& path, const std::string& hash, const std::string& offset,
                      const std::string& length, const std::string& exchangeId) {
  std::string aad;
  for (const std::string* field : {&path, &hash, &offset, &length, &exchangeId}) AddField(aad, *field);
  return aad;
}

void send_requests_for_chunk(lattix_transfer_peer_t& peer, uint64_t now) {
  for (const std::string& key : peer.order) SendRequest(peer, *peer.fetches.at(key), now);
}

void send_finish_message(void* pipe, file_fetch_t& f, const char* name) {
  if (f.tmp_stream) std::fflush(f.tmp_stream);
  const bool whole = std::strcmp(name, "DONE") == 0;
  const std::string code = std::strcmp(name, "FAILED") == 0 ? "5" : "99";
  for (file_fetch_properties_t& d : f.duplicates) {
    // Only a whole file is copied for the others who asked for it; a part would be left behind.
    if (whole) {
      FILE* copy = nullptr;
      if (create_temp_file(f.tmp_folder, copy, d.tmp_path) != 0) continue;
      std::rewind(f.tmp_stream);
      const bool copied = copy_stream(f.tmp_stream, copy) == 0 && std::fflush(copy) == 0;
      std::fclose(copy);
      if (!copied) {
        ::unlink(d.tmp_path.c_str());
        continue;
      }
    }
    Send(pipe, {name, f.path, f.hash, d.tmp_path, std::to_string(f.size), d.channel, d.node, d.type,
                d.exchange_id, code});
  }
  f.keep_file = whole;
  Send(pipe, {name, f.path, f.hash, whole ? f.tmp_name : std::string(), std::to_string(f.size), f.channel,
              f.node, f.type, f.exchange_id, code});
}

void handle_incoming_chunk(void* pipe, lattix_transfer_peer_t& peer, ZmsgPtr reply, uint64_t now) {
  std::vector<std::string_view> fr = ViewsOf(reply.get());
  if (!fr.empty()) fr.erase(fr.begin());
  if (fr.size() <= 3) {
    LATTIX_LOG("Malformed incoming chunk\n");
    return;
  }
  const std::string_view command = fr[0];
  size_t at = 1;
  const bool sealed = fr[1] == kSecureMark;
  if (sealed) ++at;
  if (fr.size() < at + 3) return;
  const std::optional<uint64_t> size = parse_u64(fr[at + 2]);
  const std::string path(fr[at]), hash(fr[at + 1]);
  file_fetch_t* f = size ? peer_find_fetch(peer, path, hash, *size) : nullptr;
  if (!f) {
    LATTIX_LOG("*** no fetch structure for transfer, fetch-%s-%s-%s. Timed out?\n", path.c_str(),
               hash.c_str(), std::string(fr[at + 2]).c_str());
    return;
  }
  if (command == "HEAD-OK") {
    if (fr.size() > at + 2) {
      f->state = STATE_READY;
      f->last_time = now;
    } else {
      LATTIX_LOG("*** Process Head ok : message count error : state change to STATE_FAILED\n");
      f->state = STATE_FAILED;
    }
  } else if (command == "HEAD-FAIL") {
    LATTIX_LOG("Received HEAD-FAIL: %s\n", std::string(fr.back()).c_str());
    f->head_done = false;
    f->state = STATE_FAILED;
  } else if (command == "GET-OK") {
    ProcessGetOk(*f, fr, at, sealed, now);
  } else if (command == "GET-FAIL") {
    LATTIX_LOG("Received GET-FAIL: %s\n", std::string(fr.back()).c_str());
    f->state = STATE_FAILED;
  }
  const std::string key = fetch_key(f->path, f->hash, f->size);
  switch (f->state) {
    case STATE_DONE:
      send_finish_message(pipe, *f, "DONE");
      peer_detach_fetch(peer, key);
      break;
    case STATE_READY:
      if (f->offset != 0) {
        for (const file_fetch_properties_t& d : f->duplicates)
          SendProgress(pipe, *f, d.channel, d.node, d.type, d.exchange_id);
        SendProgress(pipe, *f, f->channel, f->node, f->type, f->exchange_id);
      }
      f->last_time = now;
      break;
    case STATE_FAILED:
      send_finish_message(pipe, *f, "FAILED");
      peer_detach_fetch(peer, key);
      break;
    case STATE_CANCELED:
      peer_detach_fetch(peer, key);
      break;
    default:
      break;
  }
}

short peer_interest(const lattix_transfer_peer_t& peer) {
  short events = 0;
  for (const auto& [key, f] : peer.fetches) {
    if (f->state == STATE_REQUESTED) events |= ZMQ_POLLIN;
    if (f->state == STATE_READY) events |= ZMQ_POLLOUT;
  }
  return events;
}

bool handle_dealer_activity(void* pipe, TransferPeers& peers, const std::string& name, short revents,
                            bool tick, uint64_t now) {
  const auto found = peers.find(name);
  if (found == peers.end()) return true;
  lattix_transfer_peer_t& peer = *found->second;
  if (tick && now - peer.last_time <= peer.expiry) {
    std::vector<std::string> due;
    for (const std::string& key : peer.order) {
      file_fetch_t& f = *peer.fetches.at(key);
      if (now - f.last_time <= uint64_t(f.timeout)) continue;
      if (f.retries_used >= f.max_retries) {
        LATTIX_LOG("*** Fetch expired (timeout=%ld, retries=%d): %s exchge_id (%s)\n", f.timeout,
                   f.retries_used, f.path.c_str(), f.exchange_id.c_str());
        f.state = STATE_FAILED;
        due.push_back(key);
      } else if (f.state == STATE_REQUESTED) {
        ++f.retries_used;
        f.last_time = now;
        f.state = STATE_READY;
        LATTIX_LOG("Scheduling chunk (offset=%llu) for retry(%d): path(%s), exchge_id(%s)\n",
                   (unsigned long long)f.offset, f.retries_used, f.path.c_str(), f.exchange_id.c_str());
        due.push_back(key);
      }
    }
    for (const std::string& key : due) {
      file_fetch_t& f = *peer.fetches.at(key);
      if (f.state == STATE_READY) {
        SendRequest(peer, f, now);
      } else if (f.state == STATE_FAILED) {
        send_finish_message(pipe, f, "TIME_OUT");
        peer_detach_fetch(peer, key);
      }
    }
  } else if (tick) {
    LATTIX_LOG("*** Connection to peer %s expired\n", peer.name.c_str());
    for (const std::string& key : peer.order) send_finish_message(pipe, *peer.fetches.at(key), "TIME_OUT");
    peers.erase(found);
    return true;
  }
  if (revents & ZMQ_POLLOUT) {
    send_requests_for_chunk(peer, now);
    peer.last_time = now;
  }
  if (revents & ZMQ_POLLIN) {
    if (ZmsgPtr reply = zmsg_recv_nowait(peer.dealer.get()))
      handle_incoming_chunk(pipe, peer, std::move(reply), now);
    peer.last_time = now;
  }
  return false;
}

namespace {

file_transfer_properties_t* PropertyFor(file_transfer_t& t, const std::string& id,
                                        const std::string& address) {
  for (file_transfer_properties_t& p : t.properties)
    if (p.exchange_id == id) return p.address == address ? &p : nullptr;
  return nullptr;
}

void SendTransferStatus(void* pipe, file_transfer_t& t, const std::string& id, uint64_t length,
                        uint64_t offset, uint64_t now) {
  for (file_transfer_properties_t& p : t.properties) {
    if (p.exchange_id != id) continue;
    p.last_time = now;
    p.offset = offset;
    const bool whole = offset + length >= t.size;
    Send(pipe,
         {whole ? "SENT_FILE" : "SENT_CHUNK", t.share->path, std::to_string(t.size), std::to_string(length),
          std::to_string(offset), t.share->hash, p.type, p.channel, p.node, p.exchange_id});
    if (whole) p.offset += length;
    if (++t.status_counter % 5 == 0)
      LATTIX_LOG("Send transfer[%3d] (%s) (%llu / %llu) exchange_id(%s) path(%s)\n", t.status_counter,
                 whole ? "SENT_FILE" : "SENT_CHUNK", (unsigned long long)(offset + length),
                 (unsigned long long)t.size, p.exchange_id.c_str(), t.share->path.c_str());
  }
}

}  // namespace

ZmsgPtr handle_head_request(Transfers& transfers, zmsg_t* request, const std::string& peerAddress) {
  ZmsgPtr reply = zmsg_make();
  std::string path, hash;
  if (!zmsg_pop_text(request, path) || !zmsg_pop_text(request, hash)) {
    zmsg_add_text(reply.get(), "HEAD-FAIL");
    zmsg_add_text(reply.get(), "Invalid request");
    return reply;
  }
  const auto it = transfers.find(utf8_to_ansi(path));
  bool shared = it != transfers.end() && it->second->share->hash == hash;
  if (shared) {
    shared = false;
    for (const file_transfer_properties_t& p : it->second->properties) shared |= p.address == peerAddress;
  }
  if (!shared) {
    LATTIX_LOG("*** Peer requested a file that is not being shared: %s (%s)\n", path.c_str(), hash.c_str());
    zmsg_add_text(reply.get(), "HEAD-FAIL");
    zmsg_add_text(reply.get(), "Invalid hash or path provided");
    return reply;
  }
  const file_transfer_t& t = *it->second;
  for (const std::string& f : {std::string("HEAD-OK"), t.share->path, t.share->hash, std::to_string(t.size)})
    zmsg_add_text(reply.get(), f);
  return reply;
}

ZmsgPtr handle_get_request(void* pipe, Transfers& transfers, zmsg_t* request, const std::string& peerAddress,
                           uint64_t now) {
  ZmsgPtr reply = zmsg_make();
  auto fail = [&](const file_transfer_t* t, const char* reason) {
    reply = zmsg_make();
    zmsg_add_text(reply.get(), "GET-FAIL");
    if (t) {
      zmsg_add_text(reply.get(), t->share->path);
      zmsg_add_text(reply.get(), t->share->hash);
      zmsg_add_text(reply.get(), std::to_string(t->size));
    }
    zmsg_add_text(reply.get(), reason);
    return std::move(reply);
  };
  std::vector<std::string> fr = TextsOf(request);
  if (fr.size() < 2) return fail(nullptr, "Invalid request");
  const std::string& path = fr[0];
  const std::string& hash = fr[1];
  const auto it = transfers.find(utf8_to_ansi(path));
  file_transfer_t* t = it == transfers.end() ? nullptr : it->second.get();
  file_transfer_properties_t* property = t && fr.size() > 4 ? PropertyFor(*t, fr[4], peerAddress) : nullptr;
  if (!t || !property || t->share->hash != hash) {
    LATTIX_LOG("*** Peer requested a file that is not being shared: %s (%s)\n", path.c_str(), hash.c_str());
    return fail(nullptr, "The file is not being shared");
  }
  if (t->timeout == -1) return fail(t, "The share has been canceled");
  const std::optional<uint64_t> offset = parse_u64(fr[2]);
  if (!offset || *offset > t->size) return fail(t, "Offset out of range");
  const std::optional<uint64_t> chunk = parse_u64(fr[3]);
  if (!chunk || *chunk > uint64_t(kChunkSizeMax)) return fail(t, "Chunk size out of range");
  const uint64_t length = std::min(*chunk, t->size - *offset);

  zmsg_add_text(reply.get(), "GET-OK");
  if (property->keyed) zmsg_add_text(reply.get(), "SECURE");
  for (const std::string& f : {t->share->path, t->share->hash, std::to_string(t->size),
                               std::to_string(*offset), std::to_string(length)})
    zmsg_add_text(reply.get(), f);
  if (length) {
    zframe_t* data = zframe_new(nullptr, size_t(length));
    const size_t read =
        ReadAt(t->share->fd(), reinterpret_cast<char*>(zframe_data(data)), size_t(length), *offset);
    if (read < 1) {
      LATTIX_LOG("Error in reading %d\n", errno);
      zframe_destroy(&data);
    } else if (property->keyed) {
      uint8_t nonce[kGcmNonceSize];
      std::string sealed;
      const bool ok = random_bytes(nonce, sizeof(nonce)) &&
                      aes_gcm_seal(property->key.data(), nonce,
                                   chunk_aad(t->share->path, t->share->hash, std::to_string(*offset),
                                             std::to_string(length), property->exchange_id),
                                   zframe_data(data), read, sealed);
      zframe_destroy(&data);
      if (!ok) return fail(t, "Unrecoverable error");
      zmsg_addmem(reply.get(), sealed.data(), sealed.size());
    } else {
      if (read < length) {
        zframe_t* cut = zframe_new(zframe_data(data), read);
        zframe_destroy(&data);
        data = cut;
      }
      zmsg_append(reply.get(), &data);
    }
  }
  SendTransferStatus(pipe, *t, fr[4], length, *offset, now);
  for (size_t i = 5; i < fr.size(); ++i)
    if (PropertyFor(*t, fr[i], peerAddress)) SendTransferStatus(pipe, *t, fr[i], length, *offset, now);
  return reply;
}

void s_send_transfer_failed(void* pipe, const std::string& path, const std::string& hash, uint64_t bytes,
                            const file_transfer_properties_t& p, int code) {
  Send(pipe, {"FAILED", path, hash, "", std::to_string(bytes), p.channel, p.node, p.type, p.exchange_id,
              std::to_string(code)});
}

void expire_active_transfers(void* pipe, Transfers& transfers, uint64_t now) {
  for (auto it = transfers.begin(); it != transfers.end();) {
    file_transfer_t& t = *it->second;
    std::erase_if(t.properties, [&](const file_transfer_properties_t& p) {
      const uint64_t silence = now - p.last_time;
      if (p.offset >= t.size) return silence > kFinishedLingerMs;
      if (t.timeout != -1 && silence <= uint64_t(t.timeout)) return false;
      s_send_transfer_failed(pipe, t.share->path, t.share->hash, p.offset, p, 6);
      LATTIX_LOG("expire_active_transfers_fn() TIMEOUT zlist_remove (exchangeId=%s)\n",
                 p.exchange_id.c_str());
      return true;
    });
    it = t.properties.empty() ? transfers.erase(it) : std::next(it);
  }
}

}  // namespace lattix
