#include <algorithm>
#include <atomic>

#include "platform/text/Format.h"
#include "platform/win/Queue.h"
#include "platform/win/Window.h"
#include "platform/win/WinTest.h"

namespace win::test {
namespace {

// The logs by class name and by attached window, for the one procedure they share.
std::mutex gLogsLock;
std::unordered_map<std::wstring, MessageLog*> gByClass;
std::unordered_map<HWND, MessageLog*> gByWindow;
std::atomic<int> gNext{0};

MessageLog* ClassLog(HWND hwnd) {
  wchar_t name[128];
  if (GetClassNameW(hwnd, name, 128) <= 0) return nullptr;
  std::lock_guard<std::mutex> lock(gLogsLock);
  auto it = gByClass.find(name);
  return it == gByClass.end() ? nullptr : it->second;
}

MessageLog* AttachedLog(HWND hwnd) {
  std::lock_guard<std::mutex> lock(gLogsLock);
  auto it = gByWindow.find(hwnd);
  return it == gByWindow.end() ? nullptr : it->second;
}

// The messages of a window of a log's class that another log watches too: the class's log
// comes after the attached one.
LRESULT ClassLevel(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

}  // namespace

LRESULT MessageLog::Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (MessageLog* log = AttachedLog(hwnd)) return log->Handle(hwnd, msg, wParam, lParam, DefWindowProcW);
  return ClassLevel(hwnd, msg, wParam, lParam);
}

namespace {
LRESULT ClassLevel(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (MessageLog* log = ClassLog(hwnd)) return log->HandleAsClass(hwnd, msg, wParam, lParam);
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

}  // namespace

MessageLog::MessageLog() : _className(FormatW(L"KeldaMessageLog%d", ++gNext)) {
  WNDCLASSEXW cls{};
  cls.cbSize = sizeof(cls);
  cls.style = CS_DBLCLKS;
  cls.lpfnWndProc = &MessageLog::Proc;
  cls.lpszClassName = _className.c_str();
  RegisterClassExW(&cls);
  std::lock_guard<std::mutex> lock(gLogsLock);
  gByClass[_className] = this;
}

MessageLog::~MessageLog() {
  std::lock_guard<std::mutex> lock(gLogsLock);
  gByClass.erase(_className);
  for (auto it = gByWindow.begin(); it != gByWindow.end();)
    it = it->second == this ? gByWindow.erase(it) : std::next(it);
}

HWND MessageLog::Create(const wchar_t* title, DWORD style, RECT rect, HWND parent, DWORD exStyle) {
  return CreateWindowExW(exStyle, _className.c_str(), title, style, rect.left, rect.top,
                         rect.right - rect.left, rect.bottom - rect.top, parent, nullptr, nullptr, nullptr);
}

void MessageLog::Attach(HWND hwnd) {
  {
    std::lock_guard<std::mutex> lock(_lock);
    _attached[hwnd] = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(hwnd, GWLP_WNDPROC));
  }
  {
    std::lock_guard<std::mutex> lock(gLogsLock);
    gByWindow[hwnd] = this;
  }
  SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&MessageLog::Proc));
}

void MessageLog::On(UINT msg, Handler handler) {
  std::lock_guard<std::mutex> lock(_lock);
  _handlers[msg] = std::move(handler);
}

void MessageLog::Only(std::vector<UINT> messages) {
  std::lock_guard<std::mutex> lock(_lock);
  _only = std::move(messages);
}

std::vector<MessageLog::Entry> MessageLog::Entries() const {
  std::lock_guard<std::mutex> lock(_lock);
  return _entries;
}

std::vector<UINT> MessageLog::Messages(HWND hwnd) const {
  std::lock_guard<std::mutex> lock(_lock);
  std::vector<UINT> ids;
  for (const Entry& e : _entries)
    if (!hwnd || e.hwnd == hwnd) ids.push_back(e.msg);
  return ids;
}

std::vector<MessageLog::Entry> MessageLog::Of(UINT msg) const {
  std::lock_guard<std::mutex> lock(_lock);
  std::vector<Entry> found;
  for (const Entry& e : _entries)
    if (e.msg == msg) found.push_back(e);
  return found;
}

void MessageLog::Clear() {
  std::lock_guard<std::mutex> lock(_lock);
  _entries.clear();
}

LRESULT MessageLog::HandleAsClass(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return Handle(hwnd, msg, wParam, lParam, DefWindowProcW, false);
}

LRESULT MessageLog::Handle(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, WNDPROC next, bool attached) {
  Handler handler;
  {
    std::lock_guard<std::mutex> lock(_lock);
    if (auto it = _attached.find(hwnd); attached && it != _attached.end()) next = it->second;
    if (_only.empty() || std::find(_only.begin(), _only.end(), msg) != _only.end())
      _entries.push_back(Entry{hwnd, msg, wParam, lParam});
    if (auto it = _handlers.find(msg); it != _handlers.end()) handler = it->second;
  }
  if (handler)
    if (std::optional<LRESULT> answer = handler(hwnd, msg, wParam, lParam)) return *answer;
  // A window that already had a log's procedure goes on to its class's log.
  if (next == &MessageLog::Proc) return ClassLevel(hwnd, msg, wParam, lParam);
  return CallWindowProcW(next, hwnd, msg, wParam, lParam);
}

bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
  }
}

}  // namespace win::test
