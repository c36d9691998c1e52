#include "platform/fs/ShellLink.h"

#include <algorithm>
#include <cstring>

#include "platform/text/Convert.h"

namespace win {
namespace {

// A view of bytes whose every read is checked against its end.
class Bytes {
 public:
  Bytes(const BYTE* data, size_t size) : _p(data), _n(size) {}
  size_t size() const { return _n; }
  bool U16(size_t at, uint16_t& v) const {
    if (at > _n || _n - at < 2) return false;
    v = uint16_t(_p[at] | (_p[at + 1] << 8));
    return true;
  }
  bool U32(size_t at, uint32_t& v) const {
    if (at > _n || _n - at < 4) return false;
    v = uint32_t(_p[at]) | (uint32_t(_p[at + 1]) << 8) | (uint32_t(_p[at + 2]) << 16) |
        (uint32_t(_p[at + 3]) << 24);
    return true;
  }
  bool Equals(size_t at, const BYTE* what, size_t n) const {
    return at <= _n && _n - at >= n && std::memcmp(_p + at, what, n) == 0;
  }
  Bytes Sub(size_t at, size_t n) const {
    if (at > _n) return Bytes(_p, 0);
    return Bytes(_p + at, std::min(n, _n - at));
  }
  // A zero-terminated text of 8-bit characters at at; false when no terminator comes first.
  bool Narrow(size_t at, std::string& out, size_t& end) const {
    out.clear();
    for (size_t i = at; i < _n; ++i) {
      if (_p[i] == 0) {
        end = i + 1;
        return true;
      }
      out += char(_p[i]);
    }
    return false;
  }
  // A zero-terminated UTF-16 text at at.
  bool Wide(size_t at, std::wstring& out, size_t& end) const {
    std::u16string units;
    for (size_t i = at; i + 1 < _n; i += 2) {
      const char16_t u = char16_t(_p[i] | (_p[i + 1] << 8));
      if (u == 0) {
        out = Utf16ToWide(units);
        end = i + 2;
        return true;
      }
      units += u;
    }
    return false;
  }

