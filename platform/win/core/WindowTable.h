// The process's windows: classes by name, records by handle, and the relations between them
// (parent and children, owner, z-order).
//
// One reader-writer lock guards the table and every record's fields, so that any thread can
// read a window's state while its owner thread changes it. Nobody calls a window procedure
// while holding it.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/win/Surface.h"
#include "platform/win/WinUser.h"

namespace win::core {

class ThreadQueue;

struct WindowClass {
  std::wstring name;
  ATOM atom = 0;
  UINT style = 0;
  WNDPROC proc = nullptr;
  HINSTANCE instance = nullptr;
  HICON icon = nullptr;
  HICON iconSmall = nullptr;
  HCURSOR cursor = nullptr;
  HBRUSH brush = nullptr;
};

struct WindowRecord {
  HWND h = nullptr;
  DWORD threadId = 0;
  std::weak_ptr<ThreadQueue> queue;
  std::shared_ptr<const WindowClass> cls;
  WNDPROC proc = nullptr;
  void* object = nullptr;  // the framework's window object, when one is attached
  LONG_PTR userData = 0;
  HINSTANCE instance = nullptr;
  std::wstring title;
  // Visibility, enabling, minimised and maximised state live in their style bits.
  DWORD style = 0;
  DWORD exStyle = 0;
  HWND parent = nullptr;  // children only
  HWND owner = nullptr;   // top-levels only
  UINT_PTR id = 0;
  // Top-levels: screen coordinates. Children: the parent's client coordinates. Kept exactly
  // as set, even far outside any screen or at 0 x 0.
  RECT rect{};
  RECT restoreRect{};  // the rectangle before minimising or maximising
  bool destroying = false;
  // A layered window presented with UpdateLayeredWindow paints itself: no WM_PAINT.
  bool layeredByUpdate = false;
  // SetLayeredWindowAttributes' opacity, over the whole window.
  BYTE constantAlpha = 255;
  // Opaque windows: the client-size image that window DCs draw on. Every window's last
  // presented image (layered: as given, constant alpha applied).
  std::shared_ptr<Pixels> backing;
  std::shared_ptr<const Pixels> shown;
  std::shared_ptr<Pixels> spare;  // a layered image shown before, nobody else's: the next one's storage
  bool hasInvalid = false;
  bool erasePending = false;
  RECT invalid{};
  std::vector<HWND> children;  // front to back
};

ULONG_PTR ToValue(HWND h);
HWND ToHandle(ULONG_PTR v);

class WindowTable {
 public:
  static WindowTable& Get();

  std::shared_mutex& Lock() { return _lock; }

  // Under the exclusive lock: enters the record, gives it the next handle and puts it in
  // front of its siblings (top-levels: of its band, topmost or not).
  HWND Add(std::shared_ptr<WindowRecord> record);
  // Under the exclusive lock: takes the record out of the table and of its parent's list.
  void Remove(HWND h);
  // Under either lock.
  WindowRecord* Find(HWND h) const;
  std::shared_ptr<WindowRecord> Share(HWND h) const;
  // Under either lock: top-levels front to back.
  const std::vector<HWND>& TopLevels() const { return _topLevels; }
  std::vector<HWND>& Siblings(const WindowRecord& r);
  // Under the exclusive lock: moves r to the front of its band (topmost first), or behind
  // `after`, or to the back.
  void BringToFront(WindowRecord& r);
  void SendToBack(WindowRecord& r);
  void PlaceAfter(WindowRecord& r, HWND after);
  // Under either lock: every window of the thread, in creation order.
  std::vector<HWND> WindowsOfThread(DWORD threadId) const;
  // Under either lock: the window and its descendants.
  void CollectTree(HWND h, std::vector<HWND>& out) const;
  // Under either lock: screen coordinates of the window's rectangle and of its client
  // origin (a top-level has no non-client area of its own).
  RECT ScreenRect(const WindowRecord& r) const;
  // Under either lock: true when the window and all its ancestors are visible.
  bool Visible(const WindowRecord& r) const;

  // Classes: case-insensitive names; atoms from 0xC000 up.
  std::shared_ptr<const WindowClass> FindClass(const wchar_t* nameOrAtom) const;
  ATOM AddClass(WindowClass cls);
  bool RemoveClass(const wchar_t* nameOrAtom);

 private:
  mutable std::shared_mutex _lock;
  std::unordered_map<ULONG_PTR, std::shared_ptr<WindowRecord>> _records;
  std::vector<HWND> _topLevels;  // front to back
  ULONG_PTR _next = 0x10000;
  uint64_t _serial = 0;
  std::unordered_map<ULONG_PTR, uint64_t> _created;  // handle -> creation serial

  mutable std::mutex _classLock;
  std::unordered_map<std::wstring, std::shared_ptr<const WindowClass>> _classes;  // by folded name
  ATOM _nextAtom = 0xC000;
};

using SharedLock = std::shared_lock<std::shared_mutex>;
using ExclusiveLock = std::unique_lock<std::shared_mutex>;

}  // namespace win::core
