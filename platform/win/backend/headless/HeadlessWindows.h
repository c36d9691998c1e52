// Windows without a display: the records are the windows. Nothing is drawn or mapped; the
// pointer is a position that injected input and SetCursorPos move; the monitors and the DPI
// come from the environment (KELDA_HEADLESS_MONITORS, KELDA_HEADLESS_WORKAREA_BOTTOM,
// KELDA_DPI) or from a test.
#pragma once

#include <mutex>
#include <optional>
#include <string>

#include "platform/win/backend/Backend.h"

namespace win::backend {

class HeadlessWindows : public WindowBackend {
 public:
  void ApplyGeometry(core::WindowRecord&, const RECT&) override {}
  void ApplyVisibility(core::WindowRecord&, bool) override {}
  void ApplyTitle(core::WindowRecord&) override {}
  void ApplyKind(core::WindowRecord&) override {}
  void DestroyNative(core::WindowRecord&) override {}
  void Present(core::WindowRecord&) override {}
  POINT CursorPos() override;
  void WarpCursor(POINT to) override;
  std::vector<MonitorInfo> Monitors() override;
  int Dpi() override;
  // Held in the process: 600 s and on at first, never running (nobody watches this screen).
  ScreenSaverState ScreenSaver() override;
  void SetScreenSaver(int timeout, bool active) override;

  // A layout in the form of KELDA_HEADLESS_MONITORS; false (nothing changed) when it does
  // not parse.
  bool SetLayout(const std::string& layout, int workAreaBottom);
  void SetDpi(int dpi);

 private:
  void LoadDefaults();

  std::mutex _lock;
  POINT _cursor{0, 0};
  bool _loaded = false;
  std::vector<MonitorInfo> _monitors;
  int _dpi = 96;
  ScreenSaverState _screenSaver;
};

// Parses "x,y,width,height;..." (the first is the primary); nullopt when malformed or empty.
std::optional<std::vector<MonitorInfo>> ParseMonitorLayout(const std::string& layout, int workAreaBottom);

HeadlessWindows& Headless();

}  // namespace win::backend
