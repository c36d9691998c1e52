// The shell's file-drop block (CF_HDROP): a DROPFILES header, then the paths one after the
// other, each closed by a zero, and one more zero after the last. fWide tells whether the
// paths are UTF-16 (little-endian units, whatever wchar_t is here) or 8-bit "ANSI" text
// (UTF-8 on this system). The clipboard and drag and drop both carry it; on X11 it travels
// as a text/uri-list of file URIs.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/base/Export.h"
#include "platform/win/WinDef.h"

PLATFORM_API_BEGIN

namespace win {

struct DROPFILES {
  DWORD pFiles;  // offset of the first path from the start of the block
  POINT pt;
  BOOL fNC;
  BOOL fWide;
};
static_assert(sizeof(DROPFILES) == 20 && offsetof(DROPFILES, fWide) == 16, "the shell's layout");

// With index 0xFFFFFFFF the number of paths; with a null buffer the length of path `index`
// in characters (without the terminator); otherwise copies at most cch - 1 characters of it
// and a terminator into file and answers the count copied. 0 for an index past the end or a
// handle that names no block. Reads wide and 8-bit blocks alike and never past the block.
UINT DragQueryFileW(HDROP drop, UINT index, wchar_t* file, UINT cch);

namespace dropfiles {

// The paths of a block of `bytes` bytes; empty when the header is cut short or points
// outside the block.
std::vector<std::wstring> Read(const void* block, size_t bytes);
// A wide block (fWide 1) holding the paths.
std::string BuildWide(const std::vector<std::wstring>& paths);

// text/uri-list (RFC 2483): one "file://" URI per absolute path, its UTF-8 bytes
// percent-encoded outside the unreserved characters and '/', each line closed by CR LF.
// Paths that are not absolute have no file URI and are left out.
std::string ToUriList(const std::vector<std::wstring>& paths);
// The local path (UTF-8) of one file URI: without a host, or of "localhost" or this machine's
// name; empty for other schemes, other hosts, relative paths and paths that decode to a
// zero byte (%00). The query and fragment are not part of the path.
std::string LocalFilePath(std::string_view uri);
// The local paths of a uri-list (each as LocalFilePath takes it; comment lines and URIs that
// name no local file are skipped); LF alone also ends a line.
std::vector<std::wstring> FromUriList(std::string_view text);

}  // namespace dropfiles
}  // namespace win

PLATFORM_API_END
