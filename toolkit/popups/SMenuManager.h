// Opens, switches and closes the skinned popup menu. The manager is itself a Win32 menu (the
// main menu) and holds a second one; modes 2 and 3 show a submenu of a source menu instead
// (the tray menu is mode 2; 3 is the padded form). At most one popup is open; the manager
// keeps its window handle and asks the window layer whether that window still exists, and
// the popup's end clears the manager's pointer. UI thread; a mutex guards the popup pointer.
#pragma once

#include <memory>
#include <mutex>

#include "platform/afx/Menu.h"
#include "toolkit/core/SGeometry.h"

namespace win {
class CWnd;
}
class SImage;
class SMenu;
class SMenuFrame;

class SMenuManager : public win::CMenu {
 public:
  SMenuManager();
  // Closes the popup; the menus go with the object.
  ~SMenuManager();
  SMenuManager(const SMenuManager&) = delete;
  SMenuManager& operator=(const SMenuManager&) = delete;

  // Shows the popup at a screen point over parent: mode 0 the main menu's submenu at
  // mainPosition (kept when it is open, unless reopen is set), 1 the second menu's at
  // secondPosition, 2 the source menu's at sourcePosition, 3 the same padded and only when
  // reopen asks for it (otherwise the main window's highlighted menu is reset). 1 when a popup
  // shows or is already open, else 0.
  int TrackPopup(const SPoint& point, win::CWnd* parent, int mode);
  // Destroys the popup's window when it is still one; nothing is open afterwards.
  void ClosePopup();
  // The screen rectangle the next popup takes as its parent's; once.
  void SetParentRect(const SRect& rect) { _parentRect = std::make_unique<SRect>(rect); }

  SMenuFrame* GetPopup() const { return _popup; }
  HWND GetPopupWindow() const { return _popupWindow; }
  int IsBusy() const { return _busy; }
  int IsOpen() const { return _open; }

  win::CMenu secondMenu;
  SMenu* sourceMenu = nullptr;  // not owned
  int mainPosition = 0;
  int secondPosition = 0;
  int sourcePosition = 0;
  int reopen = 0;
  SImage* checkImage = nullptr;  // not owned
  // The next popup zooms in when shown; once.
  int animate = 0;

 private:
  friend class SMenuFrame;
  int Open(const SPoint& point, win::CWnd* parent, int mode);
  // The popup's window is gone.
  void Forget(SMenuFrame* popup);
  void InitMenuPopup(HMENU menu, int position);

  SMenuFrame* _popup = nullptr;
  HWND _popupWindow = nullptr;
  int _busy = 0;
  std::unique_ptr<SRect> _parentRect;
  int _open = 0;
  std::mutex _lock;
};
