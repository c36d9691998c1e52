// Windows shortcut files (the Shell Link Binary File Format): the shell's link object and the
// conversion of an item-ID list to a file-system path.
//
// Every read is bounded by the bytes of the file or list: a truncated or malformed shortcut is
// a clean failure, never a read past its end. The target is the Windows path the link names
// ("C:\Users\...", backslashes kept): this system has no drive letters, so a caller that
// looks for the target finds it only where such a path exists. Only the items of a path on a
// drive are understood (the computer's root, the drive, folder and file entries with their
// long names); a link to a virtual folder (the control panel, a library, a network place) has
// no file-system path.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/base/Export.h"
#include "platform/fs/Fs.h"

PLATFORM_API_BEGIN

namespace win {

constexpr DWORD SHELL_LINK_HEADER_SIZE = 0x4C;
constexpr DWORD SLDF_HAS_ID_LIST = 0x1;
constexpr DWORD SLDF_HAS_LINK_INFO = 0x2;
// CLSID_ShellLink, {00021401-0000-0000-C000-000000000046}, as stored (little-endian fields).
inline constexpr BYTE CLSID_ShellLink[16] = {0x01, 0x14, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00,
                                             0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};

// SHGetPathFromIDList, with the size of the list in bytes (the list may be shorter: it ends
// at its zero-sized terminator). path holds MAX_PATH characters; TRUE when the list names a
// file-system path that fits, else FALSE and path empty.
BOOL SHGetPathFromIDListW(const void* idList, size_t bytes, wchar_t* path);

// The shell's link object (IShellLinkW with its IPersistFile) over one shortcut file.
class ShellLinkW {
 public:
  // IPersistFile::Load: reads and checks the whole file (header size, class identifier, the
  // item-ID list and link information when its flags announce them). E_FAIL for a file that
  // cannot be read or is no shortcut.
  HRESULT Load(const wchar_t* path, DWORD mode);
  // IShellLinkW::GetPath: the target from the item-ID list, else from the link information's
  // local path; at most cch characters with the terminator. S_FALSE with an empty text when
  // the link has no file-system target, E_FAIL before a successful Load.
  HRESULT GetPath(wchar_t* file, int cch, WIN32_FIND_DATAW* findData, DWORD flags);

 private:
  bool _loaded = false;
  std::wstring _path;
};

}  // namespace win

PLATFORM_API_END
