#include "platform/input/DragDrop.h"

#include <map>
#include <memory>
#include <mutex>
#include <utility>

#include "platform/fs/Fs.h"
#include "platform/input/GlobalMemory.h"
#include "platform/win/WinTest.h"
#include "platform/win/Window.h"

namespace win {
namespace {

std::mutex gLock;
std::map<HWND, DropTarget*> gTargets;

// Under gLock: a destroyed window's registration is gone with it.
DropTarget* Registered(HWND hwnd) {
  auto it = gTargets.find(hwnd);
  if (it == gTargets.end()) return nullptr;
  if (!IsWindow(hwnd)) {
    gTargets.erase(it);
    return nullptr;
  }
  return it->second;
}

}  // namespace

HRESULT RegisterDragDrop(HWND hwnd, DropTarget* target) {
  if (!IsWindow(hwnd)) return DRAGDROP_E_INVALIDHWND;
  if (!target) return E_INVALIDARG;
  std::lock_guard<std::mutex> lock(gLock);
  if (Registered(hwnd)) return DRAGDROP_E_ALREADYREGISTERED;
  gTargets[hwnd] = target;
  return S_OK;
}

HRESULT RevokeDragDrop(HWND hwnd) {
  std::lock_guard<std::mutex> lock(gLock);
  return gTargets.erase(hwnd) ? S_OK : DRAGDROP_E_NOTREGISTERED;
}

namespace input {
DropTarget* FindDropTarget(HWND hwnd) {
  std::lock_guard<std::mutex> lock(gLock);
  for (HWND h = hwnd; h; h = (GetWindowLongW(h, GWL_STYLE) & WS_CHILD) ? GetParent(h) : nullptr)
    if (DropTarget* target = Registered(h)) return target;
  return nullptr;
}
}  // namespace input

// ---- the drags of tests ----

namespace test {
namespace {

class ContentData final : public DropData {
 public:
  explicit ContentData(std::map<UINT, std::string> content) : _content(std::move(content)) {}
  std::vector<UINT> Formats() override {
    std::vector<UINT> formats;
    for (const auto& [format, bytes] : _content) formats.push_back(format);
    return formats;
  }
  std::optional<std::string> Data(UINT format) override {
    auto it = _content.find(format);
    if (it == _content.end()) return std::nullopt;
    return it->second;
  }

 private:
  std::map<UINT, std::string> _content;
};

// The drag under way: its data and the target it reached.
struct Drag {
  std::unique_ptr<ContentData> data;
  DropTarget* target = nullptr;
  DROPEFFECT allowed = 0;
};
thread_local Drag tDrag;

}  // namespace

DROPEFFECT DragEnter(HWND hwnd, POINT screen, std::map<UINT, std::string> content, DWORD keyState,
                     DROPEFFECT allowed) {
  DragLeave();
  tDrag.target = input::FindDropTarget(hwnd);
  if (!tDrag.target) return DROPEFFECT_NONE;
  tDrag.data = std::make_unique<ContentData>(std::move(content));
  tDrag.allowed = allowed;
  DROPEFFECT effect = allowed;
  tDrag.target->DragEnter(*tDrag.data, keyState, screen, &effect);
  return effect & allowed;
}

DROPEFFECT DragOver(POINT screen, DWORD keyState) {
  if (!tDrag.target) return DROPEFFECT_NONE;
  DROPEFFECT effect = tDrag.allowed;
  tDrag.target->DragOver(keyState, screen, &effect);
  return effect & tDrag.allowed;
}

DROPEFFECT Drop(POINT screen, DWORD keyState) {
  if (!tDrag.target) return DROPEFFECT_NONE;
  DROPEFFECT effect = tDrag.allowed;
  DropTarget* target = std::exchange(tDrag.target, nullptr);
  target->Drop(*tDrag.data, keyState, screen, &effect);
  tDrag.data.reset();
  return effect & tDrag.allowed;
}

void DragLeave() {
  if (DropTarget* target = std::exchange(tDrag.target, nullptr)) target->DragLeave();
  tDrag.data.reset();
}

}  // namespace test
}  // namespace win
