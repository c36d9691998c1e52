// The parts of drag and drop on X11 that need no connection: the XDND actions as drop
// effects, the key state, the names of virtual files, and the checks of a direct save (XDS)
// target's answer. Pure functions; the protocol runs in XdndTarget.cpp (drops on our
// windows, connection U) and XdndSource.cpp (our drags, a connection of each drag's own).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/input/DragDrop.h"

namespace win::input::x11 {

// XdndActionCopy, XdndActionMove and XdndActionLink are the three effects; the private and
// direct-save actions are copies; anything else (None, XdndActionAsk) is none.
DROPEFFECT EffectOfAction(std::string_view action);
// The action that tells an effect: `preferred` when the effect holds it, else copy, move,
// link in that order; "" for none.
std::string ActionOfEffect(DROPEFFECT effect, DROPEFFECT preferred);
// The effect a drag of ours asks for: Ctrl copies, Shift moves, both link, when allowed;
// otherwise copy, move, link in that order among the allowed.
DROPEFFECT RequestedEffect(DROPEFFECT allowed, DWORD keyState);
// MK_* (and MK_ALT 0x20) of an X key and button state.
DWORD KeyStateOf(unsigned mask);

// The names of the files that a "FileGroupDescriptorW" block describes, in order; a record
// whose name is empty, "." or "..", or holds a '/', '\\' or zero-only name is left out (as
// an empty name). Empty for a block cut short.
std::vector<std::wstring> VirtualFileNames(std::string_view block);

// Where a direct save writes the file named `offered`: the local path of the URI that the
// target wrote back, when it is a file URI of this machine whose last part is exactly the
// offered name and whose other parts hold no "." or "..". nullopt otherwise.
std::optional<std::string> DirectSavePath(std::string_view uri, std::wstring_view offered);

}  // namespace win::input::x11
