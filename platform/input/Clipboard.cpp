#include "platform/input/Clipboard.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/input/GlobalMemory.h"
#include "platform/input/backend/ClipboardBackend.h"
#include "platform/win/Queue.h"
#include "platform/win/WinTest.h"
#include "platform/win/Window.h"
#include "platform/win/backend/Backend.h"
#include "platform/text/Convert.h"

namespace win {
namespace {

using input::ClipboardBackend;
using input::ClipboardContent;

struct Store {
  std::mutex m;
  // The thread that holds the clipboard open, and what it changed.
  bool open = false;
  std::thread::id holder;
  bool changed = false;
  // This process's content. `ownCurrent` says it is the clipboard, that is, no other program
  // took the clipboard since it was made. `generation` numbers the contents made here.
  std::map<UINT, HGLOBAL> own;
  bool ownCurrent = false;
  uint64_t generation = 0;
  bool lostWhileOpen = false;
  // Another program's data, fetched while the clipboard is open and kept until it is opened
  // again, as the handles that GetClipboardData gave out.
  std::map<UINT, HGLOBAL> foreign;
  std::optional<std::vector<UINT>> foreignFormats;

  std::unique_ptr<ClipboardBackend> backend;
  std::chrono::milliseconds timeout{1000};

  // Who is told of changes: the format listeners and the first window of the viewer chain.
  std::vector<HWND> listeners;
  HWND viewer = nullptr;

  ~Store() {
    std::unique_ptr<ClipboardBackend> b = std::move(backend);
    b.reset();  // stops the X thread before the blocks go
    FreeAll(own);
    FreeAll(foreign);
  }

  static void FreeAll(std::map<UINT, HGLOBAL>& blocks) {
    for (auto& [format, mem] : blocks) GlobalFree(mem);
    blocks.clear();
  }

  bool HeldByCaller() const { return open && holder == std::this_thread::get_id(); }

  void OnLost(uint64_t lostGeneration) {
    std::lock_guard<std::mutex> lock(m);
    if (lostGeneration != generation || !ownCurrent) return;  // a newer content is already here
    if (open) {
      lostWhileOpen = true;  // the holder may be reading our blocks: drop them at CloseClipboard
      return;
    }
    FreeAll(own);
    ownCurrent = false;
  }

  // Every change, ours or another program's: a posted WM_CLIPBOARDUPDATE to each listener, and
  // WM_DRAWCLIPBOARD to the first viewer, which passes it down the chain. Nobody waits for a
  // window of another thread. Not under m.
  void Announce() {
    std::vector<HWND> told;
    HWND first = nullptr;
    {
      std::lock_guard<std::mutex> lock(m);
      told = listeners;
      first = viewer;
    }
    for (HWND h : told) PostMessageW(h, WM_CLIPBOARDUPDATE, 0, 0);
    if (first) SendNotifyMessageW(first, WM_DRAWCLIPBOARD, 0, 0);
  }

  // Under m. The backend is chosen at first use; the store keeps it until a test resets it.
  ClipboardBackend& Backend() {
    if (!backend) {
      if (backend::Chosen() == backend::Kind::X11)
        backend = input::MakeX11Clipboard([this](uint64_t g) { OnLost(g); }, [this] { Announce(); }, timeout);
      if (!backend) backend = input::MakeHeadlessClipboard();
    }
    return *backend;
  }

  // Under m: the first change of an opening begins a new content of this process. Emptying
  // starts from nothing; setting a format adds to the content while it is still ours.
  void BeginContent(bool fresh) {
    if (changed) {
      if (fresh) FreeAll(own);
      return;
    }
    if (fresh || !ownCurrent) FreeAll(own);
    ++generation;
    ownCurrent = true;
    lostWhileOpen = false;
    changed = true;
  }

