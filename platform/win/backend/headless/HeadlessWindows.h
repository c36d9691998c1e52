// Windows without a display: the records are the windows. Nothing is drawn or mapped; the
// pointer is a position that injected input and SetCursorPos move.
#pragma once

#include <mutex>

#include "platform/win/backend/Backend.h"

namespace win::backend {

class HeadlessWindows : public WindowBackend {
 public:
  void ApplyGeometry(core::WindowRecord&, const RECT&) override {}
  void ApplyVisibility(core::WindowRecord&, bool) override {}
  void ApplyTitle(core::WindowRecord&) override {}
  void ApplyKind(core::WindowRecord&) override {}
  void DestroyNative(core::WindowRecord&) override {}
  POINT CursorPos() override;
  void WarpCursor(POINT to) override;

 private:
  std::mutex _lock;
  POINT _cursor{0, 0};
};

}  // namespace win::backend
