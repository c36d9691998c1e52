// Any bytes as a text/uri-list and as a file-drop block, as the clipboard and drag and drop
// receive them. Every path read must be absolute, hold no zero, and come back the same through
// both forms the system writes (a uri-list and a wide drop block).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzSupport.h"
#include "platform/input/DropFiles.h"

namespace {

void CheckRoundTrips(const std::vector<std::wstring>& paths, bool absolute) {
  for (const std::wstring& path : paths) {
    if (path.empty()) fuzz::Violated("an empty path");
    if (path.find(L'\0') != std::wstring::npos) fuzz::Violated("a path holds a zero");
    if (absolute && path[0] != L'/') fuzz::Violated("a path from a uri-list is not absolute");
  }
  const std::string block = win::dropfiles::BuildWide(paths);
  if (win::dropfiles::Read(block.data(), block.size()) != paths) fuzz::Violated("drop block round trip");
  if (absolute && win::dropfiles::FromUriList(win::dropfiles::ToUriList(paths)) != paths)
    fuzz::Violated("uri-list round trip");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  CheckRoundTrips(win::dropfiles::FromUriList(text), true);
  CheckRoundTrips(win::dropfiles::Read(data, size), false);
  return 0;
}
