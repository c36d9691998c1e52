#include "toolkit/popups/SMenu.h"

SMenuEntry::SMenuEntry() : flags(win::MF_SEPARATOR), id(1000) {}

SMenuEntry::SMenuEntry(UINT id_, const wchar_t* text_)
    : flags(win::MF_STRING), id(id_), text(text_ ? text_ : L"") {}

SMenu::SMenu(const wchar_t* name_) : name(name_ ? name_ : L"") {}

bool SMenu::BuildMenu() {
  DestroyMenu();
  CreateMenu();
  if (entries.empty()) return false;
  const HMENU popup = win::CreatePopupMenu();
  for (const SMenuEntry& entry : entries) {
    if (entry.flags & win::MF_SEPARATOR) {
      win::AppendMenuW(popup, win::MF_SEPARATOR, 0, nullptr);
    } else if (!(entry.flags & win::MF_POPUP)) {
      if (!entry.hidden) win::AppendMenuW(popup, entry.flags, entry.id, entry.text.c_str());
    } else if (!entry.hidden && !subEntries.empty()) {
      const HMENU sub = win::CreatePopupMenu();
      int added = 0;
      for (const SMenuEntry& subEntry : subEntries)
        if (subEntry.parentId == entry.id && !subEntry.hidden) {
          win::AppendMenuW(sub, subEntry.flags, subEntry.id, subEntry.text.c_str());
          ++added;
        }
      if (added)
        win::AppendMenuW(popup, entry.flags, reinterpret_cast<UINT_PTR>(sub), entry.text.c_str());
      else
        win::DestroyMenu(sub);
    }
  }
  AppendMenu(win::MF_POPUP, reinterpret_cast<UINT_PTR>(popup), L"SMenu");
  return true;
}
