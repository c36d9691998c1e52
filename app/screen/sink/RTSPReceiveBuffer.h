// The bytes of the RTSP connection until whole messages can be taken out. A message is its
// start line, its header lines up to the empty line, and as many body bytes as its
// Content-Length says; whatever comes before a start line is stray and dropped. Searching
// for the next "RTSP/1.0" instead would cut a message whose body is still on its way.
//
// The buffer holds at most kCapacity bytes: a peer that sends more without completing a
// message is not speaking RTSP, and the connection is to be dropped.
//
// Thread: the connection's receive thread; the buffer has no lock of its own.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace MorvaneKeldaMain {

class RTSPReceiveBuffer {
 public:
  static constexpr size_t kCapacity = 64 * 1024;

  enum class Result {
    kOk,        // every whole message is in the output; the rest waits for more bytes
    kOverflow,  // more than kCapacity bytes without a whole message: drop the connection
  };

  // Appends the block and moves every whole message, in order, into messages.
  Result Append(const char* data, size_t length, std::vector<std::string>& messages);

  size_t Pending() const { return _data.size(); }
  void Clear() { _data.clear(); }

 private:
  // One message out of the front; false when it is not whole yet.
  bool TakeOne(std::vector<std::string>& messages);

  std::string _data;
};

}  // namespace MorvaneKeldaMain
