// What SUtil::GetSystemTaskBarInfo answers: the rectangle of the taskbar's window (the window
// of class "Shell_TrayWnd"; all zero when there is none, as on a desktop of this system, whose
// panels are no windows of ours), then the taskbar's position as ABM_GETTASKBARPOS fills it
// (the screen edge it sits on and its rectangle; all zero but the size when it cannot tell).
// Its own header: the window layer's records it holds are not for every user of SUtil.
#pragma once

#include "platform/win/Monitors.h"

struct TaskBarInfo {
  win::RECT windowRect;
  win::APPBARDATA appBar;
};
