#include "platform/http/HeadLines.h"

#include <algorithm>

#include "platform/base/Ascii.h"

namespace win::http {

std::string TrimSpace(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return std::string();
  return std::string(text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1));
}

const std::string* FindHeader(const HeaderList& list, std::string_view name) {
  for (const auto& [n, v] : list)
    if (base::AsciiEqualNoCase(n, name)) return &v;
  return nullptr;
}

bool ParseHeaderLines(std::string_view text, HeaderList& out) {
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string line = TrimSpace(text.substr(start, end - start));
    start = end + 1;
    if (line.empty()) continue;
    const size_t colon = line.find(':');
    if (colon == 0 || colon == std::string::npos) return false;
    const std::string name = TrimSpace(std::string_view(line).substr(0, colon));
    const std::string value = TrimSpace(std::string_view(line).substr(colon + 1));
    // A carriage return or a zero inside a line would reach the server as a line of its own
    // (or end the text there): such a header is refused, and with it the whole text.
    auto control = [](unsigned char c) { return c < 0x20 || c == 0x7F; };
    if (name.empty() ||
        std::any_of(name.begin(), name.end(), [&](unsigned char c) { return control(c) || c == ' '; }))
      return false;
    if (std::any_of(value.begin(), value.end(), [&](unsigned char c) { return control(c) && c != '\t'; }))
      return false;
    out.emplace_back(name, value);
  }
  return true;
}

HeadLine ReadHeadLine(std::string_view line, long& status, HeaderList& headers) {
  if (line.substr(0, 5) == "HTTP/") {
    // A new answer: a redirect's target, or the final answer after "100 Continue". The code
    // is the three digits after the first blank, the first of them not 0; anything else is no
    // status (0).
    headers.clear();
    status = 0;
    const size_t space = line.find(' ');
    if (space != std::string_view::npos) {
      long code = 0;
      size_t digits = 0;
      for (size_t i = space + 1; i < line.size() && digits < 3 && line[i] >= '0' && line[i] <= '9';
           ++i, ++digits)
        code = code * 10 + (line[i] - '0');
      const size_t after = space + 1 + digits;
      if (digits == 3 && code >= 100 && (after == line.size() || line[after] < '0' || line[after] > '9'))
        status = code;
    }
    return HeadLine::Status;
  }
  if (line == "\r\n" || line == "\n" || line.empty()) return HeadLine::End;
  if ((line[0] == ' ' || line[0] == '\t') && !headers.empty()) {
    const std::string more = TrimSpace(line);
    if (!more.empty()) headers.back().second += " " + more;
    return HeadLine::Header;
  }
  const size_t colon = line.find(':');
  if (colon == std::string_view::npos) return HeadLine::Other;
  headers.emplace_back(TrimSpace(line.substr(0, colon)), TrimSpace(line.substr(colon + 1)));
  return HeadLine::Header;
}

}  // namespace win::http
