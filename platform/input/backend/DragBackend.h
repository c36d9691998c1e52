// Drag and drop on the desktop, behind RegisterDragDrop and DoDragDrop: the XDND protocol
// when the windows are on X11, nothing otherwise (the headless model of DragDrop.cpp).
#pragma once

#include "platform/input/DragDrop.h"

namespace win::input {

// Whether any window inside the top-level window now has a drop target: the desktop's drags
// look for top-level windows that say they take drops. Any thread.
void DisplayTargetsChanged(HWND topLevel, bool any);

// Runs a drag of ours on the desktop: false when the windows are not on X11, and the drag
// is then left to the caller. Otherwise *result is DRAGDROP_S_DROP or DRAGDROP_S_CANCEL.
bool DisplayDoDragDrop(DragSourceData& data, DropSource& source, DROPEFFECT okEffects, DROPEFFECT* effect,
                       HRESULT* result);

namespace x11 {
// The drag of ours under way on this thread, so that a drop on one of our own windows reads
// its data directly rather than through the X server (whose requests this thread serves).
void SetLocalDrag(unsigned long window, DragSourceData* data);
// Its data, when `window` is that drag's window and the calling thread runs it; else null.
DragSourceData* LocalDrag(unsigned long window);
// The folder of the last direct save, as LastDirectSaveFolder answers it.
void NoteDirectSaveFolder(const std::wstring& folder);
}  // namespace x11

}  // namespace win::input
