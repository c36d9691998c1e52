// Keys: the PC keyboard's table of virtual keys and scan codes, MapVirtualKey, and the text
// a key types on the layer's own keyboard (a US layout) when there is no display to ask.
#pragma once

#include <optional>
#include <string>

#include "platform/win/WinUser.h"
#include "platform/base/Export.h"

PLATFORM_API_BEGIN

namespace win {

constexpr UINT MAPVK_VK_TO_VSC = 0;
constexpr UINT MAPVK_VSC_TO_VK = 1;
constexpr UINT MAPVK_VK_TO_CHAR = 2;
constexpr UINT MAPVK_VSC_TO_VK_EX = 3;

// VK_TO_VSC: the key's scan code (the generic VK_SHIFT, VK_CONTROL and VK_MENU give the
// left key's); VSC_TO_VK: the generic key of a scan code, VSC_TO_VK_EX the sided one;
// VK_TO_CHAR: the unshifted character (upper case for letters). 0 when there is none.
UINT MapVirtualKeyW(UINT code, UINT mapType);

namespace input {

struct KeyRow {
  unsigned code;  // evdev
  UINT vk;
  UINT vkNumLockOff;  // 0 when the key does not depend on Num Lock
  UINT scan;
  bool extended;
};

// The row of a key by its evdev code, by its virtual key (for the generic modifiers, the
// left key; for a numpad digit, the numpad key; for an ambiguous key the main block's, unless
// `extended` asks for the E0 one), or by its scan code and E0 flag.
std::optional<KeyRow> KeyByCode(unsigned code);
std::optional<KeyRow> KeyByVk(UINT vk, bool extended = false);
std::optional<KeyRow> KeyByScan(UINT scan, bool extended);

// The UTF-16 text of a key down on the US layout, with Shift, Caps Lock and Ctrl as given
// (Ctrl with a letter gives its control character, 1 to 26). Empty for keys that type nothing.
std::u16string TypedText(UINT vk, bool shift, bool capsLock, bool ctrl);

}  // namespace input
}  // namespace win

PLATFORM_API_END
