#include "app/screen/sink/RtspMessage.h"

#include <charconv>

#include "platform/base/Ascii.h"

namespace MorvaneKeldaMain {

namespace {

constexpr std::string_view kCrLf = "\r\n";
constexpr int kMaxSearchedLines = 50;

bool ContainsNoCase(std::string_view text, std::string_view what) {
  if (what.empty()) return true;
  for (size_t i = 0; i + what.size() <= text.size(); ++i)
    if (win::base::AsciiEqualNoCase(text.substr(i, what.size()), what)) return true;
  return false;
}

}  // namespace

RtspMessage RtspMessage::Request(std::string method, std::string uri) {
  RtspMessage m;
  m._startLine = method + " " + uri + " RTSP/1.0";
  return m;
}

RtspMessage RtspMessage::Response(int status, std::string reason) {
  RtspMessage m;
  m._startLine = "RTSP/1.0 " + std::to_string(status) + " " + reason;
  return m;
}

RtspMessage& RtspMessage::Header(std::string name, std::string value) {
  _headers.emplace_back(std::move(name), std::move(value));
  return *this;
}

RtspMessage& RtspMessage::Body(std::string body) {
  Header("Content-Length", std::to_string(body.size()));
  _body = std::move(body);
  return *this;
}

std::string RtspMessage::ToString() const {
  std::string out = _startLine;
  out += kCrLf;
  for (const auto& [name, value] : _headers) {
    out += name;
    out += ": ";
    out += value;
    out += kCrLf;
  }
  out += kCrLf;
  out += _body;
  return out;
}

std::optional<RtspMessage> RtspMessage::Parse(std::string_view text) {
  const size_t headEnd = text.find("\r\n\r\n");
  if (headEnd == std::string_view::npos) return std::nullopt;
  const size_t startEnd = text.find(kCrLf);
  RtspMessage m;
  m._startLine = std::string(text.substr(0, startEnd));
  if (m._startLine.empty()) return std::nullopt;
  std::optional<size_t> contentLength;
  size_t pos = startEnd + 2;
  while (pos < headEnd + 2) {
    const size_t end = text.find(kCrLf, pos);
    const std::string_view line = text.substr(pos, end - pos);
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0) return std::nullopt;
    std::string_view value = line.substr(colon + 1);
    if (!value.empty() && value.front() == ' ') value.remove_prefix(1);
    const std::string_view name = line.substr(0, colon);
    if (win::base::AsciiEqualNoCase(name, "Content-Length")) {
      size_t n = 0;
      const auto [ptr, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
      if (ec != std::errc() || ptr != value.data() + value.size()) return std::nullopt;
      contentLength = n;
    }
    m._headers.emplace_back(std::string(name), std::string(value));
    pos = end + 2;
  }
  const std::string_view body = text.substr(headEnd + 4);
  if (body.size() != contentLength.value_or(0)) return std::nullopt;
  m._body = std::string(body);
  return m;
}

namespace rtsp_text {

std::vector<std::string_view> Words(std::string_view line) {
  std::vector<std::string_view> words;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && line[i] == ' ') ++i;
    const size_t start = i;
    while (i < line.size() && line[i] != ' ') ++i;
    if (i > start) words.push_back(line.substr(start, i - start));
  }
  return words;
}

std::optional<std::string> FirstLineToken(std::string_view message, int n) {
  const std::vector<std::string_view> words = Words(message.substr(0, message.find(kCrLf)));
  if (n < 0 || size_t(n) >= words.size()) return std::nullopt;
  return std::string(words[size_t(n)]);
}

std::optional<std::string> HeaderLine(std::string_view message, std::string_view name) {
  size_t pos = 0;
  for (int i = 0; i < kMaxSearchedLines && pos <= message.size(); ++i) {
    size_t end = message.find(kCrLf, pos);
    if (end == std::string_view::npos) end = message.size();
    const std::string_view line = message.substr(pos, end - pos);
    if (ContainsNoCase(line, name)) return std::string(line);
    if (end == message.size()) break;
    pos = end + 2;
  }
  return std::nullopt;
}

std::optional<std::string> HeaderToken(std::string_view message, std::string_view name, int n) {
  const std::optional<std::string> line = HeaderLine(message, name);
  if (!line) return std::nullopt;
  const std::vector<std::string_view> words = Words(*line);
  if (n < 0 || size_t(n) >= words.size()) return std::nullopt;
  return std::string(words[size_t(n)]);
}

std::optional<int> LeadingNumber(std::string_view token) {
  int value = 0;
  const auto [ptr, ec] = std::from_chars(token.data(), token.data() + token.size(), value);
  if (ec != std::errc() || ptr == token.data() || token.front() == '-') return std::nullopt;
  return value;
}

bool IsEnable(std::string_view message, std::string_view name) {
  const std::optional<std::string> value = HeaderToken(message, name, 1);
  return value && win::base::AsciiEqualNoCase(*value, "enable");
}

}  // namespace rtsp_text

}  // namespace MorvaneKeldaMain
