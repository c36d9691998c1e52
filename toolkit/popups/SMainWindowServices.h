// What the skinned menus and the dialog host use of the application's main window: the
// index of its highlighted menu-bar entry with a request to redraw it, and the rectangle it
// will have when restored. The main window offers them by deriving from this class; a build
// without such a window does without them. UI thread.
#pragma once

#include "platform/win/WinDef.h"

namespace win {
class CWnd;
}

class SMainWindowServices {
 public:
  virtual ~SMainWindowServices() = default;

  // The highlighted menu-bar entry, -1 for none, and 1 when the menus ask for it to be
  // redrawn; both read and written by the skinned menus.
  int menuHighlight = -1;
  int menuRedraw = 0;
  // Screen pixels: where the main window goes when it is restored.
  win::RECT restoreRect{0, 0, 0, 0};
};

// The UI thread's main window (its thread object's, else the application's) when it is a
// window; null otherwise.
win::CWnd* GetLiveMainWindow();
// The services of that window, when it offers them.
SMainWindowServices* GetMainWindowServices();
