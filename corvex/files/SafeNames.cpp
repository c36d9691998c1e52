#include "corvex/SafeNames.h"

namespace corvex {
namespace {

bool IsSeparator(wchar_t c) { return c == L'/' || c == L'\\'; }

bool StartsWithDrive(const std::wstring& name) {
  return name.size() >= 2 && name[1] == L':' &&
         ((name[0] >= L'A' && name[0] <= L'Z') || (name[0] >= L'a' && name[0] <= L'z'));
}

}  // namespace

bool SplitRelativeName(const std::wstring& relative, std::vector<std::wstring>& components) {
  components.clear();
  if (relative.empty() || IsSeparator(relative[0]) || StartsWithDrive(relative)) return false;
  if (relative.find(L'\0') != std::wstring::npos) return false;
  std::wstring part;
  for (size_t i = 0; i <= relative.size(); ++i) {
    if (i < relative.size() && !IsSeparator(relative[i])) {
      part.push_back(relative[i]);
      continue;
    }
    if (part == L"." || part == L"..") return false;
    if (!part.empty()) components.push_back(part);
    part.clear();
  }
  return !components.empty();
}

bool JoinUnderFolder(const CString& folder, const CString& relative, CString& out) {
  std::vector<std::wstring> components;
  if (folder.IsEmpty() || !SplitRelativeName(relative.str(), components)) return false;
  std::wstring joined = folder.str();
  if (joined.empty() || joined.back() != L'/') joined.push_back(L'/');
  for (size_t i = 0; i < components.size(); ++i) {
    if (i) joined.push_back(L'/');
    joined += components[i];
  }
  if (IsSeparator(relative.str().back())) joined.push_back(L'/');
  out = CString(std::move(joined));
  return true;
}

}  // namespace corvex
