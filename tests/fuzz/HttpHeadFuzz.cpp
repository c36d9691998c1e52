// Any bytes as the head of an HTTP answer, cut into lines as they arrive, and as the header
// text a caller adds to a request.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "FuzzSupport.h"
#include "platform/http/HeadLines.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  long status = 0;
  win::http::HeaderList headers;
  for (size_t start = 0; start < text.size();) {
    const size_t end = text.find('\n', start);
    const size_t next = end == std::string_view::npos ? text.size() : end + 1;
    if (win::http::ReadHeadLine(text.substr(start, next - start), status, headers) ==
            win::http::HeadLine::Status &&
        status != 0 && (status < 100 || status > 999))
      fuzz::Violated("a status that is no three-digit code");
    start = next;
  }
  (void)win::http::FindHeader(headers, "Content-Length");
  win::http::HeaderList request;
  if (win::http::ParseHeaderLines(text, request))
    for (const auto& [name, value] : request)
      if (name.empty() || name.find_first_of(" \t\r\n:") != std::string::npos)
        fuzz::Violated("a request header without a proper name");
  return 0;
}
