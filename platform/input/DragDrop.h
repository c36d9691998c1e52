// Drop targets: what a window that accepts drags registers, and what a drag hands it; and
// drags of ours (DoDragDrop).
//
// A window registers one target; a drag over the window (or over a child of it without a
// target of its own) reaches it as enter, over, and then drop or leave, each with the key
// state (MK_*) and the pointer's screen position, answering the effect it would take. The
// calls come on the thread that registered the target. Without a display, tests drive drags
// (WinTest.h); on a display the desktop's drag protocol does.
//
// A drag of ours runs modally on the calling thread, which keeps handling its messages: the
// source is asked on every input event (and every 50 ms) whether to go on, drop or cancel,
// and told each change of the effect that the target under the pointer would take. Its data
// may hold virtual files: "FileGroupDescriptorW" names them and "FileContents" writes each.
// On the desktop a file manager that saves directly (XDS) gets the file written into the
// folder it names; other targets get a file list of copies in the run folder.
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
constexpr HRESULT DRAGDROP_S_DROP = 0x00040100;
constexpr HRESULT DRAGDROP_S_CANCEL = 0x00040101;
constexpr HRESULT DRAGDROP_S_USEDEFAULTCURSORS = 0x00040102;

// The shell's description of virtual files: a count, then one record per file. Names are
// UTF-16 as in the Windows layout (596 bytes for one file), whatever wchar_t is here.
constexpr DWORD FD_ATTRIBUTES = 0x00000004;
constexpr DWORD FD_FILESIZE = 0x00000040;
struct FILEDESCRIPTORW {
  DWORD dwFlags;
  GUID clsid;
  LONG sizel[2];
  LONG pointl[2];
  DWORD dwFileAttributes;
  DWORD ftCreationTime[2];
  DWORD ftLastAccessTime[2];
  DWORD ftLastWriteTime[2];
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  char16_t cFileName[260];
};
struct FILEGROUPDESCRIPTORW {
  UINT cItems;
  FILEDESCRIPTORW fgd[1];
};
static_assert(sizeof(FILEDESCRIPTORW) == 592 && sizeof(FILEGROUPDESCRIPTORW) == 596, "the shell's layout");
inline constexpr const wchar_t* CFSTR_FILEDESCRIPTORW = L"FileGroupDescriptorW";
inline constexpr const wchar_t* CFSTR_FILECONTENTS = L"FileContents";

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

// What a drag of ours carries, with the contents of its virtual files.
class DragSourceData : public DropData {
 public:
  // Writes the content of format (FileContents) for virtual file `index` into the open file;
  // false when it cannot.
  virtual bool WriteFile(UINT format, LONG index, int fd) = 0;
};

class DropSource {
 public:
  virtual ~DropSource() = default;
  // S_OK goes on, DRAGDROP_S_DROP drops, DRAGDROP_S_CANCEL (or anything else) cancels.
  virtual HRESULT QueryContinueDrag(BOOL escapePressed, DWORD keyState) = 0;
  // S_OK: the source set the cursor itself; DRAGDROP_S_USEDEFAULTCURSORS: the drag's own.
  virtual HRESULT GiveFeedback(DROPEFFECT effect) = 0;
};

// DRAGDROP_S_DROP with the effect the target took (DROPEFFECT_NONE when it took nothing), or
// DRAGDROP_S_CANCEL; E_INVALIDARG without data, source or effect.
HRESULT DoDragDrop(DragSourceData* data, DropSource* source, DROPEFFECT okEffects, DROPEFFECT* effect);

// S_OK, DRAGDROP_E_INVALIDHWND for a handle that names no window of this process,
// DRAGDROP_E_ALREADYREGISTERED for a window that has one. The target must outlive its
// registration; a window's destruction revokes it.
HRESULT RegisterDragDrop(HWND hwnd, DropTarget* target);
HRESULT RevokeDragDrop(HWND hwnd);

namespace input {
// The target a drag over the window reaches: its own, or its nearest ancestor's; null when
// none.
DropTarget* FindDropTarget(HWND hwnd);
// The folder into which a file manager saved a virtual file of ours (XDS) during the last drag
// of ours on the display; empty when none did.
std::wstring LastDirectSaveFolder();
}  // namespace input

}  // namespace win

PLATFORM_API_END
