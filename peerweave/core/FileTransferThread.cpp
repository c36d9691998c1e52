#include "peerweave/core/FileTransferThread.h"

#include <cstdio>
#include <memory>
#include <system_error>
#include <vector>

#include "peerweave/core/CoreLog.h"
#include "peerweave/core/CoreUtil.h"
#include "peerweave/core/FileTransferIO.h"
#include "peerweave/core/LattixMsg.h"

namespace lattix {
namespace {

constexpr char kLogTag[] = "Lattix_Core_FileTransferThread";
constexpr int kBindAttempts = 10;
constexpr long kPollMs = 5000;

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

class TransferThread {
 public:
  void* context = nullptr;
  transfer_settings_t settings;
  ZmqSocket pipe;

  void Run() {
    if (!Bind()) {
      LATTIX_LOG("Failed to start io-thread\n");
      _router.reset();
      zmq_send(pipe.get(), "FAIL", 4, 0);
      return;
    }
    Send(pipe.get(), {"START", std::to_string(_port)});
    LATTIX_LOG("io-thread started on port %d\n", _port);
    _tmpPath = settings.tmp_path;
    _nextTick = now_ms() + kTickMs;
    for (;;) {
      std::vector<zmq_pollitem_t> items = {{pipe.get(), 0, ZMQ_POLLIN, 0}, {_router.get(), 0, ZMQ_POLLIN, 0}};
      std::vector<std::string> names;
      for (const auto& [name, peer] : _peers) {
        items.push_back({peer->dealer.get(), 0, peer_interest(*peer), 0});
        names.push_back(name);
      }
      if (zmq_poll(items.data(), int(items.size()), kPollMs) < 0) break;
      const uint64_t now = now_ms();
      if ((items[0].revents & ZMQ_POLLIN) && !HandleCommand(now)) break;
      if (items[1].revents & ZMQ_POLLIN) HandleTransferOut(now);
      const bool tick = now >= _nextTick;
      for (size_t i = 0; i < names.size(); ++i)
        handle_dealer_activity(pipe.get(), _peers, names[i], items[i + 2].revents, tick, now);
      if (tick) {
        expire_active_transfers(pipe.get(), _transfers, now);
        _nextTick = now + kTickMs;
      }
    }
    _router.reset();
    pipe.reset();
    _transfers.clear();
    _peers.clear();
  }

 private:
  bool Bind() {
    _router = zsocket_new(context, ZMQ_ROUTER);
    for (int attempt = 0; _router && attempt < kBindAttempts; ++attempt) {
      const int candidate =
          lattix_random_port(settings.use_port_range, settings.port_low, settings.port_high);
      if (zmq_bind(_router.get(), ("tcp://" + settings.address + ":" + std::to_string(candidate)).c_str()) ==
          0) {
        _port = candidate;
        return true;
      }
    }
    return false;
  }

  // False for HALT.
  bool HandleCommand(uint64_t now) {
    ZmsgPtr command = zmsg_recv_nowait(pipe.get());
    std::string word;
    if (!command || !zmsg_pop_text(command.get(), word)) return true;
    LATTIX_LOG("Xfer Received command(%s) from lattix\n", word.c_str());
    if (word == "HALT") {
      peer_set_all_fail(_peers);
      return false;
    }
    if (word == "SHARE_FILE") ShareFile(command.get(), now);
    if (word == "CANCEL_SHARE") CancelShare(command.get());
    if (word == "FILE_KO") RejectFile(command.get());
    if (word == "FILE") Fetch(command.get(), now);
    if (word == "SET_VALUE") {
      const std::vector<std::string> f = TextsOf(command.get());
      if (f.size() == 2 && f[0] == "TMP_PATH") {
        _tmpPath = f[1];
        LATTIX_LOG("*** TMP_PATH ** : %s\n", _tmpPath.c_str());
      }
    }
    return true;
  }

