// Any bytes as a file name that the phone or a web page gives, joined onto a folder of ours as
// the downloads do. An accepted name may only ever name something inside that folder.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "corvex/SafeNames.h"
#include "platform/text/Convert.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::wstring name = win::Utf8ToWide(std::string(reinterpret_cast<const char*>(data), size));
  const CString folder(L"/home/user/.cache/kelda/Avatar");
  CString joined;
  if (!corvex::JoinUnderFolder(folder, CString(name), joined)) return 0;
  const std::wstring& path = joined.str();
  const std::wstring prefix = folder.str() + L"/";
  if (path.compare(0, prefix.size(), prefix) != 0) fuzz::Violated("the path does not start in the folder");
  std::vector<std::wstring> parts;
  if (!corvex::SplitRelativeName(path.substr(prefix.size()), parts) || parts.empty())
    fuzz::Violated("the joined rest is no relative name");
  for (const std::wstring& part : parts)
    if (part == L"." || part == L".." || part.find(L'\0') != std::wstring::npos ||
        part.find(L'\\') != std::wstring::npos)
      fuzz::Violated("a component that leaves the folder");
  return 0;
}
