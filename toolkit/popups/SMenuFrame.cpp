#include "toolkit/popups/SMenuFrame.h"

#include <algorithm>

#include "platform/afx/MessageCrackers.h"
#include "platform/afx/WinApp.h"
#include "platform/win/Monitors.h"
#include "toolkit/controls/SButton.h"
#include "toolkit/core/SAnimatable.h"
#include "toolkit/popups/SMainWindowServices.h"
#include "toolkit/popups/SMenuManager.h"
#include "toolkit/rendering/SDC.h"
#include "toolkit/rendering/SDisplayValues.h"

namespace {

constexpr unsigned kBorder = 0xCCCCCC;
constexpr unsigned kItemArea = 0xF0F0F0;
// The padded form's extra room around separators and above a leading command.
constexpr double kPadding = 9;

}  // namespace

void SMenuPanel::OnRender(SDC* dc) {
  if (dc) dc->FillRectangle(WholePixelLocalRect(this), colour, 0);
}

int SMenuPanel::OnMouseMove(const SEvent&) {
  if (frame) frame->CloseChild();
  return 1;
}

// The message map names the messages of the window layer unqualified.
using namespace win;

BEGIN_MESSAGE_MAP(SMenuFrame, SWindowFrame)
ON_WM_CREATE()
ON_WM_DESTROY()
ON_WM_MOUSEACTIVATE()
ON_WM_SHOWWINDOW()
END_MESSAGE_MAP()

SMenuFrame::SMenuFrame() : SWindowFrame(nullptr) { _panel.frame = this; }

SMenuFrame::~SMenuFrame() {
  // A window still there goes while the object is whole, and its end deletes nothing.
  _made = false;
  if (m_hWnd) DestroyWindow();
}

BOOL SMenuFrame::Create(win::CWnd* parent, const wchar_t* windowName) {
  const wchar_t* cls =
      win::AfxRegisterWndClass(win::CS_HREDRAW | win::CS_VREDRAW, win::LoadCursorW(nullptr, win::IDC_ARROW));
  return CreateFrame(win::WS_EX_TOPMOST | win::WS_EX_TOOLWINDOW, cls, windowName,
                     win::WS_POPUP | win::WS_CLIPCHILDREN, SRect(), parent, 0, nullptr, 1);
}

HMENU SMenuFrame::GetShownMenu() const {
  if (!sourceMenu) return nullptr;
  HMENU menu = sourceMenu->m_hMenu;
  for (int at : path) menu = win::GetSubMenu(menu, at);
  return menu;
}

int SMenuFrame::OnCreate(win::CREATESTRUCTW* cs) {
  if (SWindowFrame::OnCreate(cs) == -1) return -1;
  _panel.colour = kBorder;
  _panel.CreateRoot(L"Panel", &agent);
  _itemArea.colour = kItemArea;
  const SMargin border(1, 1, 1, 1);
  _itemArea.Create(L"MenuItemPanel", &_panel, &border, SSize(0, 0), 1, 0);
  _itemArea.transparent = 0;
  build = 1;
  BuildItems();
  _made = true;
  return 0;
}

