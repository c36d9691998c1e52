#include "platform/win/backend/Backend.h"

#include <X11/Xlib.h>

#include <cstdlib>
#include <mutex>

#include "platform/text/DebugOutput.h"
#include "platform/text/Format.h"
#include "platform/win/WinTest.h"
#include "platform/win/backend/headless/HeadlessWindows.h"
#include "platform/win/backend/x11/X11Windows.h"

namespace win::backend {
namespace {

std::mutex gChoiceLock;
bool gChosen = false;
Kind gKind = Kind::Headless;

bool Set(const char* name) {
  const char* v = std::getenv(name);
  return v && *v;
}

// Xlib's own handler ends the process on any protocol error. Errors here come from peers
// (a requestor window destroyed while we answer it), never from a fault of ours that
// continuing could make worse.
int OnXError(Display* display, XErrorEvent* error) {
  char text[128] = {};
  XGetErrorText(display, error->error_code, text, int(sizeof(text)));
  OutputDebugStringA(FormatA("X error %u (%s), request %u.%u, resource 0x%x\n", unsigned(error->error_code),
                             text, unsigned(error->request_code), unsigned(error->minor_code),
                             unsigned(error->resourceid))
                         .c_str());
  return 0;
}

Kind Choose() {
  if (Set("KELDA_HEADLESS") || !Set("DISPLAY")) return Kind::Headless;
  static std::once_flag xlibReady;
  std::call_once(xlibReady, [] {
    XInitThreads();
    XSetErrorHandler(OnXError);
  });
  Display* probe = XOpenDisplay(nullptr);
  if (!probe) {
    OutputDebugStringA(FormatA("cannot open display %s: running headless\n", std::getenv("DISPLAY")).c_str());
    return Kind::Headless;
  }
  XCloseDisplay(probe);
  return Kind::X11;
}

}  // namespace

Kind Chosen() {
  std::lock_guard<std::mutex> lock(gChoiceLock);
  if (!gChosen) {
    gKind = Choose();
    gChosen = true;
  }
  return gKind;
}

WindowBackend& Windows() {
  // Chosen once: the windows made on one backend stay on it.
  static WindowBackend* const chosen = []() -> WindowBackend* {
    if (Chosen() == Kind::X11) {
      // Kept until exit, like the window table whose records it serves.
      if (X11Windows* x11 = X11Windows::Open().release()) return x11;
    }
    return &Headless();
  }();
  return *chosen;
}

int EnvNumber(const char* name, int fallback, int min, int max) {
  const char* v = std::getenv(name);
  if (!v || !*v) return fallback;
  char* end = nullptr;
  const long n = std::strtol(v, &end, 10);
  return (*end || n < min || n > max) ? fallback : int(n);
}

}  // namespace win::backend

namespace win::test {
void ForgetBackendChoice() {
  std::lock_guard<std::mutex> lock(win::backend::gChoiceLock);
  win::backend::gChosen = false;
}
}  // namespace win::test
