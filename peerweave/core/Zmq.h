// The core's hold on ZeroMQ: owning handles for messages and sockets, and the whole-message
// receive and send that every socket of the core uses. Sockets are plain libzmq sockets of
// the core's own context; messages are CZMQ multi-frame messages.
#pragma once

#include <czmq.h>
#include <zmq.h>

#include <memory>
#include <string>
#include <string_view>

namespace lattix {

struct ZmsgDeleter {
  void operator()(zmsg_t* m) const { zmsg_destroy(&m); }
};
using ZmsgPtr = std::unique_ptr<zmsg_t, ZmsgDeleter>;

inline ZmsgPtr zmsg_make() { return ZmsgPtr(zmsg_new()); }

// A libzmq socket that is closed when its owner goes. The core's contexts leave nothing
// lingering: every socket is made with ZMQ_LINGER 0.
class ZmqSocket {
 public:
  ZmqSocket() = default;
  explicit ZmqSocket(void* socket) : _socket(socket) {}
  ZmqSocket(const ZmqSocket&) = delete;
  ZmqSocket& operator=(const ZmqSocket&) = delete;
  ZmqSocket(ZmqSocket&& other) noexcept : _socket(other.release()) {}
  ZmqSocket& operator=(ZmqSocket&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  ~ZmqSocket() { reset(); }

  void* get() const { return _socket; }
  explicit operator bool() const { return _socket != nullptr; }
  void* release() {
    void* s = _socket;
    _socket = nullptr;
    return s;
  }
  void reset(void* socket = nullptr) {
    if (_socket) zmq_close(_socket);
    _socket = socket;
  }

 private:
  void* _socket = nullptr;
};

// A new socket of the given type on the context, with linger 0; empty on failure.
ZmqSocket zsocket_new(void* context, int type);
// Sets an integer option; false when libzmq refused it.
bool zsocket_set(void* socket, int option, int value);

// Receives the frames of one message without waiting; empty when no message is there. The
// "Peer-Address" of its frames (the IP of the TCP connection it came over, empty for other
// transports) goes to peerAddress when asked for.
ZmsgPtr zmsg_recv_nowait(void* socket, std::string* peerAddress = nullptr);

// Sends the frames one by one without waiting, each but the last flagged "more", and stops
// at the first frame that cannot go. Consumes the message; 0 or the failing send's -1.
int zmsg_send_nowait(ZmsgPtr message, void* socket);

// Frame texts.
std::string zframe_text(zframe_t* frame);
bool zframe_is(zframe_t* frame, std::string_view text);
// Pops the first frame as text; false (text untouched) when there is none.
bool zmsg_pop_text(zmsg_t* message, std::string& text);
void zmsg_add_text(zmsg_t* message, std::string_view text);
void zmsg_push_text(zmsg_t* message, std::string_view text);

}  // namespace lattix
