#include "toolkit/popups/SMenuManager.h"

#include "platform/afx/Wnd.h"
#include "toolkit/popups/SMainWindowServices.h"
#include "toolkit/popups/SMenu.h"
#include "toolkit/popups/SMenuFrame.h"

namespace {

// busy is 1 for the length of a call.
struct Busy {
  explicit Busy(int& flag) : _flag(flag) { _flag = 1; }
  ~Busy() { _flag = 0; }
  int& _flag;
};

}  // namespace

SMenuManager::SMenuManager() = default;

SMenuManager::~SMenuManager() {
  _parentRect.reset();
  ClosePopup();
}

void SMenuManager::ClosePopup() {
  std::lock_guard<std::mutex> hold(_lock);
  if (!_popup && !_popupWindow) return;
  SMenuFrame* popup = _popup;
  const HWND window = _popupWindow;
  _popup = nullptr;
  _popupWindow = nullptr;
  _open = 0;
  // Its end must not come back here: the pointer is cleared already.
  if (popup) popup->_manager = nullptr;
  if (window && win::IsWindow(window)) win::DestroyWindow(window);
}

void SMenuManager::Forget(SMenuFrame* popup) {
  std::lock_guard<std::mutex> hold(_lock);
  if (_popup != popup) return;
  _popup = nullptr;
  _popupWindow = nullptr;
  _open = 0;
}

void SMenuManager::InitMenuPopup(HMENU menu, int position) {
  if (win::CWnd* main = GetLiveMainWindow())
    main->SendMessage(win::WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu), win::MAKELPARAM(position, 0));
}

int SMenuManager::TrackPopup(const SPoint& point, win::CWnd* parent, int mode) {
  Busy busy(_busy);
  switch (mode) {
    case 0:
      if (_popup && win::IsWindow(_popupWindow) && reopen == 0) return 1;
      ClosePopup();
      InitMenuPopup(m_hMenu, mainPosition);
      if (!Open(point, parent, 0)) return 0;
      reopen = 0;
      return 1;
    case 1:
      ClosePopup();
      InitMenuPopup(secondMenu.m_hMenu, secondPosition);
      return Open(point, parent, 1);
    case 2:
    case 3: {
      const bool valid = sourceMenu && sourcePosition >= 0 &&
                         sourcePosition < int(win::GetMenuItemCount(sourceMenu->m_hMenu));
      if (!valid) {
        if (mode == 3) {
          mainPosition = -1;
          reopen = 0;
        }
        return 0;
      }
      if (mode == 3 && reopen == 0) {
        // Nothing to open again: the main window's menu bar shows no entry highlighted.
        if (SMainWindowServices* services = GetMainWindowServices()) {
          if (services->menuHighlight != -1) services->menuRedraw = 1;
          services->menuHighlight = -1;
        }
        mainPosition = -1;
        return 1;
      }
      if (mode == 3) reopen = 0;
      ClosePopup();
      InitMenuPopup(secondMenu.m_hMenu, secondPosition);
      return Open(point, parent, mode);
    }
    default:
      return 0;
  }
}

int SMenuManager::Open(const SPoint& point, win::CWnd* parent, int mode) {
  auto* popup = new SMenuFrame();
  popup->animate = animate;
  animate = 0;
  popup->parentRect = std::move(_parentRect);
  popup->checkImage = checkImage;
  popup->x = point.x;
  popup->y = point.y;
  popup->mode = mode;
  _open = 1;
  switch (mode) {
    case 0:
      popup->sourceMenu = this;
      popup->path = {mainPosition};
      break;
    case 1:
      popup->sourceMenu = &secondMenu;
      popup->path = {secondPosition};
      break;
    default:
      popup->sourceMenu = sourceMenu;
      popup->path = {sourcePosition};
      break;
  }
  if (!popup->Create(parent, nullptr)) {
    delete popup;
    return 0;
  }
  {
    std::lock_guard<std::mutex> hold(_lock);
    _popup = popup;
    _popupWindow = popup->m_hWnd;
    popup->_manager = this;
  }
  popup->ShowWindow(win::SW_SHOWNA);
  popup->SetFocus();
  return 1;
}
