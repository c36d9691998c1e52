#include "platform/win/core/WindowTable.h"

#include <algorithm>

#include "platform/text/Convert.h"

namespace win::core {

ULONG_PTR ToValue(HWND h) { return reinterpret_cast<ULONG_PTR>(h); }
HWND ToHandle(ULONG_PTR v) { return reinterpret_cast<HWND>(v); }

WindowTable& WindowTable::Get() {
  static WindowTable* table = new WindowTable();  // lives until exit: threads end during static destruction
  return *table;
}

HWND WindowTable::Add(std::shared_ptr<WindowRecord> record) {
  // Handles grow by 4 and are never given twice in a run, so a stale handle can never reach
  // a newer window.
  const HWND h = ToHandle(_next);
  _next += 4;
  record->h = h;
  WindowRecord& r = *record;
  _records[ToValue(h)] = std::move(record);
  _created[ToValue(h)] = ++_serial;
  if (r.parent) {
    if (WindowRecord* p = Find(r.parent)) p->children.insert(p->children.begin(), h);
  } else {
    BringToFront(r);
  }
  return h;
}

void WindowTable::Remove(HWND h) {
  auto it = _records.find(ToValue(h));
  if (it == _records.end()) return;
  std::shared_ptr<WindowRecord> r = it->second;
  std::erase(Siblings(*r), h);
  _records.erase(it);
  _created.erase(ToValue(h));
}

WindowRecord* WindowTable::Find(HWND h) const {
  auto it = _records.find(ToValue(h));
  return it == _records.end() ? nullptr : it->second.get();
}

std::shared_ptr<WindowRecord> WindowTable::Share(HWND h) const {
  auto it = _records.find(ToValue(h));
  return it == _records.end() ? nullptr : it->second;
}

std::vector<HWND>& WindowTable::Siblings(const WindowRecord& r) {
  if (r.parent)
    if (WindowRecord* p = Find(r.parent)) return p->children;
  return _topLevels;
}

void WindowTable::BringToFront(WindowRecord& r) {
  std::vector<HWND>& list = Siblings(r);
  std::erase(list, r.h);
  auto at = list.begin();
  // Top-levels keep the topmost band in front of the others.
  if (!r.parent && !(r.exStyle & WS_EX_TOPMOST))
    while (at != list.end()) {
      WindowRecord* other = Find(*at);
      if (!other || !(other->exStyle & WS_EX_TOPMOST)) break;
      ++at;
    }
  list.insert(at, r.h);
}

void WindowTable::SendToBack(WindowRecord& r) {
  std::vector<HWND>& list = Siblings(r);
  std::erase(list, r.h);
  auto at = list.end();
  if (!r.parent && (r.exStyle & WS_EX_TOPMOST))
    at = std::find_if(list.begin(), list.end(), [this](HWND h) {
      WindowRecord* other = Find(h);
      return !other || !(other->exStyle & WS_EX_TOPMOST);
    });
  list.insert(at, r.h);
}

void WindowTable::PlaceAfter(WindowRecord& r, HWND after) {
  std::vector<HWND>& list = Siblings(r);
  auto it = std::find(list.begin(), list.end(), after);
  if (it == list.end() || after == r.h) return;
  std::erase(list, r.h);
  it = std::find(list.begin(), list.end(), after);
  list.insert(it + 1, r.h);
}

std::vector<HWND> WindowTable::WindowsOfThread(DWORD threadId) const {
  std::vector<std::pair<uint64_t, HWND>> found;
  for (const auto& [value, record] : _records)
    if (record->threadId == threadId) found.emplace_back(_created.at(value), record->h);
  std::sort(found.begin(), found.end());
  std::vector<HWND> out;
  for (auto& [serial, h] : found) out.push_back(h);
  return out;
}

void WindowTable::CollectTree(HWND h, std::vector<HWND>& out) const {
  const WindowRecord* r = Find(h);
  if (!r) return;
  out.push_back(h);
  for (HWND child : r->children) CollectTree(child, out);
}

RECT WindowTable::ScreenRect(const WindowRecord& r) const {
  RECT rect = r.rect;
  if (!r.parent) return rect;
  const WindowRecord* p = Find(r.parent);
  if (!p) return rect;
  const RECT origin = ScreenRect(*p);
  rect.left += origin.left;
  rect.right += origin.left;
  rect.top += origin.top;
  rect.bottom += origin.top;
  return rect;
}

bool WindowTable::Visible(const WindowRecord& r) const {
  for (const WindowRecord* w = &r; w; w = w->parent ? Find(w->parent) : nullptr)
    if (!(w->style & WS_VISIBLE)) return false;
  return true;
}

std::shared_ptr<const WindowClass> WindowTable::FindClass(const wchar_t* nameOrAtom) const {
  if (!nameOrAtom) return nullptr;
  std::lock_guard<std::mutex> lock(_classLock);
  if (IS_INTRESOURCE(nameOrAtom)) {
    const ATOM atom = ATOM(uintptr_t(nameOrAtom));
    for (const auto& [name, cls] : _classes)
      if (cls->atom == atom) return cls;
    return nullptr;
  }
  auto it = _classes.find(FoldCase(nameOrAtom));
  return it == _classes.end() ? nullptr : it->second;
}

ATOM WindowTable::AddClass(WindowClass cls) {
  std::lock_guard<std::mutex> lock(_classLock);
  const std::wstring key = FoldCase(cls.name);
  if (_classes.count(key)) return 0;
  cls.atom = _nextAtom++;
  const ATOM atom = cls.atom;
  _classes[key] = std::make_shared<const WindowClass>(std::move(cls));
  return atom;
}

bool WindowTable::RemoveClass(const wchar_t* nameOrAtom) {
  std::shared_ptr<const WindowClass> cls = FindClass(nameOrAtom);
  if (!cls) return false;
  std::lock_guard<std::mutex> lock(_classLock);
  _classes.erase(FoldCase(cls->name));
  return true;
}

}  // namespace win::core