  // path id timeout type node channel total key address
  void ShareFile(zmsg_t* command, uint64_t now) {
    const std::vector<std::string> f = TextsOf(command);
    if (f.size() < 9) return;
    file_transfer_properties_t p;
    p.exchange_id = f[1];
    p.type = f[3];
    p.node = f[4];
    p.channel = f[5];
    p.address = f[8];
    if (f[7] != "NONE") {
      p.key = SecretBytes(kAesKeySize);
      if (!hex_decode_strict(f[7], p.key.data(), kAesKeySize)) return;
      p.keyed = true;
    }
    const long given = std::strtol(f[2].c_str(), nullptr, 10);
    const long timeout = given > 0 ? given : kShareTimeoutDefault;
    const std::string& path = f[0];
    const std::string& total = f[6];
    auto existing = _transfers.find(path);
    if (existing == _transfers.end()) {
      auto t = std::make_unique<file_transfer_t>();
      const uint64_t size = file_size(path);
      if (size == 0)
        LATTIX_LOG("*** File transfer new : Sharing file(%s:%s) size is zero...\n", path.c_str(),
                   p.exchange_id.c_str());
      t->share = size ? lattix_prepare_file_share(path) : nullptr;
      if (t->share) t->content_hash = sha256_of_descriptor(t->share->fd());
      if (size && (!t->share || t->content_hash.empty())) {
        s_send_transfer_failed(pipe.get(), ansi_to_utf8(path), "", 0, p, 7);
        t->share.reset();
      }
      if (!t->share) {
        Send(pipe.get(),
             {"FAILED", ansi_to_utf8(path), "", "", "", p.channel, p.node, p.type, p.exchange_id, "4"});
        return;
      }
      t->content_hash = kContentHashPrefix + t->content_hash;
      t->size = t->share->size;
      t->local_path = utf8_to_ansi(t->share->path);
      LATTIX_LOG("Sharing file (%s) with timeout %ld msec\n", path.c_str(), timeout);
      existing = _transfers.emplace(path, std::move(t)).first;
    }
    file_transfer_t& t = *existing->second;
    t.timeout = timeout;
    p.last_time = now;
    const std::string id = p.exchange_id, node = p.node, channel = p.channel, type = p.type;
    t.properties.push_back(std::move(p));
    Send(pipe.get(), {"SHARED", node, channel, type, id, t.share->path, t.share->hash, std::to_string(t.size),
                      total, t.content_hash});
  }

  void NotifyCancel(const std::string& channel, const std::string& node, const std::string& type,
                    const std::string& id, const std::string& path, const std::string& hash) {
    Send(pipe.get(), {"CANCEL_NOTIFY", channel, node, "NOTIFY", type, id, path});
    Send(pipe.get(), {"CANCEL_NOTIFY_LOCAL", path, hash, "", "", channel, node, "", id, "12"});
  }

  void CancelShare(zmsg_t* command) {
    const std::vector<std::string> f = TextsOf(command);
    if (f.empty()) return;
    const std::string& id = f[0];
    const bool notify = f.size() > 1 && f[1] == "RUN_NOTIFY";
    for (auto it = _transfers.begin(); it != _transfers.end();) {
      file_transfer_t& t = *it->second;
      std::erase_if(t.properties, [&](const file_transfer_properties_t& p) {
        if (p.exchange_id != id) return false;
        LATTIX_LOG("Received request to stop sharing file path=[%s] exchange_id=[%s] properties=[%ld]\n",
                   t.share->path.c_str(), id.c_str(), long(t.properties.size()));
        if (notify) NotifyCancel(p.channel, p.node, p.type, id, t.share->path, t.share->hash);
        return true;
      });
      it = t.properties.empty() ? _transfers.erase(it) : std::next(it);
    }
    for (auto it = _peers.begin(); it != _peers.end();) {
      lattix_transfer_peer_t& peer = *it->second;
      std::vector<std::string> ended;
      for (const std::string& key : peer.order) {
        file_fetch_t& fetch = *peer.fetches.at(key);
        if (fetch.exchange_id != id) {
          std::erase_if(fetch.duplicates, [&](const file_fetch_properties_t& d) {
            if (d.exchange_id != id) return false;
            if (notify) NotifyCancel(d.channel, d.node, d.type, id, fetch.path, fetch.hash);
            return true;
          });
          continue;
        }
        if (notify) NotifyCancel(fetch.channel, fetch.node, fetch.type, id, fetch.path, fetch.hash);
        if (fetch.duplicates.empty()) {
          fetch.state = STATE_CANCELED;
          ended.push_back(key);
        } else {
          // The next one who asked for the same file takes the download over.
          const file_fetch_properties_t next = fetch.duplicates.front();
          fetch.duplicates.erase(fetch.duplicates.begin());
          fetch.channel = next.channel;
          fetch.node = next.node;
          fetch.type = next.type;
          fetch.exchange_id = next.exchange_id;
        }
      }
      for (const std::string& key : ended) peer_detach_fetch(peer, key);
      if (peer.fetches.empty() && !ended.empty()) {
        LATTIX_LOG("Canceled all active fetches for peer %s, rehashing connection\n", peer.name.c_str());
        it = _peers.erase(it);
      } else {
        ++it;
      }
    }
    Send(pipe.get(), {"CANCELED", id});
  }

