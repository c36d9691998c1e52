#include "platform/win/backend/headless/HeadlessWindows.h"

#include <cstdlib>
#include <sstream>

namespace win::backend {
namespace {

constexpr const char* kDefaultLayout = "0,0,1920,1080";
constexpr int kDefaultTaskbar = 40;

}  // namespace

std::optional<std::vector<MonitorInfo>> ParseMonitorLayout(const std::string& layout, int workAreaBottom) {
  std::vector<MonitorInfo> monitors;
  std::stringstream all(layout);
  std::string one;
  while (std::getline(all, one, ';')) {
    long v[4];
    char* p = one.data();
    for (int i = 0; i < 4; ++i) {
      char* end = nullptr;
      v[i] = std::strtol(p, &end, 10);
      if (end == p || (i < 3 ? *end != ',' : *end != '\0')) return std::nullopt;
      p = end + (i < 3 ? 1 : 0);
    }
    if (v[2] <= 0 || v[3] <= 0 || v[0] < -100000 || v[0] > 100000 || v[1] < -100000 || v[1] > 100000 ||
        v[2] > 100000 || v[3] > 100000)
      return std::nullopt;
    const RECT r{LONG(v[0]), LONG(v[1]), LONG(v[0] + v[2]), LONG(v[1] + v[3])};
    monitors.push_back(MonitorInfo{r, r, monitors.empty()});
  }
  if (monitors.empty()) return std::nullopt;
  // The taskbar sits at the bottom of the primary monitor only.
  RECT& work = monitors[0].work;
  if (workAreaBottom > 0 && workAreaBottom < work.bottom - work.top) work.bottom -= workAreaBottom;
  return monitors;
}

void HeadlessWindows::LoadDefaults() {
  if (_loaded) return;
  _loaded = true;
  const int taskbar = EnvNumber("KELDA_HEADLESS_WORKAREA_BOTTOM", kDefaultTaskbar, 0, 10000);
  const char* layout = std::getenv("KELDA_HEADLESS_MONITORS");
  auto parsed = ParseMonitorLayout(layout && *layout ? layout : kDefaultLayout, taskbar);
  if (!parsed) parsed = ParseMonitorLayout(kDefaultLayout, taskbar);
  _monitors = *parsed;
  _dpi = EnvNumber("KELDA_DPI", 96, 48, 960);
}

POINT HeadlessWindows::CursorPos() {
  std::lock_guard<std::mutex> lock(_lock);
  return _cursor;
}

void HeadlessWindows::WarpCursor(POINT to) {
  std::lock_guard<std::mutex> lock(_lock);
  _cursor = to;
}

std::vector<MonitorInfo> HeadlessWindows::Monitors() {
  std::lock_guard<std::mutex> lock(_lock);
  LoadDefaults();
  return _monitors;
}

int HeadlessWindows::Dpi() {
  std::lock_guard<std::mutex> lock(_lock);
  LoadDefaults();
  return _dpi;
}

bool HeadlessWindows::SetLayout(const std::string& layout, int workAreaBottom) {
  auto parsed = ParseMonitorLayout(layout, workAreaBottom);
  if (!parsed) return false;
  std::lock_guard<std::mutex> lock(_lock);
  LoadDefaults();
  _monitors = *parsed;
  return true;
}

void HeadlessWindows::SetDpi(int dpi) {
  std::lock_guard<std::mutex> lock(_lock);
  LoadDefaults();
  _dpi = dpi;
}

HeadlessWindows& Headless() {
  static HeadlessWindows* windows = new HeadlessWindows();  // lives until exit, like the window table
  return *windows;
}

WindowBackend::ScreenSaverState HeadlessWindows::ScreenSaver() {
  std::lock_guard<std::mutex> lock(_lock);
  return _screenSaver;
}

void HeadlessWindows::SetScreenSaver(int timeout, bool active) {
  std::lock_guard<std::mutex> lock(_lock);
  _screenSaver.timeout = timeout;
  _screenSaver.active = active;
}

}  // namespace win::backend
