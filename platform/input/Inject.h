// The one road of input events before they reach windows: the low-level hooks first, then
// (unless a hook swallowed the event) the window layer's routing.
#pragma once

#include "platform/win/core/InputRouter.h"
#include "platform/base/Export.h"

PLATFORM_API_BEGIN

namespace win::input {

// `injected` marks events of SendInput and its kin (LLKHF_INJECTED / LLMHF_INJECTED); the
// keyboard's and mouse's own events have it clear. Answers whether a hook swallowed it.
bool InjectMouse(const core::MouseInput& event, bool injected);
// The text a key down types is worked out here from the keys' state before the event.
bool InjectKey(core::KeyInput event, bool injected);

}  // namespace win::input

PLATFORM_API_END
