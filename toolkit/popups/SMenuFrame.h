// A skinned popup menu: a small topmost tool window that never takes activation and shows one
// submenu of a Win32 menu as a column of items (at most 30) inside a 1-pixel border. It places
// itself at its point, kept inside the work area (opening up and to the left near the bottom
// right, beside its parent item for a submenu), opens an item's submenu next to that item and
// posts the chosen command to the main window as WM_COMMAND, with WM_INITMENUPOPUP and
// WM_UNINITMENUPOPUP around each shown submenu. Its window's last message deletes the object
// and clears every pointer to it: the manager's and the parent menu's. Only the mouse works a
// menu: neither the frame nor its items handle keys. UI thread.
#pragma once

#include <memory>
#include <vector>

#include "platform/afx/Menu.h"
#include "toolkit/core/SWindowFrame.h"
#include "toolkit/popups/SContentArea.h"
#include "toolkit/popups/SMenuItem.h"

class SImage;
class SMenuFrame;
class SMenuManager;

// The root of a menu's tree: its colour fills it (the border around the items); the mouse
// over it closes the frame's open submenu.
class SMenuPanel : public SWindowBase {
 public:
  std::wstring GetClassName() override { return L"SMenuPanel"; }
  void OnClose() override { SWindowBase::OnClose(); }
  void OnRender(SDC* dc) override;
  int OnMouseMove(const SEvent& event) override;

  unsigned colour = 0;
  SMenuFrame* frame = nullptr;  // not owned
};

class SMenuFrame : public SWindowFrame, public IMenuItemDelegate {
 public:
  static constexpr int kMaxItems = 30;

  SMenuFrame();
  ~SMenuFrame() override;

  // The window, hidden: topmost tool window, WS_POPUP | WS_CLIPCHILDREN, owned by parent,
  // sized and placed by the items it builds. FALSE when it could not be made; the object is
  // then the caller's to delete.
  virtual BOOL Create(win::CWnd* parent, const wchar_t* windowName);

  // IMenuItemDelegate
  void MenuItem_Entered(SMenuItem* item) override;
  void MenuItem_Command(SMenuItem* item, UINT id) override;

  // Closes the open submenu (its window, when it still is one) and clears the items' marks.
  void CloseChild();
  // The submenu shown: the source menu followed along the path.
  HMENU GetShownMenu() const;
  SMenuFrame* GetChild() const { return _child; }
  HWND GetChildWindow() const { return _childWindow; }
  SMenuItem& Item(int index) { return _items[index]; }

  // Set before Create.
  win::CMenu* sourceMenu = nullptr;  // not owned
  std::vector<int> path;
  int itemCount = 0;
  // Screen pixels: the rectangle of the item that opened this submenu (or the manager's).
  std::unique_ptr<SRect> parentRect;
  int isSubmenu = 0;
  int mode = 0;
  int animate = 0;
  SImage* checkImage = nullptr;  // not owned
  // Screen pixels.
  double x = 0;
  double y = 0;
  int build = 0;

 protected:
  afx_msg int OnCreate(win::CREATESTRUCTW* cs);
  afx_msg void OnDestroy();
  afx_msg int OnMouseActivate(win::CWnd* topLevel, UINT hit, UINT message);
  afx_msg void OnShowWindow(BOOL show, UINT status);
  void PostNcDestroy() override;

  DECLARE_MESSAGE_MAP()

 private:
  friend class SMenuManager;
  // Loads, places and measures the items, then sizes and places the window.
  void BuildItems();

  SMenuPanel _panel;
  SContentArea _itemArea;
  SMenuItem _items[kMaxItems];
  SMenuFrame* _child = nullptr;
  HWND _childWindow = nullptr;
  // Who points at this frame: its manager (a top-level popup) or the menu it opened from.
  SMenuManager* _manager = nullptr;
  SMenuFrame* _parentFrame = nullptr;
  // Set once the window was made: only then does its end delete the object.
  bool _made = false;
};
