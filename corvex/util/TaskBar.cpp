// Where the taskbar is. There is no taskbar window here; the desktop's panels take bands off
// the monitor's edges, and the work area is what they leave.
#include "corvex/SUtil.h"
#include "platform/win/Monitors.h"

TaskBarInfo SUtil::TaskBarFromWorkArea(const RECT& monitor, const RECT& work) {
  TaskBarInfo info;
  info.appBar.cbSize = sizeof(info.appBar);
  struct Band {
    UINT edge;
    LONG depth;
    RECT rect;
  } const bands[] = {
      {3, monitor.bottom - work.bottom, {monitor.left, work.bottom, monitor.right, monitor.bottom}},
      {0, work.left - monitor.left, {monitor.left, monitor.top, work.left, monitor.bottom}},
      {1, work.top - monitor.top, {monitor.left, monitor.top, monitor.right, work.top}},
      {2, monitor.right - work.right, {work.right, monitor.top, monitor.right, monitor.bottom}},
  };
  // Without a panel: the empty band along the bottom.
  const Band* chosen = &bands[0];
  for (const Band& band : bands)
    if (band.depth > chosen->depth) chosen = &band;
  info.rect = chosen->rect;
  info.appBar.uEdge = chosen->edge;
  info.appBar.rc = chosen->rect;
  return info;
}

TaskBarInfo SUtil::GetSystemTaskBarInfo() {
  win::MONITORINFO monitor{};
  monitor.cbSize = sizeof(monitor);
  if (!win::GetMonitorInfoW(win::MonitorFromPoint(POINT{0, 0}, win::MONITOR_DEFAULTTOPRIMARY), &monitor))
    return TaskBarInfo{};
  return TaskBarFromWorkArea(monitor.rcMonitor, monitor.rcWork);
}