  ClipboardContent Snapshot() const {
    ClipboardContent content;
    for (const auto& [format, mem] : own) {
      const SIZE_T size = GlobalSize(mem);
      const void* p = GlobalLock(mem);
      if (!p) continue;
      content.emplace(format, std::string(static_cast<const char*>(p), size));
      GlobalUnlock(mem);
    }
    return content;
  }
};

Store& TheStore() {
  static Store store;
  return store;
}

BOOL NotOpen() {
  SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
  return FALSE;
}

}  // namespace

BOOL OpenClipboard(HWND) {
  Store& s = TheStore();
  std::unique_lock<std::mutex> lock(s.m);
  if (!s.open) {
    // What the holder reads must be the desktop's clipboard as it is now.
    ClipboardBackend& backend = s.Backend();
    lock.unlock();
    backend.Refresh();
    lock.lock();
  }
  if (s.open && !s.HeldByCaller()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if (!s.open) {
    s.open = true;
    s.holder = std::this_thread::get_id();
    s.changed = false;
    Store::FreeAll(s.foreign);
    s.foreignFormats.reset();
  }
  return TRUE;
}

BOOL CloseClipboard() {
  Store& s = TheStore();
  std::unique_lock<std::mutex> lock(s.m);
  if (!s.HeldByCaller()) return NotOpen();
  s.open = false;
  if (!s.changed) {
    if (s.lostWhileOpen) {
      Store::FreeAll(s.own);
      s.ownCurrent = false;
      s.lostWhileOpen = false;
    }
    return TRUE;
  }
  s.changed = false;
  const uint64_t generation = s.generation;
  ClipboardContent content = s.Snapshot();
  ClipboardBackend& backend = s.Backend();
  lock.unlock();
  // A content that cannot reach the desktop stays this process's clipboard all the same.
  backend.Publish(generation, std::move(content));
  s.Announce();
  return TRUE;
}

BOOL EmptyClipboard() {
  Store& s = TheStore();
  std::lock_guard<std::mutex> lock(s.m);
  if (!s.HeldByCaller()) return NotOpen();
  s.BeginContent(true);
  return TRUE;
}

HANDLE SetClipboardData(UINT format, HANDLE mem) {
  Store& s = TheStore();
  std::lock_guard<std::mutex> lock(s.m);
  if (!s.HeldByCaller()) {
    NotOpen();
    return nullptr;
  }
  if (!mem) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (!GlobalLock(mem)) return nullptr;  // names no block (last error set)
  GlobalUnlock(mem);
  s.BeginContent(false);
  auto [it, added] = s.own.emplace(format, mem);
  if (!added && it->second != mem) {
    GlobalFree(it->second);
    it->second = mem;
  }
  return mem;
}

HANDLE GetClipboardData(UINT format) {
  Store& s = TheStore();
  std::unique_lock<std::mutex> lock(s.m);
  if (!s.HeldByCaller()) {
    NotOpen();
    return nullptr;
  }
  if (s.ownCurrent) {
    auto it = s.own.find(format);
    return it == s.own.end() ? nullptr : it->second;
  }
  if (auto it = s.foreign.find(format); it != s.foreign.end()) return it->second;
  ClipboardBackend& backend = s.Backend();
  lock.unlock();
  std::optional<std::string> data = backend.Data(format);
  if (!data) return nullptr;
  HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, data->size());
  if (!mem) return nullptr;
  std::memcpy(GlobalLock(mem), data->data(), data->size());
  GlobalUnlock(mem);
  lock.lock();
  auto [it, added] = s.foreign.emplace(format, mem);
  if (!added) GlobalFree(mem);  // the holder's thread is the only one that fetches
  return it->second;
}

BOOL IsClipboardFormatAvailable(UINT format) {
  Store& s = TheStore();
  std::unique_lock<std::mutex> lock(s.m);
  if (!s.HeldByCaller()) {
    ClipboardBackend& backend = s.Backend();
    lock.unlock();
    backend.Refresh();
    lock.lock();
  }
  if (s.ownCurrent) return s.own.count(format) ? TRUE : FALSE;
  const bool cache = s.HeldByCaller();
  std::vector<UINT> formats;
  if (cache && s.foreignFormats) {
    formats = *s.foreignFormats;
  } else {
    ClipboardBackend& backend = s.Backend();
    lock.unlock();
    formats = backend.Formats();
    lock.lock();
    if (cache && s.HeldByCaller()) s.foreignFormats = formats;
  }
  for (UINT f : formats)
    if (f == format) return TRUE;
  return FALSE;
}

BOOL AddClipboardFormatListener(HWND hwnd) {
  if (!IsWindow(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  Store& s = TheStore();
  std::lock_guard<std::mutex> lock(s.m);
  // Windows that went since are dropped here, so the list never grows with dead handles.
  std::erase_if(s.listeners, [](HWND h) { return !IsWindow(h); });
  if (std::find(s.listeners.begin(), s.listeners.end(), hwnd) == s.listeners.end())
    s.listeners.push_back(hwnd);
  return TRUE;
}

BOOL RemoveClipboardFormatListener(HWND hwnd) {
  Store& s = TheStore();
  std::lock_guard<std::mutex> lock(s.m);
  auto it = std::find(s.listeners.begin(), s.listeners.end(), hwnd);
  if (it == s.listeners.end()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  s.listeners.erase(it);
  return TRUE;
}

HWND SetClipboardViewer(HWND hwnd) {
  if (!IsWindow(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  Store& s = TheStore();
  HWND previous = nullptr;
  {
    std::lock_guard<std::mutex> lock(s.m);
    previous = std::exchange(s.viewer, hwnd);
  }
  // A new viewer is told of what is there now.
  SendNotifyMessageW(hwnd, WM_DRAWCLIPBOARD, 0, 0);
  return IsWindow(previous) ? previous : nullptr;
}

HWND GetClipboardViewer() {
  Store& s = TheStore();
  std::lock_guard<std::mutex> lock(s.m);
  return IsWindow(s.viewer) ? s.viewer : nullptr;
}

BOOL ChangeClipboardChain(HWND remove, HWND next) {
  Store& s = TheStore();
  HWND first = nullptr;
  {
    std::lock_guard<std::mutex> lock(s.m);
    if (s.viewer == remove) s.viewer = IsWindow(next) ? next : nullptr;
    first = s.viewer;
  }
  if (first) SendNotifyMessageW(first, WM_CHANGECBCHAIN, WPARAM(remove), LPARAM(next));
  return TRUE;
}

namespace input {

class HeadlessClipboard final : public ClipboardBackend {
 public:
  bool Publish(uint64_t, ClipboardContent) override {
    std::lock_guard<std::mutex> lock(_lock);
    _foreign.clear();  // ours now
    return true;
  }
  void Refresh() override {}
  std::vector<UINT> Formats() override {
    std::lock_guard<std::mutex> lock(_lock);
    std::vector<UINT> formats;
    for (const auto& [format, bytes] : _foreign) formats.push_back(format);
    return formats;
  }
  std::optional<std::string> Data(UINT format) override {
    std::lock_guard<std::mutex> lock(_lock);
    auto it = _foreign.find(format);
    if (it == _foreign.end()) return std::nullopt;
    return it->second;
  }
  void SetForeign(ClipboardContent content) {
    std::lock_guard<std::mutex> lock(_lock);
    _foreign = std::move(content);
  }

 private:
  std::mutex _lock;
  ClipboardContent _foreign;
};

std::unique_ptr<ClipboardBackend> MakeHeadlessClipboard() { return std::make_unique<HeadlessClipboard>(); }
}  // namespace input

namespace test {
bool SetForeignClipboard(std::map<UINT, std::string> content) {
  Store& s = TheStore();
  uint64_t generation = 0;
  {
    std::lock_guard<std::mutex> lock(s.m);
    auto* headless = dynamic_cast<input::HeadlessClipboard*>(&s.Backend());
    if (!headless) return false;
    headless->SetForeign(std::move(content));
    generation = s.generation;
  }
  s.OnLost(generation);
  s.Announce();
  return true;
}

void ResetClipboard(std::chrono::milliseconds timeout) {
  Store& s = TheStore();
  std::unique_ptr<ClipboardBackend> backend;
  {
    std::lock_guard<std::mutex> lock(s.m);
    backend = std::move(s.backend);
  }
  backend.reset();  // joins the X thread, which may be waiting for the store's lock
  std::lock_guard<std::mutex> lock(s.m);
  Store::FreeAll(s.own);
  Store::FreeAll(s.foreign);
  s.foreignFormats.reset();
  s.open = false;
  s.changed = false;
  s.ownCurrent = false;
  s.lostWhileOpen = false;
  s.timeout = timeout;
  s.listeners.clear();
  s.viewer = nullptr;
  ForgetBackendChoice();
}
}  // namespace test

}  // namespace win

namespace win {

std::string HtmlFormatAround(std::string_view html) {
  std::string piece;
  if (html.size() >= 2 && (uint8_t(html[0]) == 0xFF && uint8_t(html[1]) == 0xFE)) {
    piece = WideToUtf8(Utf16LeBytesToWide(html.data() + 2, html.size() - 2, true));
  } else if (html.size() >= 2 && (uint8_t(html[0]) == 0xFE && uint8_t(html[1]) == 0xFF)) {
    std::string swapped(html.substr(2));
    for (size_t i = 0; i + 1 < swapped.size(); i += 2) std::swap(swapped[i], swapped[i + 1]);
    piece = WideToUtf8(Utf16LeBytesToWide(swapped.data(), swapped.size(), true));
  } else {
    if (html.size() >= 3 && html.substr(0, 3) == "\xEF\xBB\xBF") html.remove_prefix(3);
    piece = std::string(html);
  }
  while (!piece.empty() && piece.back() == '\0') piece.pop_back();
  static const char kBefore[] = "<html><body>\r\n<!--StartFragment -->\r\n";
  static const char kAfter[] = "\r\n<!--EndFragment-->\r\n</body>\r\n</html>";
  constexpr size_t kDescription = 97;
  const size_t startFragment = kDescription + sizeof(kBefore) - 1;
  const size_t endFragment = startFragment + piece.size();
  const size_t endHtml = endFragment + sizeof(kAfter) - 1;
  char description[kDescription + 1];
  std::snprintf(
      description, sizeof(description),
      "Version:0.9\r\nStartHTML:%08zu\r\nEndHTML:%08zu\r\nStartFragment:%08zu\r\nEndFragment:%08zu\r\n",
      kDescription, endHtml, startFragment, endFragment);
  std::string out(description);
  out += kBefore;
  out += piece;
  out += kAfter;
  out += '\0';
  return out;
}

}  // namespace win
