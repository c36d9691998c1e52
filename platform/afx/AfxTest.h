// Hooks of the framework for tests only.
#pragma once

#include <string>

#include "platform/win/WinUser.h"
#include "platform/base/Export.h"

PLATFORM_API_BEGIN

namespace win::test {

// What a message box answers without a display (IDOK until set).
void SetMessageBoxAnswer(int answer);
// On a display: the screen rectangle of the button with that answer in the newest message box
// showing, and that box's window; false when none shows or it has no such button. Any thread.
bool MessageBoxButton(int id, RECT* screen, HWND* box = nullptr);
// Resources come from this folder in place of the install folder's resources (empty: back
// to it). Resources loaded before are forgotten.
void SetResourceFolder(std::string folder);

}  // namespace win::test

PLATFORM_API_END
