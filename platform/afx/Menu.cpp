#include "platform/afx/Menu.h"

#include <rapidjson/document.h>

#include <cwchar>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/afx/AfxTypes.h"
#include "platform/afx/Resources.h"
#include "platform/fs/Fs.h"
#include "platform/text/Convert.h"

namespace win {
namespace {

constexpr int kMaxDepth = 8;
constexpr size_t kMaxItems = 1024;
constexpr int64_t kMaxFileBytes = 256 * 1024;
constexpr UINT kStateBits = MF_GRAYED | MF_DISABLED | MF_CHECKED;

struct Item {
  UINT flags;
  UINT id;
  std::wstring text;
  HMENU submenu;
};

struct Menu {
  std::vector<Item> items;
};

std::mutex gLock;
std::unordered_map<uintptr_t, std::unique_ptr<Menu>> gMenus;
uintptr_t gNext = 0x50000;

Menu* Find(HMENU h) {
  auto it = gMenus.find(reinterpret_cast<uintptr_t>(h));
  return it == gMenus.end() ? nullptr : it->second.get();
}

HMENU Make() {
  std::lock_guard<std::mutex> lock(gLock);
  const uintptr_t h = gNext;
  gNext += 4;
  gMenus[h] = std::make_unique<Menu>();
  return reinterpret_cast<HMENU>(h);
}

void DestroyLocked(HMENU h) {
  Menu* m = Find(h);
  if (!m) return;
  std::vector<HMENU> subs;
  for (const Item& i : m->items)
    if (i.submenu) subs.push_back(i.submenu);
  gMenus.erase(reinterpret_cast<uintptr_t>(h));
  for (HMENU s : subs) DestroyLocked(s);
}

// The item by position, or by command searched through the submenus as well.
Item* Locate(Menu* m, UINT item, UINT flags, int depth = 0) {
  if (!m || depth > kMaxDepth) return nullptr;
  if (flags & MF_BYPOSITION) return item < m->items.size() ? &m->items[item] : nullptr;
  for (Item& i : m->items) {
    if (!i.submenu && !(i.flags & MF_SEPARATOR) && i.id == item) return &i;
    if (i.submenu)
      if (Item* found = Locate(Find(i.submenu), item, flags, depth + 1)) return found;
  }
  return nullptr;
}

Item MakeItem(UINT flags, UINT_PTR idOrSubmenu, const wchar_t* text) {
  Item i{flags & ~MF_BYPOSITION, 0, text && !(flags & MF_SEPARATOR) ? text : L"", nullptr};
  if (flags & MF_POPUP)
    i.submenu = reinterpret_cast<HMENU>(idOrSubmenu);
  else if (!(flags & MF_SEPARATOR))
    i.id = UINT(idOrSubmenu);
  return i;
}

thread_local std::unordered_map<HMENU, std::unique_ptr<CMenu>> tTemporary;

// Menu resources: a tree of items, its size bounded so a damaged file cannot exhaust memory.
struct MenuReader {
  size_t items = 0;

