// The PC's monitors as keyboard-and-mouse sharing sees them: the process-wide list in the
// order the platform reports them, and the rule that finds the monitor for a point.
//
// Threads: the UI thread rebuilds the list when the display configuration changes; the
// mouse hook thread reads it on every move. One lock serialises them; readers get copies.
#pragma once

#include <functional>
#include <mutex>
#include <vector>

#include "platform/win/Monitors.h"

class Monitor {
 public:
  // One monitor: its handle and what the platform reports of it (only rcMonitor is used).
  struct Entry {
    HMONITOR handle = nullptr;
    win::MONITORINFOEXW info{};
  };
  // Where the list comes from; the platform's monitors unless a test gives its own.
  using Source = std::function<std::vector<Entry>()>;

  // The list, created on first use and refreshed whenever it is empty.
  static Monitor* GetInstance();

  void Refresh();
  void Clear();
  // The rectangle of the monitor for the point (0, 0, 0, 0 without monitors).
  RECT GetMonitor(int x, int y);
  // The monitors' rectangles, in order.
  std::vector<RECT> GetRects() const;
  size_t GetCount() const;

  // null restores the platform's monitors; the list is refreshed from the new source.
  void SetSource(Source source);
  // The platform's monitors through EnumDisplayMonitors and GetMonitorInfoW.
  static std::vector<Entry> PlatformMonitors();

 private:
  Monitor() = default;
  RECT FindLocked(int x, int y) const;

  mutable std::mutex _lock;
  Source _source;
  std::vector<Entry> _entries;
  // The last answer logged: a hook asks on every move, and only a change is worth a line.
  bool _logged = false;
  RECT _lastAnswer{};
  size_t _lastCount = 0;
};
