// The text files and records the phone's features read: lines and separated fields.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace features {

// The lines of a text, each without its LF and a CR before it; a last LF ends the last line.
std::vector<std::string> SplitLines(const std::string& text);
// The text cut at each whole occurrence of the separator, left to right; empty fields count.
std::vector<std::wstring> SplitFields(const std::wstring& text, std::wstring_view separator);

}  // namespace features
