// Menus as data: the system's skinned menus draw them, so an HMENU here is a table of items
// {flags, id, text, submenu} and nothing shows on screen. LoadMenu reads a menu resource,
// resources/menu/<id>.json of the install folder:
//   {"items": [{"text": "Open", "id": 32771}, {"separator": true},
//              {"text": "More", "items": [...]}, {"text": "Off", "id": 7, "grayed": true, "checked": true}]}
// A file that does not parse, nests deeper than 8 levels, holds more than 1024 items or more
// than 256 KiB gives NULL. Any thread; a menu is not changed from two threads at once.
#pragma once

#include "platform/text/CString.h"
#include "platform/win/WinUser.h"
#include "platform/base/Export.h"

PLATFORM_API_BEGIN

namespace win {

constexpr UINT MF_STRING = 0x0000;
constexpr UINT MF_ENABLED = 0x0000;
constexpr UINT MF_UNCHECKED = 0x0000;
constexpr UINT MF_BYCOMMAND = 0x0000;
constexpr UINT MF_GRAYED = 0x0001;
constexpr UINT MF_DISABLED = 0x0002;
constexpr UINT MF_CHECKED = 0x0008;
constexpr UINT MF_POPUP = 0x0010;
constexpr UINT MF_BYPOSITION = 0x0400;
constexpr UINT MF_SEPARATOR = 0x0800;
// WM_MENUSELECT's flags: the item was reached with the mouse.
constexpr UINT MF_MOUSESELECT = 0x8000;

HMENU CreateMenu();
HMENU CreatePopupMenu();
// Destroys the menu and its submenus.
BOOL DestroyMenu(HMENU menu);
BOOL IsMenu(HMENU menu);
// With MF_POPUP, idOrSubmenu is the submenu, which belongs to this menu from then on.
BOOL AppendMenuW(HMENU menu, UINT flags, UINT_PTR idOrSubmenu, const wchar_t* text);
BOOL InsertMenuW(HMENU menu, UINT position, UINT flags, UINT_PTR idOrSubmenu, const wchar_t* text);
// RemoveMenu keeps a removed submenu, DeleteMenu destroys it.
BOOL RemoveMenu(HMENU menu, UINT position, UINT flags);
BOOL DeleteMenu(HMENU menu, UINT position, UINT flags);
HMENU GetSubMenu(HMENU menu, int position);
// -1 for a menu that does not exist.
int GetMenuItemCount(HMENU menu);
// -1 for a submenu or a position beyond the end, 0 for a separator, else the command id.
UINT GetMenuItemID(HMENU menu, int position);
// The item's text (by command, searched in submenus too, or by position); its length.
int GetMenuStringW(HMENU menu, UINT item, wchar_t* buffer, int count, UINT flags);
// MF_GRAYED, MF_DISABLED, MF_CHECKED, MF_SEPARATOR (a submenu: MF_POPUP and its item count
// in the high byte); -1 when there is no such item.
UINT GetMenuState(HMENU menu, UINT item, UINT flags);
// Answer the previous state, or -1.
UINT EnableMenuItem(HMENU menu, UINT item, UINT flags);
DWORD CheckMenuItem(HMENU menu, UINT item, UINT flags);

HMENU LoadMenuW(HINSTANCE instance, const wchar_t* name);

class CMenu {
 public:
  CMenu() = default;
  // A menu still attached is destroyed with its object.
  ~CMenu();
  CMenu(const CMenu&) = delete;
  CMenu& operator=(const CMenu&) = delete;

  HMENU m_hMenu = nullptr;
  operator HMENU() const { return m_hMenu; }
  HMENU GetSafeHmenu() const { return m_hMenu; }
  // A wrapper of the calling thread, valid until its next idle clean-up.
  static CMenu* FromHandle(HMENU menu);

  BOOL Attach(HMENU menu);
  HMENU Detach();
  BOOL CreateMenu();
  BOOL CreatePopupMenu();
  BOOL LoadMenu(UINT id);
  BOOL DestroyMenu();
  BOOL AppendMenu(UINT flags, UINT_PTR idOrSubmenu = 0, const wchar_t* text = nullptr) {
    return AppendMenuW(m_hMenu, flags, idOrSubmenu, text);
  }
  CMenu* GetSubMenu(int position) const { return FromHandle(::win::GetSubMenu(m_hMenu, position)); }
  UINT GetMenuItemCount() const { return UINT(::win::GetMenuItemCount(m_hMenu)); }
  UINT GetMenuItemID(int position) const { return ::win::GetMenuItemID(m_hMenu, position); }
  int GetMenuString(UINT item, CString& text, UINT flags) const;
  UINT GetMenuState(UINT item, UINT flags) const { return ::win::GetMenuState(m_hMenu, item, flags); }
  UINT EnableMenuItem(UINT item, UINT flags) { return ::win::EnableMenuItem(m_hMenu, item, flags); }
  UINT CheckMenuItem(UINT item, UINT flags) { return UINT(::win::CheckMenuItem(m_hMenu, item, flags)); }
  BOOL RemoveMenu(UINT position, UINT flags) { return ::win::RemoveMenu(m_hMenu, position, flags); }
  BOOL DeleteMenu(UINT position, UINT flags) { return ::win::DeleteMenu(m_hMenu, position, flags); }

 private:
  bool _temporary = false;
  friend void DeleteTemporaryMenus();
};

// Frees the calling thread's temporary menu wrappers (the framework's idle clean-up does).
void DeleteTemporaryMenus();

}  // namespace win

PLATFORM_API_END
