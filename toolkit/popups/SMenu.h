// Menus built from lists of entries: the owner appends main entries and the entries of their
// submenus, and BuildMenu makes a Win32 menu of them, a menu bar whose one popup ("SMenu")
// holds the entries in order; the skinned menus show that popup. UI thread.
#pragma once

#include <string>
#include <vector>

#include "platform/afx/Menu.h"

struct SMenuEntry {
  // A separator: flags MF_SEPARATOR, id 1000.
  SMenuEntry();
  // A text entry (MF_STRING).
  SMenuEntry(UINT id, const wchar_t* text);

  // For an entry of a submenu, the id of the MF_POPUP main entry that holds it.
  UINT parentId = 0;
  // Win32 menu flags: MF_STRING, MF_POPUP, MF_SEPARATOR, MF_GRAYED, ...
  UINT flags = 0;
  UINT id = 0;
  std::wstring text;
  // 1: left out of the menu (a separator stays).
  int hidden = 0;
};

class SMenu : public win::CMenu {
 public:
  // The name says which menu it is; the tray's is "TrayMenu".
  explicit SMenu(const wchar_t* name);

  // Makes the Win32 menu anew from the entries: a separator always; a text entry unless
  // hidden; an MF_POPUP entry unless hidden, when at least one entry of subEntries with its id
  // as parentId is not hidden, with those entries as its submenu. False (with an empty menu
  // bar) when there are no entries.
  bool BuildMenu();

  std::vector<SMenuEntry> entries;
  std::vector<SMenuEntry> subEntries;
  std::wstring name;
};
