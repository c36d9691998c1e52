// One entry of a skinned menu: a node that shows an item of a Win32 menu (a command with its
// shortcut, a submenu or a separator), highlights while the mouse is over it, reports the
// pass-over to the popup's parent window as WM_MENUSELECT and a click on an enabled command
// to its delegate. It reads the item's text, state and id from the menu each time. UI thread.
#pragma once

#include <string>
#include <vector>

#include "platform/afx/Menu.h"
#include "toolkit/core/SWindowBase.h"

class SImage;
class SMenuItem;

class IMenuItemDelegate {
 public:
  virtual ~IMenuItemDelegate() = default;
  virtual void MenuItem_Entered(SMenuItem* item) = 0;
  virtual void MenuItem_Command(SMenuItem* item, UINT id) = 0;
};

class SMenuItem : public SWindowBase {
 public:
  enum Type : int { kSubmenu = 0, kSeparator = 1, kCommand = 2 };
  static constexpr int kIconWidth = 33;
  // The font the items measure and draw their texts with.
  static constexpr unsigned kFont = 501;

  std::wstring GetClassName() override { return L"SMenuItem"; }
  // Measures the texts (a created item's widths come from its texts).
  void OnCreate() override;
  void OnRender(SDC* dc) override;
  int OnLButtonUp(const SEvent& event) override;
  int OnLButtonDown(const SEvent& event) override;
  int OnMouseEnter(const SEvent& event) override;
  void OnMouseLeave() override;
  // The highlight (or the separator's line), before the texts.
  virtual void DrawBackground(SDC* dc);

  // Takes the item at position of the submenu that path leads to from source: a submenu
  // (type 0, 25 high, shortcut " "), a command (type 2, 25 high, the text before a tab and the
  // shortcut after it) or a separator (type 1, 1 high).
  void Load(win::CMenu* source, const std::vector<int>& menuPath, int menuPosition);
  // iconWidth: 33, and the check image's width in logical units when there is one.
  void UpdateIconWidth();
  // textWidth and shortcutWidth with the items' font, in a box of iconWidth x height.
  void Measure();
  // The submenu the item is in (null without a source).
  HMENU GetShownMenu() const;
  // Neither grayed nor disabled in the menu.
  bool IsItemEnabled() const;
  bool IsItemChecked() const;

  win::CMenu* sourceMenu = nullptr;  // not owned
  std::vector<int> path;
  int position = 0;
  int type = kSeparator;
  std::wstring text;
  std::wstring shortcut;
  int subOpen = 0;
  int pressed = 0;
  int created = 0;
  int iconWidth = kIconWidth;
  int textWidth = 0;
  int shortcutWidth = 0;
  int height = 1;
  SImage* checkImage = nullptr;           // not owned
  IMenuItemDelegate* delegate = nullptr;  // not owned

 private:
  UINT State() const;
  SFont* ItemFont() const;
};