 private:
  const BYTE* _p;
  size_t _n;
};

// The computer's root folder ("This PC"), {20D04FE0-3AEA-1069-A2D8-08002B30309D}.
constexpr BYTE kMyComputer[16] = {0xE0, 0x4F, 0xD0, 0x20, 0xEA, 0x3A, 0x69, 0x10,
                                  0xA2, 0xD8, 0x08, 0x00, 0x2B, 0x30, 0x30, 0x9D};
constexpr BYTE kFileEntryExtension[4] = {0x04, 0x00, 0xEF, 0xBE};  // 0xBEEF0004

// The long name of a file-entry item from its 0xBEEF0004 extension block, which follows the
// primary name; the block's version tells where the name starts in it.
bool LongName(const Bytes& item, size_t from, std::wstring& name) {
  for (size_t at = from + (from & 1); at + 8 <= item.size(); at += 2) {
    if (!item.Equals(at + 4, kFileEntryExtension, 4)) continue;
    uint16_t size = 0, version = 0;
    if (!item.U16(at, size) || !item.U16(at + 2, version) || size < 8 || at + size > item.size())
      return false;
    const size_t offset = version >= 9 ? 46 : version == 8 ? 42 : version == 7 ? 38 : version >= 3 ? 20 : 0;
    if (offset == 0) return false;
    size_t end = 0;
    return item.Sub(at, size).Wide(offset, name, end) && !name.empty();
  }
  return false;
}

bool FileEntryName(const Bytes& item, std::wstring& name) {
  uint16_t ignored = 0;
  if (!item.U16(12, ignored)) return false;  // size, date, time and attributes come first
  const BYTE type = [&] {
    uint16_t head = 0;
    item.U16(2, head);
    return BYTE(head & 0xFF);
  }();
  size_t end = 0;
  std::wstring primary;
  if (type & 0x04) {
    if (!item.Wide(14, primary, end)) return false;
  } else {
    std::string narrow;
    if (!item.Narrow(14, narrow, end)) return false;
    primary = AnsiToWide(narrow);
  }
  if (!LongName(item, end, name)) name = primary;
  return !name.empty() && name.find_first_of(L"\\/") == std::wstring::npos;
}

bool PathOfIdList(const Bytes& list, std::wstring& path) {
  path.clear();
  bool root = false, drive = false;
  for (size_t at = 0;;) {
    uint16_t size = 0;
    if (!list.U16(at, size)) return false;  // no terminator inside the list
    if (size == 0) break;
    if (size < 3 || size > list.size() - at) return false;
    const Bytes item = list.Sub(at, size);
    uint16_t head = 0;
    item.U16(2, head);
    const BYTE type = BYTE(head & 0xFF);
    if (!root) {
      // The first item must be the computer itself; any other root is a virtual folder.
      if (type != 0x1F || !item.Equals(4, kMyComputer, 16)) return false;
      root = true;
    } else if (!drive) {
      std::string letter;
      size_t end = 0;
      if ((type & 0x70) != 0x20 || !item.Narrow(3, letter, end) || letter.size() < 2 || letter[1] != ':')
        return false;
      path = AnsiToWide(letter);
      if (path.back() != L'\\') path += L'\\';
      drive = true;
    } else {
      std::wstring name;
      if ((type & 0x70) != 0x30 || !FileEntryName(item, name)) return false;
      if (path.back() != L'\\') path += L'\\';
      path += name;
    }
    at += size;
  }
  return drive && path.size() < MAX_PATH;
}

void CopyOut(const std::wstring& text, wchar_t* to, size_t capacity) {
  if (!to || capacity == 0) return;
  const size_t n = std::min(text.size(), capacity - 1);
  std::wmemcpy(to, text.data(), n);
  to[n] = L'\0';
}

// The local path of the link information, Unicode where it has one.
bool PathOfLinkInfo(const Bytes& info, std::wstring& path) {
  uint32_t headerSize = 0, flags = 0, localOffset = 0, suffixOffset = 0;
  if (!info.U32(4, headerSize) || !info.U32(8, flags) || !info.U32(16, localOffset) ||
      !info.U32(24, suffixOffset))
    return false;
  if (!(flags & 0x1)) return false;  // VolumeIDAndLocalBasePath
  size_t end = 0;
  std::wstring base, suffix;
  uint32_t localUnicode = 0, suffixUnicode = 0;
  if (headerSize >= 0x24 && info.U32(28, localUnicode) && info.U32(32, suffixUnicode) && localUnicode) {
    if (!info.Wide(localUnicode, base, end)) return false;
    if (suffixUnicode) info.Wide(suffixUnicode, suffix, end);
  } else {
    std::string narrow;
    if (!info.Narrow(localOffset, narrow, end)) return false;
    base = AnsiToWide(narrow);
    if (suffixOffset && info.Narrow(suffixOffset, narrow, end)) suffix = AnsiToWide(narrow);
  }
  path = base + suffix;
  return !path.empty() && path.size() < MAX_PATH;
}

}  // namespace

BOOL SHGetPathFromIDListW(const void* idList, size_t bytes, wchar_t* path) {
  if (!path) return FALSE;
  path[0] = L'\0';
  if (!idList) return FALSE;
  std::wstring text;
  if (!PathOfIdList(Bytes(static_cast<const BYTE*>(idList), bytes), text)) return FALSE;
  CopyOut(text, path, MAX_PATH);
  return TRUE;
}

HRESULT ShellLinkW::Load(const wchar_t* path, DWORD) {
  _loaded = false;
  _path.clear();
  if (!path) return E_INVALIDARG;
  std::string data;
  if (!fs::ReadWholeFile(WideToUtf8(path), data)) return E_FAIL;
  const Bytes file(reinterpret_cast<const BYTE*>(data.data()), data.size());
  uint32_t headerSize = 0, flags = 0;
  if (!file.U32(0, headerSize) || headerSize != SHELL_LINK_HEADER_SIZE ||
      file.size() < SHELL_LINK_HEADER_SIZE || !file.Equals(4, CLSID_ShellLink, 16) || !file.U32(20, flags))
    return E_FAIL;
  size_t at = SHELL_LINK_HEADER_SIZE;
  std::wstring target;
  if (flags & SLDF_HAS_ID_LIST) {
    uint16_t listSize = 0;
    if (!file.U16(at, listSize) || listSize > file.size() - at - 2) return E_FAIL;
    PathOfIdList(file.Sub(at + 2, listSize), target);
    at += 2 + listSize;
  }
  if (flags & SLDF_HAS_LINK_INFO) {
    uint32_t infoSize = 0;
    if (!file.U32(at, infoSize) || infoSize < 0x1C || infoSize > file.size() - at) return E_FAIL;
    if (target.empty()) PathOfLinkInfo(file.Sub(at, infoSize), target);
  }
  _path = target;
  _loaded = true;
  return S_OK;
}

HRESULT ShellLinkW::GetPath(wchar_t* file, int cch, WIN32_FIND_DATAW* findData, DWORD) {
  if (findData) std::memset(findData, 0, sizeof(*findData));
  if (!_loaded) return E_FAIL;
  if (file && cch > 0) CopyOut(_path, file, size_t(cch));
  return _path.empty() ? S_FALSE : S_OK;
}

}  // namespace win