  void RejectFile(zmsg_t* command) {
    const std::vector<std::string> f = TextsOf(command);
    if (f.size() < 2) return;
    const auto it = _transfers.find(utf8_to_ansi(f[1]));
    if (it == _transfers.end()) return;
    std::erase_if(it->second->properties,
                  [&](const file_transfer_properties_t& p) { return p.exchange_id == f[0]; });
    if (it->second->properties.empty()) _transfers.erase(it);
  }

  void Fetch(zmsg_t* command, uint64_t now) {
    fetch_request_t r;
    if (!read_fetch_request(command, r)) {
      LATTIX_LOG("*** Received invalid file fetch request\n");
      return;
    }
    LATTIX_LOG("Received request to fetch %s (%s:%s) from tcp://%s:%s\n", r.path.c_str(), r.channel.c_str(),
               r.exchange_id.c_str(), r.address.c_str(), r.port.c_str());
    auto reply = [&](const char* word, const std::string& hash, int code) {
      Send(pipe.get(),
           {word, r.path, hash, "", "", r.channel, r.node, r.type, r.exchange_id, std::to_string(code)});
    };
    lattix_transfer_peer_t* peer = peer_get(_peers, context, r.address, r.port, now);
    if (!peer) return reply("FAILED", r.hash, kFetchNoPeer);
    const std::optional<uint64_t> size = parse_u64(r.size);
    if (file_fetch_t* fetch = size ? peer_find_fetch(*peer, r.path, r.hash, *size) : nullptr) {
      file_fetch_add_duplicate(*fetch, r);
      fetch->last_time = now;
      LATTIX_LOG("Reusing fetch structure %s (%s) dup=[%ld]\n", r.path.c_str(), r.hash.c_str(),
                 long(fetch->duplicates.size()));
      return reply("QUEUED", fetch->hash, 0);
    }
    int code = 0;
    std::unique_ptr<file_fetch_t> fetch = file_fetch_new(r, _tmpPath, now, code);
    if (!fetch) {
      if (peer->fetches.empty()) _peers.erase(peer->name);
      return reply("FAILED", r.hash, code);
    }
    reply("QUEUED", fetch->hash, 0);
    peer_attach_fetch(*peer, std::move(fetch));
  }

  void HandleTransferOut(uint64_t now) {
    std::string address;
    ZmsgPtr request = zmsg_recv_nowait(_router.get(), &address);
    if (!request || zmsg_size(request.get()) < 2) return;
    zframe_t* identity = zmsg_pop(request.get());
    if (zframe_size(zmsg_first(request.get())) == 0) {
      zframe_t* delimiter = zmsg_pop(request.get());
      zframe_destroy(&delimiter);
    }
    std::string command;
    zmsg_pop_text(request.get(), command);
    ZmsgPtr reply;
    if (command == "HEAD") reply = handle_head_request(_transfers, request.get(), address);
    if (command == "GET") reply = handle_get_request(pipe.get(), _transfers, request.get(), address, now);
    if (reply) {
      zmsg_pushmem(reply.get(), "", 0);
      zmsg_prepend(reply.get(), &identity);
      zmsg_send_nowait(std::move(reply), _router.get());
    }
    if (identity) zframe_destroy(&identity);
  }

  ZmqSocket _router;
  int _port = 0;
  std::string _tmpPath;
  uint64_t _nextTick = 0;
  Transfers _transfers;
  TransferPeers _peers;
};

}  // namespace

ZmqSocket transfer_thread_new(void* context, const transfer_settings_t& settings, std::thread& thread) {
  ZmqSocket core = zsocket_new(context, ZMQ_PAIR);
  if (!core) return ZmqSocket();
  char endpoint[64];
  std::snprintf(endpoint, sizeof(endpoint), "inproc://lattix-transfer-%p", core.get());
  auto worker = std::make_unique<TransferThread>();
  worker->context = context;
  worker->settings = settings;
  worker->pipe = zsocket_new(context, ZMQ_PAIR);
  if (!worker->pipe) return ZmqSocket();
  // Status messages come one per chunk and none may be lost: the pipe queues without bound.
  for (void* end : {core.get(), worker->pipe.get()}) {
    zsocket_set(end, ZMQ_SNDHWM, 0);
    zsocket_set(end, ZMQ_RCVHWM, 0);
  }
  if (zmq_bind(core.get(), endpoint) != 0 || zmq_connect(worker->pipe.get(), endpoint) != 0)
    return ZmqSocket();
  try {
    thread = std::thread([w = std::move(worker)] { w->Run(); });
  } catch (const std::system_error&) {
    return ZmqSocket();
  }
  return core;
}

}  // namespace lattix
