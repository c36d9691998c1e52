#include "app/screen/sink/RTSPReceiveBuffer.h"

#include <charconv>
#include <string_view>

#include "platform/base/Ascii.h"

namespace MorvaneKeldaMain {

namespace {

constexpr std::string_view kVersion = "RTSP/1.0";

// "METHOD URI RTSP/1.0" or "RTSP/1.0 STATUS REASON".
bool IsStartLine(std::string_view line) {
  if (line.size() > kVersion.size() && line.substr(0, kVersion.size()) == kVersion &&
      line[kVersion.size()] == ' ')
    return true;
  if (line.size() <= kVersion.size() + 1) return false;
  if (line.substr(line.size() - kVersion.size()) != kVersion ||
      line[line.size() - kVersion.size() - 1] != ' ')
    return false;
  return line.front() >= 'A' && line.front() <= 'Z';
}

// The Content-Length of a header block (the start line excluded); 0 when there is none, -1
// when it is not a number.
long long ContentLength(std::string_view headers) {
  constexpr std::string_view kName = "content-length:";
  size_t pos = 0;
  while (pos < headers.size()) {
    size_t end = headers.find("\r\n", pos);
    if (end == std::string_view::npos) end = headers.size();
    std::string_view line = headers.substr(pos, end - pos);
    if (line.size() >= kName.size() && win::base::AsciiEqualNoCase(line.substr(0, kName.size()), kName)) {
      line.remove_prefix(kName.size());
      while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
      while (!line.empty() && line.back() == ' ') line.remove_suffix(1);
      unsigned long long n = 0;
      const auto [ptr, ec] = std::from_chars(line.data(), line.data() + line.size(), n);
      if (ec != std::errc() || ptr != line.data() + line.size() || line.empty() ||
          n > RTSPReceiveBuffer::kCapacity)
        return -1;
      return (long long)n;
    }
    pos = end + 2;
  }
  return 0;
}

}  // namespace

RTSPReceiveBuffer::Result RTSPReceiveBuffer::Append(const char* data, size_t length,
                                                    std::vector<std::string>& messages) {
  _data.append(data, length);
  while (TakeOne(messages)) {
  }
  if (_data.size() > kCapacity) {
    _data.clear();
    return Result::kOverflow;
  }
  return Result::kOk;
}

bool RTSPReceiveBuffer::TakeOne(std::vector<std::string>& messages) {
  // Stray lines ahead of a start line go.
  for (;;) {
    const size_t eol = _data.find("\r\n");
    if (eol == std::string::npos) return false;
    if (IsStartLine(std::string_view(_data).substr(0, eol))) break;
    _data.erase(0, eol + 2);
  }
  const size_t headEnd = _data.find("\r\n\r\n");
  if (headEnd == std::string::npos) return false;
  const size_t startEnd = _data.find("\r\n");
  const long long bodyLength =
      startEnd == headEnd ? 0
                          : ContentLength(std::string_view(_data).substr(startEnd + 2, headEnd - startEnd));
  if (bodyLength < 0) {
    // A length that cannot be read leaves no way to find the message's end: its head goes,
    // and the search starts again behind it.
    _data.erase(0, headEnd + 4);
    return true;
  }
  const size_t total = headEnd + 4 + size_t(bodyLength);
  if (_data.size() < total) return false;
  messages.push_back(_data.substr(0, total));
  _data.erase(0, total);
  return true;
}

}  // namespace MorvaneKeldaMain
