#include "platform/gdi/internal/Objects.h"

#include <atomic>
#include <mutex>
#include <unordered_map>

namespace win::gdi {

FontSpec::~FontSpec() {
  if (description) pango_font_description_free(description);
}

namespace {

// Object and DC handles come from one sequence, so a DC handle never names an object.
uintptr_t NextHandle() {
  static std::atomic<uintptr_t> next{0x1000};
  return next.fetch_add(4);
}

struct Tables {
  std::mutex lock;
  std::unordered_map<uintptr_t, std::shared_ptr<GdiObject>> objects;
  std::unordered_map<uintptr_t, std::unique_ptr<DeviceContext>> dcs;
};

Tables& TheTables() {
  static Tables* tables = new Tables;  // lives to the end: objects may go in static teardown
  return *tables;
}

template <typename T>
std::shared_ptr<T> Find(HGDIOBJ handle) {
  Tables& t = TheTables();
  std::lock_guard hold(t.lock);
  auto it = t.objects.find(reinterpret_cast<uintptr_t>(handle));
  if (it == t.objects.end()) return nullptr;
  return std::dynamic_pointer_cast<T>(it->second);
}

}  // namespace

HGDIOBJ AddObject(std::shared_ptr<GdiObject> object) {
  uintptr_t handle = NextHandle();
  Tables& t = TheTables();
  std::lock_guard hold(t.lock);
  t.objects.emplace(handle, std::move(object));
  return reinterpret_cast<HGDIOBJ>(handle);
}

std::shared_ptr<FontObject> FindFont(HGDIOBJ handle) { return Find<FontObject>(handle); }
std::shared_ptr<BitmapObject> FindBitmap(HGDIOBJ handle) { return Find<BitmapObject>(handle); }

namespace {

bool Remove(HGDIOBJ handle, bool evenSelected) {
  std::shared_ptr<GdiObject> gone;  // freed outside the lock
  Tables& t = TheTables();
  std::lock_guard hold(t.lock);
  auto it = t.objects.find(reinterpret_cast<uintptr_t>(handle));
  if (it == t.objects.end()) return false;
  if (auto* bitmap = dynamic_cast<BitmapObject*>(it->second.get());
      bitmap && bitmap->selectedInto && !evenSelected)
    return false;
  gone = std::move(it->second);
  t.objects.erase(it);
  return true;
}

}  // namespace

bool RemoveObject(HGDIOBJ handle) { return Remove(handle, false); }
void ForgetBitmap(HGDIOBJ handle) { Remove(handle, true); }

HDC AddDC(std::unique_ptr<DeviceContext> record) {
  uintptr_t handle = NextHandle();
  Tables& t = TheTables();
  std::lock_guard hold(t.lock);
  t.dcs.emplace(handle, std::move(record));
  return reinterpret_cast<HDC>(handle);
}

bool RemoveDC(HDC dc) {
  std::unique_ptr<DeviceContext> gone;
  Tables& t = TheTables();
  std::lock_guard hold(t.lock);
  auto it = t.dcs.find(reinterpret_cast<uintptr_t>(dc));
  if (it == t.dcs.end()) return false;
  gone = std::move(it->second);
  t.dcs.erase(it);
  return true;
}

DeviceContext* FromHDC(HDC dc) {
  Tables& t = TheTables();
  std::lock_guard hold(t.lock);
  auto it = t.dcs.find(reinterpret_cast<uintptr_t>(dc));
  return it == t.dcs.end() ? nullptr : it->second.get();
}

HDC RegisterDC(DeviceContext record) { return AddDC(std::make_unique<DeviceContext>(record)); }

}  // namespace win::gdi