void SMenuFrame::BuildItems() {
  if (build != 1) return;
  const double s = GetDisplayValues().uiScale;
  const HMENU shown = GetShownMenu();
  itemCount = std::clamp(win::GetMenuItemCount(shown), 0, kMaxItems);
  double top = 0;
  for (int i = 0; i < itemCount; ++i) {
    SMenuItem& item = _items[i];
    item.delegate = this;
    item.checkImage = checkImage;
    item.UpdateIconWidth();
    item.Load(sourceMenu, path, i);
    const bool last = i == itemCount - 1;
    if (mode == 3) {
      if (item.type == SMenuItem::kSeparator && i > 0 && !last) top += kPadding;
      if (item.type == SMenuItem::kCommand && i == 0) top = kPadding;
    }
    // An item made before is placed afresh, and measured again as it is made.
    if (item.IsCreated()) item.Destroy();
    const SMargin margin(0, top, 0, -1);
    item.Create(L"MENUITEM", &_itemArea, &margin, SSize(0, item.height), 1, 0);
    item.SetVisible(1);
    if (mode == 3 && item.type == SMenuItem::kSeparator && i > 0 && !last) top += kPadding;
    if (item.text.empty() && (i == 0 || last)) item.SetVisible(0);
    if (item.GetVisibleFlag()) top += item.height;
  }
  for (int i = itemCount; i < kMaxItems; ++i) {
    _items[i].delegate = nullptr;
    if (_items[i].IsCreated()) _items[i].SetVisible(0);
  }
  if (mode == 3 && itemCount > 0 && _items[0].type == SMenuItem::kCommand) top += kPadding;

  int icon = 0, textWidth = 0, shortcutWidth = 0;
  for (int i = 0; i < itemCount; ++i) {
    icon = std::max(icon, _items[i].iconWidth);
    textWidth = std::max(textWidth, _items[i].textWidth);
    shortcutWidth = std::max(shortcutWidth, _items[i].shortcutWidth);
  }
  const int width = std::max(150, icon + textWidth + shortcutWidth);
  const int w = int(width * s), h = int((top + 2) * s);

  double px = x, py = y;
  if (mode == 3) px -= 10;
  win::MONITORINFO info{};
  info.cbSize = sizeof(info);
  win::GetMonitorInfoW(win::MonitorFromPoint(POINT{LONG(px), LONG(py)}, win::MONITOR_DEFAULTTONEAREST),
                       &info);
  const RECT& work = info.rcWork;
  const SRect* from = parentRect.get();
  if (px < work.left) px = isSubmenu && from ? from->right : work.left;
  if (px + w > work.right) px = (isSubmenu && from ? from->left : work.right) - w;
  if (py + h > work.bottom) {
    if (isSubmenu && from)
      py = from->bottom + 2 - h;
    else if (from)
      py = from->top - h;
    else
      py -= h;
  }
  SetWindowPos(nullptr, int(px), int(py), w, h, win::SWP_NOZORDER | win::SWP_NOACTIVATE);
}

void SMenuFrame::CloseChild() {
  if (_child || _childWindow) {
    SMenuFrame* child = _child;
    const HWND window = _childWindow;
    _child = nullptr;
    _childWindow = nullptr;
    if (child) child->_parentFrame = nullptr;
    if (window && win::IsWindow(window)) win::DestroyWindow(window);
  }
  for (SMenuItem& item : _items)
    if (item.subOpen) {
      item.subOpen = 0;
      item.Invalidate();
    }
}

void SMenuFrame::MenuItem_Entered(SMenuItem* item) {
  CloseChild();
  if (!item || item->type != SMenuItem::kSubmenu) return;
  if (win::CWnd* main = GetLiveMainWindow(); main && sourceMenu)
    main->SendMessage(win::WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(GetShownMenu()),
                      win::MAKELPARAM(item->position, 0));
  SRect r;
  item->GetRect(r, kScreen, 1);
  r.Offset(0, -1);
  auto* sub = new SMenuFrame();
  sub->isSubmenu = 1;
  sub->parentRect = std::make_unique<SRect>(r);
  sub->checkImage = checkImage;
  sub->x = r.right;
  sub->y = r.top;
  sub->sourceMenu = sourceMenu;
  sub->path = path;
  sub->path.push_back(item->position);
  if (!sub->Create(this, nullptr)) {
    delete sub;
    return;
  }
  sub->_parentFrame = this;
  _child = sub;
  _childWindow = sub->m_hWnd;
  item->subOpen = 1;
  sub->ShowWindow(win::SW_SHOWNA);
  sub->SetFocus();
}

void SMenuFrame::MenuItem_Command(SMenuItem*, UINT id) {
  if (win::CWnd* main = GetLiveMainWindow()) main->PostMessage(win::WM_COMMAND, win::LOWORD(id), 0);
}

void SMenuFrame::OnDestroy() {
  if (win::CWnd* main = GetLiveMainWindow(); main && sourceMenu)
    main->SendMessage(win::WM_UNINITMENUPOPUP, reinterpret_cast<WPARAM>(GetShownMenu()), 0);
  SWindowFrame::OnDestroy();
}

int SMenuFrame::OnMouseActivate(win::CWnd*, UINT, UINT) { return int(win::MA_NOACTIVATE); }

void SMenuFrame::OnShowWindow(BOOL show, UINT status) {
  SWindowFrame::OnShowWindow(show, status);
  if (!show || animate != 1) return;
  _panel.StartAnimation(0, 333, 1, 14,
                        std::make_unique<SZoomingTransition>(nullptr, _panel.CreateSnapshot(), 0.9), 0);
}

void SMenuFrame::PostNcDestroy() {
  if (_manager) _manager->Forget(this);
  if (_parentFrame && _parentFrame->_child == this) {
    _parentFrame->_child = nullptr;
    _parentFrame->_childWindow = nullptr;
  }
  _manager = nullptr;
  _parentFrame = nullptr;
  if (_made) delete this;
}
