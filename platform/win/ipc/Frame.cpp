#include "platform/win/ipc/Frame.h"

#include <cstring>

namespace win::ipc {
namespace {

template <typename T>
void Put(std::string& out, size_t at, T value) {
  for (size_t i = 0; i < sizeof(T); ++i) out[at + i] = char(uint8_t(uint64_t(value) >> (8 * i)));
}

template <typename T>
T Get(std::string_view in, size_t at) {
  uint64_t v = 0;
  for (size_t i = 0; i < sizeof(T); ++i) v |= uint64_t(uint8_t(in[at + i])) << (8 * i);
  return T(v);
}

}  // namespace

std::string Encode(const Frame& frame) {
  std::string out(layout::kHeaderSize, '\0');
  std::memcpy(out.data() + layout::kMagic, kMagic, sizeof(kMagic));
  Put<uint32_t>(out, layout::kKind, uint32_t(frame.kind));
  Put<uint32_t>(out, layout::kSeq, frame.seq);
  Put<uint64_t>(out, layout::kLocalIndex, frame.localIndex);
  Put<uint32_t>(out, layout::kMsg, frame.msg);
  Put<uint64_t>(out, layout::kWParam, frame.wParam);
  Put<int64_t>(out, layout::kLParam, frame.lParam);
  Put<uint32_t>(out, layout::kDataLen, uint32_t(frame.data.size()));
  out += frame.data;
  return out;
}

HeaderCheck CheckHeader(std::string_view header) {
  HeaderCheck check;
  if (header.size() < layout::kHeaderSize) {
    check.error = "short header";
    return check;
  }
  if (std::memcmp(header.data() + layout::kMagic, kMagic, sizeof(kMagic)) != 0) {
    check.error = "bad magic";
    return check;
  }
  const uint32_t kind = Get<uint32_t>(header, layout::kKind);
  if (kind < uint32_t(FrameKind::Post) || kind > uint32_t(FrameKind::LastActivePopup)) {
    check.error = "unknown kind";
    return check;
  }
  check.dataLen = Get<uint32_t>(header, layout::kDataLen);
  if (check.dataLen > kMaxData) {
    check.error = "data too long";
    return check;
  }
  check.ok = true;
  return check;
}

Frame Decode(std::string_view header, std::string_view data) {
  Frame frame;
  frame.kind = FrameKind(Get<uint32_t>(header, layout::kKind));
  frame.seq = Get<uint32_t>(header, layout::kSeq);
  frame.localIndex = Get<uint64_t>(header, layout::kLocalIndex);
  frame.msg = Get<uint32_t>(header, layout::kMsg);
  frame.wParam = Get<uint64_t>(header, layout::kWParam);
  frame.lParam = Get<int64_t>(header, layout::kLParam);
  frame.data.assign(data);
  return frame;
}

}  // namespace win::ipc
