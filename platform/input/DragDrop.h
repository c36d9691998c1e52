// Drop targets: what a window that accepts drags registers, and what a drag hands it.
//
// A window registers one target; a drag over the window (or over a child of it without a
// target of its own) reaches it as enter, over, and then drop or leave, each with the key
// state (MK_*) and the pointer's screen position, answering the effect it would take. The
// calls come on the thread that registered the target. Without a display, tests drive drags
// (WinTest.h); on a display the desktop's drag protocol does.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/win/WinUser.h"
#include "platform/base/Export.h"

PLATFORM_API_BEGIN

namespace win {

using DROPEFFECT = DWORD;
constexpr DROPEFFECT DROPEFFECT_NONE = 0;
constexpr DROPEFFECT DROPEFFECT_COPY = 1;
constexpr DROPEFFECT DROPEFFECT_MOVE = 2;
constexpr DROPEFFECT DROPEFFECT_LINK = 4;
constexpr DROPEFFECT DROPEFFECT_SCROLL = 0x80000000;

constexpr HRESULT DRAGDROP_E_NOTREGISTERED = int32_t(0x80040100);
constexpr HRESULT DRAGDROP_E_ALREADYREGISTERED = int32_t(0x80040101);
constexpr HRESULT DRAGDROP_E_INVALIDHWND = int32_t(0x80040102);

// What a drag carries: its formats, and each format's block in the Windows layout (CF_HDROP a
// DROPFILES block, text zero-terminated), read when asked for.
class DropData {
 public:
  virtual ~DropData() = default;
  virtual std::vector<UINT> Formats() = 0;
  virtual std::optional<std::string> Data(UINT format) = 0;
};

class DropTarget {
 public:
  virtual ~DropTarget() = default;
  // `effect` comes in as the effects the source allows and goes out as the one chosen.
  virtual void DragEnter(DropData& data, DWORD keyState, POINT screen, DROPEFFECT* effect) = 0;
  virtual void DragOver(DWORD keyState, POINT screen, DROPEFFECT* effect) = 0;
  virtual void DragLeave() = 0;
  virtual void Drop(DropData& data, DWORD keyState, POINT screen, DROPEFFECT* effect) = 0;
};

// S_OK, DRAGDROP_E_INVALIDHWND for a handle that names no window of this process,
// DRAGDROP_E_ALREADYREGISTERED for a window that has one. The target must outlive its
// registration; a window's destruction revokes it.
HRESULT RegisterDragDrop(HWND hwnd, DropTarget* target);
HRESULT RevokeDragDrop(HWND hwnd);

namespace input {
// The target a drag over the window reaches: its own, or its nearest ancestor's; null when
// none.
DropTarget* FindDropTarget(HWND hwnd);
}  // namespace input

}  // namespace win

PLATFORM_API_END
