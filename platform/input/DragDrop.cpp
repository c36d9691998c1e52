#include "platform/input/DragDrop.h"

#include <map>
#include <memory>
#include <mutex>
#include <utility>

#include "platform/fs/Fs.h"
#include "platform/input/backend/DragBackend.h"
#include "platform/input/GlobalMemory.h"
#include "platform/win/WinTest.h"
#include "platform/win/Window.h"
#include "platform/win/core/ThreadQueue.h"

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
  {
    std::lock_guard<std::mutex> lock(gLock);
    if (Registered(hwnd)) return DRAGDROP_E_ALREADYREGISTERED;
    gTargets[hwnd] = target;
  }
  input::DisplayTargetsChanged(GetAncestor(hwnd, GA_ROOT), true);
  return S_OK;
}

HRESULT RevokeDragDrop(HWND hwnd) {
  const HWND top = GetAncestor(hwnd, GA_ROOT);
  bool others = false;
  {
    std::lock_guard<std::mutex> lock(gLock);
    if (!gTargets.erase(hwnd)) return DRAGDROP_E_NOTREGISTERED;
    for (const auto& [h, t] : gTargets) others = others || (IsWindow(h) && GetAncestor(h, GA_ROOT) == top);
  }
  if (top) input::DisplayTargetsChanged(top, others);
  return S_OK;
}

namespace {

std::mutex gDragTargetLock;
HWND gDragTarget = nullptr;

// Without a display: the test's window takes the drag at its centre, its buttons released.
HRESULT HeadlessDrag(DragSourceData& data, DropSource& source, DROPEFFECT ok, DROPEFFECT* effect) {
  HWND hwnd;
  {
    std::lock_guard<std::mutex> lock(gDragTargetLock);
    hwnd = gDragTarget;
  }
  DropTarget* target = hwnd ? input::FindDropTarget(hwnd) : nullptr;
  if (!target) return DRAGDROP_S_CANCEL;
  RECT r{};
  GetWindowRect(hwnd, &r);
  const POINT pt{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  DROPEFFECT chosen = ok;
  core::RunOnOwner(hwnd, [&] {
    target->DragEnter(data, MK_LBUTTON, pt, &chosen);
    return LRESULT(0);
  });
  chosen &= ok;
  source.GiveFeedback(chosen);
  // A source that goes on with the buttons released is asked again a while, then cancelled.
  for (int round = 0; round < 100; ++round) {
    const HRESULT hr = source.QueryContinueDrag(FALSE, 0);
    if (hr == S_OK) {
      chosen = ok;
      core::RunOnOwner(hwnd, [&] {
        target->DragOver(0, pt, &chosen);
        return LRESULT(0);
      });
      chosen &= ok;
      source.GiveFeedback(chosen);
      continue;
    }
    if (hr == DRAGDROP_S_DROP && chosen) {
      DROPEFFECT done = ok;
      core::RunOnOwner(hwnd, [&] {
        target->Drop(data, 0, pt, &done);
        return LRESULT(0);
      });
      *effect = done & ok;
      return DRAGDROP_S_DROP;
    }
    core::RunOnOwner(hwnd, [&] {
      target->DragLeave();
      return LRESULT(0);
    });
    return hr == DRAGDROP_S_DROP ? DRAGDROP_S_DROP : DRAGDROP_S_CANCEL;
  }
  core::RunOnOwner(hwnd, [&] {
    target->DragLeave();
    return LRESULT(0);
  });
  return DRAGDROP_S_CANCEL;
}

}  // namespace

HRESULT DoDragDrop(DragSourceData* data, DropSource* source, DROPEFFECT okEffects, DROPEFFECT* effect) {
  if (!data || !source || !effect) return E_INVALIDARG;
  *effect = DROPEFFECT_NONE;
  HRESULT result = DRAGDROP_S_CANCEL;
  if (input::DisplayDoDragDrop(*data, *source, okEffects, effect, &result)) return result;
  return HeadlessDrag(*data, *source, okEffects, effect);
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

void SetDragTarget(HWND hwnd) {
  std::lock_guard<std::mutex> lock(gDragTargetLock);
  gDragTarget = hwnd;
}

}  // namespace test
}  // namespace win
