// The event channel's reassembly of clipboard texts (start, buffers, end) and of common
// messages (the same for requests and responses). No I/O: the channel feeds payloads and posts
// what comes out.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace MorvaneKeldaNamespace {

// What a finished reassembly hands on: the bytes received, no more than announced.
struct Reassembled {
  int requestId = -1;
  std::vector<char> bytes;
  bool hasBuffer = false;  // false when the start announced nothing to hold
};

class ClipboardReassembly {
 public:
  // Above this the phone's announcement is refused: a clipboard text is small.
  static constexpr uint64_t kMaxLength = 1u << 20;

  // Each returns 0 or the reason the packet was refused (-996, -2995, -2996); a start shorter
  // than its length field is not a start at all and returns 1 (dropped, nothing changes).
  int start(const uint8_t* payload, size_t length);
  int buffer(const uint8_t* payload, size_t length);
  int end(Reassembled& out);

 private:
  bool _receiving = false;
  std::optional<std::vector<char>> _buffer;
  size_t _announced = 0;
};

class CommonMessageReassembly {
 public:
  // Above this the phone's announcement is refused.
  static constexpr uint64_t kMaxLength = 16u << 20;

  int start(const uint8_t* payload, size_t length);
  int buffer(const uint8_t* payload, size_t length);
  int end(Reassembled& out);

 private:
  bool _receiving = false;
  int _requestId = -1;
  std::optional<std::vector<char>> _buffer;
  uint64_t _announced = 0;
};

}  // namespace MorvaneKeldaNamespace
