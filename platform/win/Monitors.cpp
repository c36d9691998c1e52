#include "platform/win/Monitors.h"

#include <algorithm>
#include <climits>
#include <cwchar>

#include "platform/text/Format.h"
#include "platform/win/WinTest.h"
#include "platform/win/Window.h"
#include "platform/win/backend/Backend.h"
#include "platform/win/backend/headless/HeadlessWindows.h"
#include "platform/win/core/WindowTable.h"

namespace win {
namespace {

using backend::MonitorInfo;

HMONITOR ToHandle(size_t index) { return reinterpret_cast<HMONITOR>(uintptr_t(index + 1)); }

// The distance from a point to a rectangle (0 inside), compared squared.
int64_t Distance2(const RECT& r, POINT p) {
  const int64_t dx = p.x < r.left ? r.left - p.x : (p.x >= r.right ? p.x - (r.right - 1) : 0);
  const int64_t dy = p.y < r.top ? r.top - p.y : (p.y >= r.bottom ? p.y - (r.bottom - 1) : 0);
  return dx * dx + dy * dy;
}

int64_t Distance2(const RECT& a, const RECT& b) {
  const int64_t dx =
      b.right <= a.left ? a.left - b.right + 1 : (b.left >= a.right ? b.left - a.right + 1 : 0);
  const int64_t dy =
      b.bottom <= a.top ? a.top - b.bottom + 1 : (b.top >= a.bottom ? b.top - a.bottom + 1 : 0);
  return dx * dx + dy * dy;
}

template <typename Measure>
HMONITOR Nearest(const std::vector<MonitorInfo>& monitors, Measure measure) {
  size_t best = 0;
  int64_t bestDistance = INT64_MAX;
  for (size_t i = 0; i < monitors.size(); ++i) {
    const int64_t d = measure(monitors[i].monitor);
    if (d < bestDistance) {
      bestDistance = d;
      best = i;
    }
  }
  return ToHandle(best);
}

HMONITOR Fallback(const std::vector<MonitorInfo>& monitors, DWORD flags, HMONITOR nearest) {
  if (monitors.empty()) return nullptr;
  if (flags == MONITOR_DEFAULTTOPRIMARY) return ToHandle(0);
  if (flags == MONITOR_DEFAULTTONEAREST) return nearest;
  return nullptr;
}

}  // namespace

HMONITOR MonitorFromPoint(POINT point, DWORD flags) {
  const auto monitors = backend::Windows().Monitors();
  for (size_t i = 0; i < monitors.size(); ++i)
    if (PtInRect(&monitors[i].monitor, point)) return ToHandle(i);
  return Fallback(monitors, flags, Nearest(monitors, [&](const RECT& r) { return Distance2(r, point); }));
}

HMONITOR MonitorFromRect(const RECT* rect, DWORD flags) {
  if (!rect) return nullptr;
  const auto monitors = backend::Windows().Monitors();
  size_t best = 0;
  int64_t bestArea = 0;
  for (size_t i = 0; i < monitors.size(); ++i) {
    RECT both;
    if (!IntersectRect(&both, rect, &monitors[i].monitor)) continue;
    const int64_t area = int64_t(both.right - both.left) * (both.bottom - both.top);
    if (area > bestArea) {
      bestArea = area;
      best = i;
    }
  }
  if (bestArea > 0) return ToHandle(best);
  // An empty rectangle counts by its corner.
  if (IsRectEmpty(rect)) return MonitorFromPoint(POINT{rect->left, rect->top}, flags);
  return Fallback(monitors, flags, Nearest(monitors, [&](const RECT& r) { return Distance2(r, *rect); }));
}

HMONITOR MonitorFromWindow(HWND hwnd, DWORD flags) {
  RECT r{};
  bool found = false;
  {
    core::WindowTable& table = core::WindowTable::Get();
    core::SharedLock lock(table.Lock());
    if (const core::WindowRecord* w = table.Find(hwnd)) {
      found = true;
      // A minimised window belongs where it will be restored.
      r = (w->style & WS_MINIMIZE) && !w->parent ? w->restoreRect : table.ScreenRect(*w);
    }
  }
  if (!found) return flags == MONITOR_DEFAULTTONULL ? nullptr : MonitorFromPoint(POINT{0, 0}, flags);
  return MonitorFromRect(&r, flags);
}

BOOL GetMonitorInfoW(HMONITOR monitor, MONITORINFO* info) {
  if (!info || (info->cbSize != sizeof(MONITORINFO) && info->cbSize != sizeof(MONITORINFOEXW))) return FALSE;
  const auto monitors = backend::Windows().Monitors();
  const uintptr_t index = reinterpret_cast<uintptr_t>(monitor);
  if (index == 0 || index > monitors.size()) return FALSE;
  const MonitorInfo& m = monitors[index - 1];
  info->rcMonitor = m.monitor;
  info->rcWork = m.work;
  info->dwFlags = m.primary ? MONITORINFOF_PRIMARY : 0;
  if (info->cbSize == sizeof(MONITORINFOEXW)) {
    const std::wstring name = FormatW(L"\\\\.\\DISPLAY%u", unsigned(index));
    auto* ex = static_cast<MONITORINFOEXW*>(info);
    std::wcsncpy(ex->szDevice, name.c_str(), 31);
    ex->szDevice[31] = L'\0';
  }
  return TRUE;
}

BOOL EnumDisplayMonitors(HDC dc, const RECT* clip, MONITORENUMPROC proc, LPARAM data) {
  if (dc || !proc) return FALSE;
  const auto monitors = backend::Windows().Monitors();
  for (size_t i = 0; i < monitors.size(); ++i) {
    RECT r = monitors[i].monitor;
    if (clip && !IntersectRect(&r, &r, clip)) continue;
    if (!proc(ToHandle(i), nullptr, &r, data)) break;
  }
  return TRUE;
}

int GetSystemMetrics(int index) {
  const auto monitors = backend::Windows().Monitors();
  RECT all{};
  for (const MonitorInfo& m : monitors) UnionRect(&all, &all, &m.monitor);
  const RECT primary = monitors.empty() ? RECT{} : monitors[0].monitor;
  switch (index) {
    case SM_CXSCREEN:
      return primary.right - primary.left;
    case SM_CYSCREEN:
      return primary.bottom - primary.top;
    case SM_CXDOUBLECLK:
    case SM_CYDOUBLECLK:
    case SM_CXDRAG:
    case SM_CYDRAG:
      return 4;
    case SM_XVIRTUALSCREEN:
      return all.left;
    case SM_YVIRTUALSCREEN:
      return all.top;
    case SM_CXVIRTUALSCREEN:
      return all.right - all.left;
    case SM_CYVIRTUALSCREEN:
      return all.bottom - all.top;
    case SM_CMONITORS:
      return int(monitors.size());
    default:
      return 0;
  }
}

UINT GetDpiForSystem() { return UINT(backend::Windows().Dpi()); }

BOOL SystemParametersInfoW(UINT action, UINT param, void* pv, UINT) {
  const auto refuse = [] {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  };
  constexpr UINT kLongestScreenSaverTimeout = 32767;
  // A query's answer into pv, which must be there.
  const auto answer = [&](auto value) {
    if (!pv) return refuse();
    *static_cast<decltype(value)*>(pv) = value;
    return TRUE;
  };
  switch (action) {
    case SPI_GETWHEELSCROLLLINES:
      return answer(UINT(3));
    case SPI_GETSCREENSAVETIMEOUT:
      return answer(int(backend::Windows().ScreenSaver().timeout));
    case SPI_GETSCREENSAVEACTIVE:
      return answer(BOOL(backend::Windows().ScreenSaver().active ? TRUE : FALSE));
    case SPI_GETSCREENSAVERRUNNING:
      return answer(BOOL(backend::Windows().ScreenSaver().running ? TRUE : FALSE));
    case SPI_SETSCREENSAVETIMEOUT: {
      if (param == 0 || param > kLongestScreenSaverTimeout) return refuse();
      auto& windows = backend::Windows();
      windows.SetScreenSaver(int(param), windows.ScreenSaver().active);
      return TRUE;
    }
    case SPI_SETSCREENSAVEACTIVE: {
      auto& windows = backend::Windows();
      windows.SetScreenSaver(windows.ScreenSaver().timeout, param != 0);
      return TRUE;
    }
    default:
      return refuse();
  }
}

UINT_PTR SHAppBarMessage(DWORD message, APPBARDATA* data) {
  if (message != ABM_GETTASKBARPOS || !data) return FALSE;
  const auto monitors = backend::Windows().Monitors();
  if (monitors.empty()) return FALSE;
  const RECT m = monitors[0].monitor;
  const RECT w = monitors[0].work;
  if (w.bottom < m.bottom) {
    data->uEdge = ABE_BOTTOM;
    data->rc = RECT{m.left, w.bottom, m.right, m.bottom};
  } else if (w.top > m.top) {
    data->uEdge = ABE_TOP;
    data->rc = RECT{m.left, m.top, m.right, w.top};
  } else if (w.left > m.left) {
    data->uEdge = ABE_LEFT;
    data->rc = RECT{m.left, m.top, w.left, m.bottom};
  } else if (w.right < m.right) {
    data->uEdge = ABE_RIGHT;
    data->rc = RECT{w.right, m.top, m.right, m.bottom};
  } else {
    return FALSE;
  }
  return TRUE;
}

namespace test {

bool SetMonitors(const char* layout, int workAreaBottom) {
  return backend::Headless().SetLayout(layout ? layout : "", workAreaBottom);
}

void SetDpi(int dpi) { backend::Headless().SetDpi(dpi); }

}  // namespace test

}  // namespace win
