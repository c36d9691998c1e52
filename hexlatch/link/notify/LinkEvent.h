// A link event on its way to the host: a numbered record with two numbers and two texts. A
// 64-bit number travels as two ints, the high half first.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace MorvaneKeldaNamespace {

struct LinkEvent {
  int code = 0;
  int first = 0;
  int second = 0;
  // A zero-terminated copy of the poster's bytes; empty when the poster gave none.
  std::vector<char> text;
  int length = 0;  // bytes of text, the terminator not counted
  int reserved = 0;
  std::optional<std::string> secondText;

  bool hasText() const { return !text.empty(); }
  char* textData() { return text.empty() ? nullptr : text.data(); }
  int64_t wide() const { return int64_t((uint64_t(uint32_t(first)) << 32) | uint32_t(second)); }
};

// Where posted events go: the notify thread, or a test's recorder.
class LinkEventTarget {
 public:
  virtual ~LinkEventTarget() = default;
  // Takes the event; false when nothing takes events now (the event is dropped).
  virtual bool postEvent(std::unique_ptr<LinkEvent> event) = 0;
};

// The two halves of a 64-bit number as a link event carries them.
inline int highHalf(int64_t value) { return int(uint64_t(value) >> 32); }
inline int lowHalf(int64_t value) { return int(uint32_t(uint64_t(value))); }

}  // namespace MorvaneKeldaNamespace
