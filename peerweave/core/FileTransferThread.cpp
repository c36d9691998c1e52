#include "peerweave/core/FileTransferThread.h"

#include <cstdio>
#include <memory>
#include <system_error>

#include "peerweave/core/CoreLog.h"
#include "peerweave/core/CoreUtil.h"

namespace lattix {
namespace {

constexpr char kLogTag[] = "Lattix_Core_FileTransferThread";
constexpr int kBindAttempts = 10;
constexpr long kPollMs = 5000;

struct TransferThread {
  void* context = nullptr;
  transfer_settings_t settings;
  ZmqSocket pipe;
  ZmqSocket router;
  int port = 0;
  std::string tmp_path;

  bool Bind() {
    router = zsocket_new(context, ZMQ_ROUTER);
    for (int attempt = 0; router && attempt < kBindAttempts; ++attempt) {
      const int candidate =
          lattix_random_port(settings.use_port_range, settings.port_low, settings.port_high);
      const std::string endpoint = "tcp://" + settings.address + ":" + std::to_string(candidate);
      if (zmq_bind(router.get(), endpoint.c_str()) == 0) {
        port = candidate;
        return true;
      }
    }
    return false;
  }

  void Run() {
    if (!Bind()) {
      LATTIX_LOG("Failed to start io-thread\n");
      router.reset();
      zmq_send(pipe.get(), "FAIL", 4, 0);
      return;
    }
    ZmsgPtr started = zmsg_make();
    zmsg_add_text(started.get(), "START");
    zmsg_add_text(started.get(), std::to_string(port));
    zmsg_send_nowait(std::move(started), pipe.get());
    LATTIX_LOG("io-thread started on port %d\n", port);
    tmp_path = settings.tmp_path;
    for (;;) {
      zmq_pollitem_t items[2] = {{pipe.get(), 0, ZMQ_POLLIN, 0}, {router.get(), 0, ZMQ_POLLIN, 0}};
      if (zmq_poll(items, 2, kPollMs) < 0) break;
      if (items[0].revents & ZMQ_POLLIN) {
        ZmsgPtr command = zmsg_recv_nowait(pipe.get());
        std::string word;
        if (command && zmsg_pop_text(command.get(), word)) {
          LATTIX_LOG("Xfer Received command(%s) from lattix\n", word.c_str());
          if (word == "HALT") break;
          if (word == "SET_VALUE" && zmsg_size(command.get()) == 2) {
            std::string key, value;
            zmsg_pop_text(command.get(), key);
            zmsg_pop_text(command.get(), value);
            if (key == "TMP_PATH") tmp_path = value;
          }
        }
      }
      if (items[1].revents & ZMQ_POLLIN) zmsg_recv_nowait(router.get());
    }
    router.reset();
    pipe.reset();
  }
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
  if (zmq_bind(core.get(), endpoint) != 0 || !worker->pipe || zmq_connect(worker->pipe.get(), endpoint) != 0)
    return ZmqSocket();
  try {
    thread = std::thread([w = std::move(worker)] { w->Run(); });
  } catch (const std::system_error&) {
    return ZmqSocket();
  }
  return core;
}

}  // namespace lattix