  bool Read(const rapidjson::Value& list, HMENU into, int depth) {
    if (!list.IsArray() || depth > kMaxDepth) return false;
    for (const auto& entry : list.GetArray()) {
      if (!entry.IsObject() || ++items > kMaxItems) return false;
      auto flag = [&](const char* name) {
        auto it = entry.FindMember(name);
        return it != entry.MemberEnd() && it->value.IsBool() && it->value.GetBool();
      };
      if (flag("separator")) {
        AppendMenuW(into, MF_SEPARATOR, 0, nullptr);
        continue;
      }
      auto text = entry.FindMember("text");
      if (text == entry.MemberEnd() || !text->value.IsString()) return false;
      const std::wstring label =
          Utf8ToWide(std::string_view(text->value.GetString(), text->value.GetStringLength()));
      UINT flags = MF_STRING | (flag("grayed") ? MF_GRAYED : 0) | (flag("disabled") ? MF_DISABLED : 0) |
                   (flag("checked") ? MF_CHECKED : 0);
      if (auto sub = entry.FindMember("items"); sub != entry.MemberEnd()) {
        HMENU popup = CreatePopupMenu();
        AppendMenuW(into, flags | MF_POPUP, UINT_PTR(popup), label.c_str());
        if (!Read(sub->value, popup, depth + 1)) return false;
        continue;
      }
      auto id = entry.FindMember("id");
      if (id == entry.MemberEnd() || !id->value.IsUint() || id->value.GetUint() > 0xFFFF) return false;
      AppendMenuW(into, flags, id->value.GetUint(), label.c_str());
    }
    return true;
  }
};

}  // namespace

HMENU CreateMenu() { return Make(); }
HMENU CreatePopupMenu() { return Make(); }

BOOL DestroyMenu(HMENU menu) {
  std::lock_guard<std::mutex> lock(gLock);
  if (!Find(menu)) return FALSE;
  DestroyLocked(menu);
  return TRUE;
}

BOOL IsMenu(HMENU menu) {
  std::lock_guard<std::mutex> lock(gLock);
  return Find(menu) ? TRUE : FALSE;
}

BOOL AppendMenuW(HMENU menu, UINT flags, UINT_PTR idOrSubmenu, const wchar_t* text) {
  std::lock_guard<std::mutex> lock(gLock);
  Menu* m = Find(menu);
  if (!m || ((flags & MF_POPUP) && !Find(reinterpret_cast<HMENU>(idOrSubmenu)))) return FALSE;
  m->items.push_back(MakeItem(flags, idOrSubmenu, text));
  return TRUE;
}

BOOL InsertMenuW(HMENU menu, UINT position, UINT flags, UINT_PTR idOrSubmenu, const wchar_t* text) {
  std::lock_guard<std::mutex> lock(gLock);
  Menu* m = Find(menu);
  if (!m || ((flags & MF_POPUP) && !Find(reinterpret_cast<HMENU>(idOrSubmenu)))) return FALSE;
  size_t at = m->items.size();
  if (flags & MF_BYPOSITION) {
    at = std::min<size_t>(position, m->items.size());
  } else {
    for (size_t i = 0; i < m->items.size(); ++i)
      if (!m->items[i].submenu && m->items[i].id == position) at = i;
  }
  m->items.insert(m->items.begin() + long(at), MakeItem(flags, idOrSubmenu, text));
  return TRUE;
}

namespace {
BOOL Remove(HMENU menu, UINT position, UINT flags, bool destroy) {
  std::lock_guard<std::mutex> lock(gLock);
  Menu* m = Find(menu);
  if (!m) return FALSE;
  for (size_t i = 0; i < m->items.size(); ++i) {
    const Item& it = m->items[i];
    const bool match = (flags & MF_BYPOSITION) ? i == position : (!it.submenu && it.id == position);
    if (!match) continue;
    HMENU sub = it.submenu;
    m->items.erase(m->items.begin() + long(i));
    if (destroy && sub) DestroyLocked(sub);
    return TRUE;
  }
  return FALSE;
}
}  // namespace

BOOL RemoveMenu(HMENU menu, UINT position, UINT flags) { return Remove(menu, position, flags, false); }
BOOL DeleteMenu(HMENU menu, UINT position, UINT flags) { return Remove(menu, position, flags, true); }

HMENU GetSubMenu(HMENU menu, int position) {
  std::lock_guard<std::mutex> lock(gLock);
  Menu* m = Find(menu);
  if (!m || position < 0 || size_t(position) >= m->items.size()) return nullptr;
  return m->items[size_t(position)].submenu;
}

int GetMenuItemCount(HMENU menu) {
  std::lock_guard<std::mutex> lock(gLock);
  Menu* m = Find(menu);
  return m ? int(m->items.size()) : -1;
}

UINT GetMenuItemID(HMENU menu, int position) {
  std::lock_guard<std::mutex> lock(gLock);
  Menu* m = Find(menu);
  if (!m || position < 0 || size_t(position) >= m->items.size()) return UINT(-1);
  const Item& i = m->items[size_t(position)];
  if (i.submenu) return UINT(-1);
  return (i.flags & MF_SEPARATOR) ? 0 : i.id;
}

int GetMenuStringW(HMENU menu, UINT item, wchar_t* buffer, int count, UINT flags) {
  std::lock_guard<std::mutex> lock(gLock);
  const Item* i = Locate(Find(menu), item, flags);
  if (!i) return 0;
  if (!buffer || count <= 0) return int(i->text.size());
  const int n = std::min<int>(int(i->text.size()), count - 1);
  std::wmemcpy(buffer, i->text.data(), size_t(n));
  buffer[n] = L'\0';
  return n;
}

UINT GetMenuState(HMENU menu, UINT item, UINT flags) {
  std::lock_guard<std::mutex> lock(gLock);
  const Item* i = Locate(Find(menu), item, flags);
  if (!i) return UINT(-1);
  UINT state = i->flags & (kStateBits | MF_SEPARATOR);
  if (i->submenu) {
    const Menu* sub = Find(i->submenu);
    state |= MF_POPUP | (UINT(sub ? sub->items.size() & 0xFF : 0) << 8);
  }
  return state;
}

UINT EnableMenuItem(HMENU menu, UINT item, UINT flags) {
  std::lock_guard<std::mutex> lock(gLock);
  Item* i = Locate(Find(menu), item, flags);
  if (!i) return UINT(-1);
  const UINT before = i->flags & (MF_GRAYED | MF_DISABLED);
  i->flags = (i->flags & ~(MF_GRAYED | MF_DISABLED)) | (flags & (MF_GRAYED | MF_DISABLED));
  return before;
}

DWORD CheckMenuItem(HMENU menu, UINT item, UINT flags) {
  std::lock_guard<std::mutex> lock(gLock);
  Item* i = Locate(Find(menu), item, flags);
  if (!i) return DWORD(-1);
  const DWORD before = i->flags & MF_CHECKED;
  i->flags = (i->flags & ~MF_CHECKED) | (flags & MF_CHECKED);
  return before;
}

HMENU LoadMenuW(HINSTANCE, const wchar_t* name) {
  const std::string file = afx::ResourceFile(name, RT_MENU);
  if (file.empty()) return nullptr;
  std::string text;
  if (fs::FileSize(file) > kMaxFileBytes || !fs::ReadWholeFile(file, text)) {
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return nullptr;
  }
  rapidjson::Document doc;
  doc.Parse(text.data(), text.size());
  HMENU menu = CreateMenu();
  MenuReader reader;
  auto items = doc.IsObject() ? doc.FindMember("items") : doc.MemberEnd();
  if (doc.HasParseError() || !doc.IsObject() || items == doc.MemberEnd() ||
      !reader.Read(items->value, menu, 1)) {
    DestroyMenu(menu);
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return nullptr;
  }
  return menu;
}

CMenu::~CMenu() {
  if (m_hMenu && !_temporary) ::win::DestroyMenu(m_hMenu);
}

CMenu* CMenu::FromHandle(HMENU menu) {
  return afx::TemporaryWrapper(tTemporary, menu, [menu] {
    auto wrapper = std::make_unique<CMenu>();
    wrapper->m_hMenu = menu;
    wrapper->_temporary = true;
    return wrapper;
  });
}

void DeleteTemporaryMenus() { tTemporary.clear(); }

BOOL CMenu::Attach(HMENU menu) {
  if (m_hMenu || !IsMenu(menu)) return FALSE;
  m_hMenu = menu;
  return TRUE;
}

HMENU CMenu::Detach() { return std::exchange(m_hMenu, nullptr); }

BOOL CMenu::CreateMenu() { return Attach(::win::CreateMenu()); }
BOOL CMenu::CreatePopupMenu() { return Attach(::win::CreatePopupMenu()); }

BOOL CMenu::LoadMenu(UINT id) {
  HMENU menu = LoadMenuW(nullptr, MAKEINTRESOURCEW(WORD(id)));
  if (!menu) return FALSE;
  if (!Attach(menu)) {
    ::win::DestroyMenu(menu);
    return FALSE;
  }
  return TRUE;
}

BOOL CMenu::DestroyMenu() {
  if (!m_hMenu) return FALSE;
  return ::win::DestroyMenu(std::exchange(m_hMenu, nullptr));
}

int CMenu::GetMenuString(UINT item, CString& text, UINT flags) const {
  const int n = GetMenuStringW(m_hMenu, item, nullptr, 0, flags);
  std::wstring buffer(size_t(n) + 1, L'\0');
  const int got = GetMenuStringW(m_hMenu, item, buffer.data(), n + 1, flags);
  buffer.resize(size_t(got));
  text = CString(buffer);
  return got;
}

}  // namespace win
