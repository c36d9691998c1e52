#include "platform/input/DropFiles.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <cwchar>

#include <unistd.h>

#include "platform/base/Ascii.h"
#include "platform/input/GlobalMemory.h"
#include "platform/text/Convert.h"

namespace win {
namespace dropfiles {

std::vector<std::wstring> Read(const void* block, size_t bytes) {
  std::vector<std::wstring> paths;
  if (!block || bytes < sizeof(DROPFILES)) return paths;
  DROPFILES header;
  std::memcpy(&header, block, sizeof(header));
  if (header.pFiles < sizeof(DROPFILES) || header.pFiles > bytes) return paths;
  const auto* p = static_cast<const unsigned char*>(block) + header.pFiles;
  const size_t n = bytes - header.pFiles;
  if (header.fWide) {
    std::u16string units;
    for (size_t i = 0; i + 1 < n; i += 2) {
      const char16_t u = char16_t(p[i] | (p[i + 1] << 8));
      if (u != 0) {
        units.push_back(u);
        continue;
      }
      if (units.empty()) break;  // the second zero closes the list
      paths.push_back(Utf16ToWide(units));
      units.clear();
    }
    if (!units.empty()) paths.push_back(Utf16ToWide(units));  // a block cut short: keep what is there
  } else {
    std::string text;
    for (size_t i = 0; i < n; ++i) {
      if (p[i] != 0) {
        text.push_back(char(p[i]));
        continue;
      }
      if (text.empty()) break;
      paths.push_back(AnsiToWide(text));
      text.clear();
    }
    if (!text.empty()) paths.push_back(AnsiToWide(text));
  }
  return paths;
}

std::string BuildWide(const std::vector<std::wstring>& paths) {
  std::string block(sizeof(DROPFILES), '\0');
  DROPFILES header{};
  header.pFiles = sizeof(DROPFILES);
  header.fWide = TRUE;
  std::memcpy(block.data(), &header, sizeof(header));
  for (const auto& path : paths) block += WideToUtf16LeBytes(path, true);
  block.append(2, '\0');
  return block;
}

namespace {

bool Unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~' || c == '/';
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::string PercentDecode(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size() && HexValue(s[i + 1]) >= 0 && HexValue(s[i + 2]) >= 0) {
      out.push_back(char(HexValue(s[i + 1]) * 16 + HexValue(s[i + 2])));
      i += 2;
    } else {
      out.push_back(s[i]);
    }
  }
  return out;
}

bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && base::AsciiEqualNoCase(s.substr(0, prefix.size()), prefix);
}

// The name of this machine, as file managers write it into file URIs.
bool IsThisHost(std::string_view host) {
  char name[256] = {};
  if (gethostname(name, sizeof(name) - 1) != 0 || !name[0]) return false;
  return host.size() == std::strlen(name) && StartsWithNoCase(host, name);
}

// The local path of one file URI, or empty.
std::string LocalPath(std::string_view uri) {
  if (!StartsWithNoCase(uri, "file:")) return {};
  std::string_view rest = uri.substr(5);
  if (rest.substr(0, 2) == "//") {
    rest.remove_prefix(2);
    const size_t slash = rest.find('/');
    if (slash == std::string_view::npos) return {};
    const std::string_view host = rest.substr(0, slash);
    if (!host.empty() && !(host.size() == 9 && StartsWithNoCase(host, "localhost")) && !IsThisHost(host))
      return {};
    rest.remove_prefix(slash);
  }
  if (rest.empty() || rest[0] != '/') return {};
  const size_t end = rest.find_first_of("?#");
  std::string path = PercentDecode(rest.substr(0, end));
  // A decoded zero would end the path early in a file-drop block, and what follows it
  // would be read as a path of its own: such an entry names no file.
  if (path.find('\0') != std::string::npos) return {};
  return path;
}

}  // namespace

std::string LocalFilePath(std::string_view uri) { return LocalPath(uri); }

std::string ToUriList(const std::vector<std::wstring>& paths) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const auto& path : paths) {
    if (path.empty() || path[0] != L'/') continue;
    out += "file://";
    for (unsigned char c : WideToUtf8(path)) {
      if (Unreserved(c)) {
        out.push_back(char(c));
      } else {
        out.push_back('%');
        out.push_back(kHex[c >> 4]);
        out.push_back(kHex[c & 15]);
      }
    }
    out += "\r\n";
  }
  return out;
}

std::vector<std::wstring> FromUriList(std::string_view text) {
  std::vector<std::wstring> paths;
  while (!text.empty()) {
    const size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line[0] == '#') continue;
    const std::string path = LocalPath(line);
    if (!path.empty()) paths.push_back(Utf8ToWide(path));
  }
  return paths;
}

}  // namespace dropfiles

UINT DragQueryFileW(HDROP drop, UINT index, wchar_t* file, UINT cch) {
  const SIZE_T bytes = GlobalSize(drop);
  const void* block = bytes ? GlobalLock(drop) : nullptr;
  if (!block) return 0;
  const std::vector<std::wstring> paths = dropfiles::Read(block, bytes);
  GlobalUnlock(drop);
  if (index == 0xFFFFFFFF) return UINT(paths.size());
  if (index >= paths.size()) return 0;
  const std::wstring& path = paths[index];
  if (!file) return UINT(path.size());
  if (cch == 0) return 0;
  const size_t n = std::min<size_t>(path.size(), cch - 1);
  std::wmemcpy(file, path.data(), n);
  file[n] = L'\0';
  return UINT(n);
}

}  // namespace win
