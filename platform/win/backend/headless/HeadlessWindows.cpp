#include "platform/win/backend/headless/HeadlessWindows.h"

namespace win::backend {

POINT HeadlessWindows::CursorPos() {
  std::lock_guard<std::mutex> lock(_lock);
  return _cursor;
}

void HeadlessWindows::WarpCursor(POINT to) {
  std::lock_guard<std::mutex> lock(_lock);
  _cursor = to;
}

WindowBackend& Windows() {
  static HeadlessWindows* windows = new HeadlessWindows();  // lives until exit, like the window table
  return *windows;
}

}  // namespace win::backend
