#include "app/features/TextFields.h"

namespace features {

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    start = end + 1;
  }
  return lines;
}

std::vector<std::wstring> SplitFields(const std::wstring& text, std::wstring_view separator) {
  std::vector<std::wstring> fields;
  size_t at = 0;
  for (;;) {
    const size_t next = text.find(separator, at);
    if (next == std::wstring::npos) {
      fields.push_back(text.substr(at));
      return fields;
    }
    fields.push_back(text.substr(at, next - at));
    at = next + separator.size();
  }
}

}  // namespace features
