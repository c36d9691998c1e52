// Any bytes as a shortcut file for the shell's link object, and as an item-ID list.
#include <cstddef>
#include <cstdint>
#include <cwchar>

#include "FuzzSupport.h"
#include "platform/fs/ShellLink.h"
#include "platform/text/Convert.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = fuzz::WriteInput("in.lnk", data, size);
  win::ShellLinkW link;
  wchar_t target[MAX_PATH];
  if (link.Load(win::Utf8ToWide(path).c_str(), 0) == win::S_OK &&
      link.GetPath(target, MAX_PATH, nullptr, 0) == win::S_OK && wcsnlen(target, MAX_PATH) == MAX_PATH)
    fuzz::Violated("an unterminated target");
  wchar_t fromList[MAX_PATH];
  if (win::SHGetPathFromIDListW(data, size, fromList) && wcsnlen(fromList, MAX_PATH) == MAX_PATH)
    fuzz::Violated("an unterminated path from the list");
  return 0;
}
