#include "app/kms/Monitor.h"

#include <climits>
#include <cstdlib>

#include "corvex/Log.h"

namespace {

BOOL CollectMonitor(HMONITOR handle, HDC, RECT*, LPARAM data) {
  auto* entries = reinterpret_cast<std::vector<Monitor::Entry>*>(data);
  Monitor::Entry entry;
  entry.handle = handle;
  entry.info.cbSize = sizeof(entry.info);
  if (win::GetMonitorInfoW(handle, &entry.info)) entries->push_back(entry);
  return TRUE;
}

bool operator!=(const RECT& a, const RECT& b) {
  return a.left != b.left || a.top != b.top || a.right != b.right || a.bottom != b.bottom;
}

}  // namespace

Monitor* Monitor::GetInstance() {
  static Monitor instance;
  bool empty;
  {
    std::lock_guard<std::mutex> hold(instance._lock);
    empty = instance._entries.empty();
  }
  if (empty) instance.Refresh();
  return &instance;
}

std::vector<Monitor::Entry> Monitor::PlatformMonitors() {
  std::vector<Entry> entries;
  win::EnumDisplayMonitors(nullptr, nullptr, CollectMonitor, reinterpret_cast<LPARAM>(&entries));
  return entries;
}

void Monitor::Refresh() {
  std::lock_guard<std::mutex> hold(_lock);
  _entries = _source ? _source() : PlatformMonitors();
}

void Monitor::Clear() {
  std::lock_guard<std::mutex> hold(_lock);
  _entries.clear();
}

void Monitor::SetSource(Source source) {
  {
    std::lock_guard<std::mutex> hold(_lock);
    _source = std::move(source);
  }
  Refresh();
}

std::vector<RECT> Monitor::GetRects() const {
  std::lock_guard<std::mutex> hold(_lock);
  std::vector<RECT> rects;
  for (const Entry& e : _entries) rects.push_back(e.info.rcMonitor);
  return rects;
}

size_t Monitor::GetCount() const {
  std::lock_guard<std::mutex> hold(_lock);
  return _entries.size();
}

RECT Monitor::FindLocked(int x, int y) const {
  for (const Entry& e : _entries) {
    const RECT& r = e.info.rcMonitor;
    if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return r;
  }
  for (const Entry& e : _entries) {
    const RECT& r = e.info.rcMonitor;
    if (x >= r.left && x <= r.right) return r;
  }
  RECT best{};
  long long bestDistance = LLONG_MAX;
  for (const Entry& e : _entries) {
    const RECT& r = e.info.rcMonitor;
    for (const int edge : {r.left, r.right}) {
      const long long distance = std::llabs((long long)edge - x);
      if (distance < bestDistance) {
        bestDistance = distance;
        best = r;
      }
    }
  }
  return best;
}

RECT Monitor::GetMonitor(int x, int y) {
  std::lock_guard<std::mutex> hold(_lock);
  const RECT answer = FindLocked(x, y);
  if (!_logged || answer != _lastAnswer || _entries.size() != _lastCount) {
    _Log(1, L"Monitor::GetMonitor", __LINE__,
         L"[%d] (x,y)=(%d,%d) / Monitor count: %d / returned RECT: (L,T,R,B)=(%d,%d,%d,%d)", __LINE__, x, y,
         int(_entries.size()), answer.left, answer.top, answer.right, answer.bottom);
    _logged = true;
    _lastAnswer = answer;
    _lastCount = _entries.size();
  }
  return answer;
}
