// Which machinery stands behind windows, input and the clipboard in this process.
//
// Everything runs without a display: windows, the clipboard and drag and drop then live in
// in-process models. With a display, the same calls go to X11, each area on its own
// connection and thread.
#pragma once

#include "platform/base/Export.h"

PLATFORM_API_BEGIN

namespace win::backend {

enum class Kind { Headless, X11 };

// Chosen at first use and kept for the life of the process: X11 when DISPLAY is set,
// KELDA_HEADLESS is unset (or empty) and the display opens; headless otherwise. Choosing X11
// makes Xlib thread-safe first and installs the process's X error handler, so that a peer
// that goes away mid-transfer (a destroyed requestor window) costs a logged error instead of
// the process. Any thread.
Kind Chosen();

}  // namespace win::backend

PLATFORM_API_END
