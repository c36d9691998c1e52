#include "corvex/files/ShellFolderPath.h"

#include "platform/fs/Fs.h"

namespace corvex {
namespace {

struct Token {
  const wchar_t* text;
  int csidl;
};

// In the order in which they are tried: "%CSIDL_SYSTEMX86%" before its prefix "%CSIDL_SYSTEM%".
constexpr Token kTokens[] = {
    {L"%CSIDL_WINDOWS%", win::CSIDL_WINDOWS},
    {L"%CSIDL_SYSTEMX86%", win::CSIDL_SYSTEMX86},
    {L"%CSIDL_SYSTEM%", win::CSIDL_SYSTEM},
    {L"%CSIDL_PROGRAM_FILES%", win::CSIDL_PROGRAM_FILES},
    {L"%CSIDL_PROGRAM_FILESX86%", win::CSIDL_PROGRAM_FILESX86},
    {L"%CSIDL_COMMON_APPDATA%", win::CSIDL_COMMON_APPDATA},
};

// Paths are case-sensitive here, so only the names are matched without regard to case; the
// rest of the path keeps its case.
void ReplaceNoCase(CString& text, const wchar_t* from, const wchar_t* to) {
  const std::wstring key = win::FoldCase(std::wstring_view(from));
  std::wstring folded = win::FoldCase(text.str());
  std::wstring out;
  size_t pos = 0;
  for (size_t hit; (hit = folded.find(key, pos)) != std::wstring::npos; pos = hit + key.size()) {
    out.append(text.str(), pos, hit - pos);
    out += to;
  }
  out.append(text.str(), pos, std::wstring::npos);
  text = CString(std::move(out));
}

}  // namespace

CString ExpandShellFolderPath(const CString& path) {
  for (const Token& token : kTokens) {
    const CString text(token.text);
    if (path.Left(text.GetLength()) != text) continue;
    wchar_t folder[MAX_PATH] = {};
    if (win::SHGetFolderPathW(nullptr, token.csidl, nullptr, 0, folder) == win::S_OK) {
      CString out(path);
      out.Replace(token.text, folder);
      return out;
    }
    break;
  }
  wchar_t expanded[MAX_PATH] = {};
  const DWORD n = win::ExpandEnvironmentStringsW(path, expanded, MAX_PATH);
  if (n == 0 || n > MAX_PATH) return CString();
  wchar_t longForm[MAX_PATH] = {};
  const DWORD m = win::GetLongPathNameW(expanded, longForm, MAX_PATH);
  return (m > 0 && m < MAX_PATH) ? CString(longForm) : CString(expanded);
}

bool ResolveExistingPath(CString path, CString& out) {
  out = ExpandShellFolderPath(path);
  if (!out.IsEmpty() && win::PathFileExistsW(out)) return true;
  CString wide32(path);
  ReplaceNoCase(wide32, L"CSIDL_SYSTEM", L"CSIDL_SYSTEMX86");
  ReplaceNoCase(wide32, L"CSIDL_PROGRAM_FILES", L"CSIDL_PROGRAM_FILESX86");
  ReplaceNoCase(wide32, L"%PROGRAMFILES%", L"%PROGRAMFILES(X86)%");
  out = ExpandShellFolderPath(wide32);
  return !out.IsEmpty() && win::PathFileExistsW(out);
}

}  // namespace corvex
