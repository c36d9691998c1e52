// The header lines of requests and answers: the text a caller adds to a request, and the
// status line and header lines of an answer as they arrive one by one. Both come from outside
// (a caller's text, a server), so neither is trusted to be well formed.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>
#include "platform/base/Export.h"

PLATFORM_API_BEGIN

namespace win::http {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// The text without blanks, tabs and line ends at either end.
std::string TrimSpace(std::string_view text);
// The value of the first header of that name (compared without regard to ASCII case), or null.
const std::string* FindHeader(const HeaderList& list, std::string_view name);

// "Name: value" lines separated by CR LF or LF, appended to out; false for a line without a
// name, a name with a blank or a control character, or a value with a control character other
// than a tab (a lone CR would split the request's header there); out may then hold the lines
// before it.
bool ParseHeaderLines(std::string_view text, HeaderList& out);

enum class HeadLine {
  Status,  // "HTTP/..." started a new answer: status set, headers emptied
  Header,  // a header, or the continuation of the last one, was added
  End,     // the blank line that ends an answer's head
  Other,   // nothing that counts (a line without a colon)
};
// One line of an answer's head, with or without its line end.
HeadLine ReadHeadLine(std::string_view line, long& status, HeaderList& headers);

}  // namespace win::http

PLATFORM_API_END
