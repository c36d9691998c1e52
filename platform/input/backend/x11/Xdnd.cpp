#include "platform/input/backend/x11/Xdnd.h"

#include <cstring>

#include "platform/input/DropFiles.h"
#include "platform/text/Convert.h"

namespace win::input::x11 {
namespace {

constexpr DWORD kMkAlt = 0x20;

bool Usable(const std::wstring& name) {
  return !name.empty() && name != L"." && name != L".." && name.find_first_of(L"/\\") == std::wstring::npos;
}

}  // namespace

DROPEFFECT EffectOfAction(std::string_view action) {
  if (action == "XdndActionCopy" || action == "XdndActionPrivate" || action == "XdndActionDirectSave")
    return DROPEFFECT_COPY;
  if (action == "XdndActionMove") return DROPEFFECT_MOVE;
  if (action == "XdndActionLink") return DROPEFFECT_LINK;
  return DROPEFFECT_NONE;
}

std::string ActionOfEffect(DROPEFFECT effect, DROPEFFECT preferred) {
  for (DROPEFFECT e : {preferred, DROPEFFECT_COPY, DROPEFFECT_MOVE, DROPEFFECT_LINK}) {
    if (!(effect & e) || (e & (e - 1))) continue;  // one effect at a time
    if (e == DROPEFFECT_COPY) return "XdndActionCopy";
    if (e == DROPEFFECT_MOVE) return "XdndActionMove";
    if (e == DROPEFFECT_LINK) return "XdndActionLink";
  }
  return {};
}

DROPEFFECT RequestedEffect(DROPEFFECT allowed, DWORD keyState) {
  const bool ctrl = keyState & MK_CONTROL, shift = keyState & MK_SHIFT;
  const DROPEFFECT asked = ctrl && shift ? DROPEFFECT_LINK
                           : ctrl        ? DROPEFFECT_COPY
                           : shift       ? DROPEFFECT_MOVE
                                         : 0;
  if (asked & allowed) return asked;
  for (DROPEFFECT e : {DROPEFFECT_COPY, DROPEFFECT_MOVE, DROPEFFECT_LINK})
    if (allowed & e) return e;
  return DROPEFFECT_NONE;
}

DWORD KeyStateOf(unsigned mask) {
  DWORD state = 0;
  if (mask & (1u << 8)) state |= MK_LBUTTON;   // Button1Mask
  if (mask & (1u << 9)) state |= MK_MBUTTON;   // Button2Mask
  if (mask & (1u << 10)) state |= MK_RBUTTON;  // Button3Mask
  if (mask & (1u << 0)) state |= MK_SHIFT;     // ShiftMask
  if (mask & (1u << 2)) state |= MK_CONTROL;   // ControlMask
  if (mask & (1u << 3)) state |= kMkAlt;       // Mod1Mask
  return state;
}

std::vector<std::wstring> VirtualFileNames(std::string_view block) {
  std::vector<std::wstring> names;
  UINT count = 0;
  if (block.size() < sizeof(count)) return names;
  std::memcpy(&count, block.data(), sizeof(count));
  const size_t records = (block.size() - sizeof(count)) / sizeof(FILEDESCRIPTORW);
  if (count > records) return names;
  for (UINT i = 0; i < count; ++i) {
    FILEDESCRIPTORW d;
    std::memcpy(&d, block.data() + sizeof(count) + i * sizeof(FILEDESCRIPTORW), sizeof(d));
    size_t n = 0;
    while (n < 260 && d.cFileName[n]) ++n;
    std::wstring name = Utf16ToWide(std::u16string_view(d.cFileName, n));
    names.push_back(Usable(name) ? name : std::wstring());
  }
  return names;
}

std::optional<std::string> DirectSavePath(std::string_view uri, std::wstring_view offered) {
  const std::wstring name(offered);
  if (!Usable(name)) return std::nullopt;
  // The URI may come with a line end or a zero after it.
  while (!uri.empty() && (uri.back() == '\0' || uri.back() == '\n' || uri.back() == '\r'))
    uri.remove_suffix(1);
  const std::string path = dropfiles::LocalFilePath(uri);
  if (path.empty() || path[0] != '/') return std::nullopt;
  const size_t slash = path.rfind('/');
  if (path.substr(slash + 1) != WideToUtf8(name)) return std::nullopt;
  // Every part before the name is a plain folder name.
  for (size_t at = 1; at <= slash;) {
    const size_t next = path.find('/', at);
    const std::string_view part = std::string_view(path).substr(at, next - at);
    if (part == "." || part == "..") return std::nullopt;
    at = next + 1;
  }
  return path;
}

}  // namespace win::input::x11
