// The record that one process of ours hands another over its window socket: a fixed
// 48-byte header in little-endian order, then dataLen bytes (for WM_COPYDATA the 64-bit
// dwData and the data). Pure encoding and checking; the sockets live in Listener.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace win::ipc {

enum class FrameKind : uint32_t { Post = 1, Send = 2, Reply = 3, Activate = 4, LastActivePopup = 5 };

struct Frame {
  FrameKind kind = FrameKind::Post;
  uint32_t seq = 0;
  uint64_t localIndex = 0;  // the target window in the receiver (a reply: the answer's window)
  uint32_t msg = 0;
  uint64_t wParam = 0;
  int64_t lParam = 0;  // a reply: the result
  std::string data;
};

// Offsets of the header's fields.
namespace layout {
constexpr size_t kMagic = 0;
constexpr size_t kKind = 4;
constexpr size_t kSeq = 8;
constexpr size_t kLocalIndex = 12;
constexpr size_t kMsg = 20;
constexpr size_t kPad = 24;
constexpr size_t kWParam = 28;
constexpr size_t kLParam = 36;
constexpr size_t kDataLen = 44;
constexpr size_t kHeaderSize = 48;
static_assert(kKind == kMagic + 4 && kSeq == kKind + 4 && kLocalIndex == kSeq + 4 &&
                  kMsg == kLocalIndex + 8 && kPad == kMsg + 4 && kWParam == kPad + 4 &&
                  kLParam == kWParam + 8 && kDataLen == kLParam + 8 && kHeaderSize == kDataLen + 4,
              "each field follows the one before it");
}  // namespace layout

constexpr char kMagic[4] = {'K', 'W', 'M', '1'};
// The most data one frame may carry: WM_COPYDATA's dwData and at most 1 MiB - 8 bytes.
constexpr uint32_t kMaxData = 1u << 20;

std::string Encode(const Frame& frame);

// What a header says about the frame that follows; an error for a header that must close
// the connection (wrong magic, unknown kind, too much data).
struct HeaderCheck {
  bool ok = false;
  uint32_t dataLen = 0;
  const char* error = nullptr;
};
HeaderCheck CheckHeader(std::string_view header);
// A whole frame from its header and data (the header checked first).
Frame Decode(std::string_view header, std::string_view data);

}  // namespace win::ipc
