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
  if (peerAddress) peerAddress->clear();
  for (;;) {
    zmq_msg_t part;
    zmq_msg_init(&part);
    if (zmq_msg_recv(&part, socket, ZMQ_DONTWAIT) < 0) {
      zmq_msg_close(&part);
      return nullptr;
    }
    // A ROUTER's identity frame carries no metadata; the frames from the connection do.
    if (peerAddress && peerAddress->empty()) {
      const char* address = zmq_msg_gets(&part, "Peer-Address");
      if (address) *peerAddress = address;
    }
    zmsg_addmem(message.get(), zmq_msg_data(&part), zmq_msg_size(&part));
    const bool more = zmq_msg_more(&part) != 0;
    zmq_msg_close(&part);
    if (!more) break;
  }
  return message;
}

namespace {
void DestroyFrame(void*, void* hint) {
  zframe_t* frame = static_cast<zframe_t*>(hint);
  zframe_destroy(&frame);
}
}  // namespace

int zmsg_send_nowait(ZmsgPtr message, void* socket) {
  if (!message || !socket) return -1;
  // Each frame's bytes go to libzmq as they are; the frame is freed once they have left.
  while (zframe_t* frame = zmsg_pop(message.get())) {
    const int flags = ZMQ_DONTWAIT | (zmsg_size(message.get()) ? ZMQ_SNDMORE : 0);
    zmq_msg_t part;
    zmq_msg_init_data(&part, zframe_data(frame), zframe_size(frame), DestroyFrame, frame);
    if (zmq_msg_send(&part, socket, flags) < 0) {
      zmq_msg_close(&part);
      return -1;
    }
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
