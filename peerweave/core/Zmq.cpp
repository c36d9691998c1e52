#include "peerweave/core/Zmq.h"

#include <cstring>

namespace lattix {

ZmqSocket zsocket_new(void* context, int type) {
  if (!context) return ZmqSocket();
  ZmqSocket socket(zmq_socket(context, type));
  if (socket) zsocket_set(socket.get(), ZMQ_LINGER, 0);
  return socket;
}

bool zsocket_set(void* socket, int option, int value) {
  return zmq_setsockopt(socket, option, &value, sizeof(value)) == 0;
}

ZmsgPtr zmsg_recv_nowait(void* socket, std::string* peerAddress) {
  if (!socket) return nullptr;
  ZmsgPtr message = zmsg_make();
  for (bool first = true;; first = false) {
    zmq_msg_t part;
    zmq_msg_init(&part);
    if (zmq_msg_recv(&part, socket, ZMQ_DONTWAIT) < 0) {
      zmq_msg_close(&part);
      return nullptr;
    }
    if (first && peerAddress) {
      const char* address = zmq_msg_gets(&part, "Peer-Address");
      *peerAddress = address ? address : "";
    }
    zmsg_addmem(message.get(), zmq_msg_data(&part), zmq_msg_size(&part));
    const bool more = zmq_msg_more(&part) != 0;
    zmq_msg_close(&part);
    if (!more) break;
  }
  return message;
}

int zmsg_send_nowait(ZmsgPtr message, void* socket) {
  if (!message || !socket) return -1;
  const size_t count = zmsg_size(message.get());
  size_t index = 0;
  for (zframe_t* frame = zmsg_first(message.get()); frame; frame = zmsg_next(message.get())) {
    const int flags = ZMQ_DONTWAIT | (++index < count ? ZMQ_SNDMORE : 0);
    if (zmq_send(socket, zframe_data(frame), zframe_size(frame), flags) < 0) return -1;
  }
  return 0;
}

std::string zframe_text(zframe_t* frame) {
  if (!frame) return std::string();
  return std::string(reinterpret_cast<const char*>(zframe_data(frame)), zframe_size(frame));
}

bool zframe_is(zframe_t* frame, std::string_view text) {
  return frame && zframe_size(frame) == text.size() &&
         std::memcmp(zframe_data(frame), text.data(), text.size()) == 0;
}

bool zmsg_pop_text(zmsg_t* message, std::string& text) {
  zframe_t* frame = message ? zmsg_pop(message) : nullptr;
  if (!frame) return false;
  text = zframe_text(frame);
  zframe_destroy(&frame);
  return true;
}

void zmsg_add_text(zmsg_t* message, std::string_view text) { zmsg_addmem(message, text.data(), text.size()); }

void zmsg_push_text(zmsg_t* message, std::string_view text) {
  zmsg_pushmem(message, text.data(), text.size());
}

}  // namespace lattix
