// Prints the milliseconds per frame of UpdateLayeredWindow of a 1920 x 1080 ARGB32 image to a
// layered window in argb form (each frame is the server's when the call returns), and beside
// it, measured in the same run on a server of its own, a bare put of the same bytes to a
// depth-32 window on a connection of its own: XShmPutImage from a segment filled once (or
// XPutImage where shared memory is not to be had), then XSync. The goal is a ratio of at most
// 2.0. Shape form (the image cut to its alpha) is printed without a goal.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/Presentation.h"
#include "platform/win/Queue.h"
#include "platform/win/Window.h"
#include "tests/support/XvfbServer.h"

namespace {

constexpr int kWidth = 1920, kHeight = 1080, kFrames = 30, kRounds = 10;

// Premultiplied: a gradient whose alpha falls to 0 at the corners.
void Fill(uint32_t* pixels, int stride) {
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const bool corner = (x < 16 || x >= kWidth - 16) && (y < 16 || y >= kHeight - 16);
      const uint32_t a = corner ? 0 : 255 - uint32_t((x + y) % 128);
      pixels[size_t(y) * size_t(stride) + size_t(x)] =
          a << 24 | (a * uint32_t(x % 256) / 255) << 16 | (a / 2) << 8;
    }
}

double MsPerFrame(const std::function<void()>& frame) {
  frame();  // the first frame makes what later ones reuse
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kFrames; ++i) frame();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() /
         kFrames;
}

// The bare put: its own connection and depth-32 window, the bytes in a segment once.
struct BarePut {
  Display* d = nullptr;
  Window w = 0;
  GC gc = nullptr;
  XImage* image = nullptr;
  XShmSegmentInfo segment{};
  bool shm = false;
  std::vector<uint32_t> plain;

  bool Open(const char* display) {
    d = XOpenDisplay(display);
    if (!d) return false;
    XVisualInfo info{};
    if (!XMatchVisualInfo(d, DefaultScreen(d), 32, TrueColor, &info)) return false;
    XSetWindowAttributes a{};
    a.colormap = XCreateColormap(d, DefaultRootWindow(d), info.visual, AllocNone);
    a.border_pixel = 0;
    a.background_pixmap = None;
    a.override_redirect = True;
    w = XCreateWindow(d, DefaultRootWindow(d), 0, 0, kWidth, kHeight, 0, 32, InputOutput, info.visual,
                      CWColormap | CWBorderPixel | CWBackPixmap | CWOverrideRedirect, &a);
    XMapWindow(d, w);
    gc = XCreateGC(d, w, 0, nullptr);
    shm = XShmQueryExtension(d);
    if (shm) {
      image = XShmCreateImage(d, info.visual, 32, ZPixmap, nullptr, &segment, kWidth, kHeight);
      segment.shmid = shmget(IPC_PRIVATE, size_t(image->bytes_per_line) * kHeight, IPC_CREAT | 0600);
      segment.shmaddr = image->data = static_cast<char*>(shmat(segment.shmid, nullptr, 0));
      segment.readOnly = True;
      shm = XShmAttach(d, &segment);
      XSync(d, False);
      shmctl(segment.shmid, IPC_RMID, nullptr);
      Fill(reinterpret_cast<uint32_t*>(image->data), image->bytes_per_line / 4);
    }
    if (!shm) {
      plain.resize(size_t(kWidth) * kHeight);
      Fill(plain.data(), kWidth);
      image = XCreateImage(d, info.visual, 32, ZPixmap, 0, reinterpret_cast<char*>(plain.data()), kWidth,
                           kHeight, 32, kWidth * 4);
    }
    XSync(d, False);
    return true;
  }
  void Frame() {
    if (shm)
      XShmPutImage(d, w, gc, image, 0, 0, 0, 0, kWidth, kHeight, False);
    else
      XPutImage(d, w, gc, image, 0, 0, 0, 0, kWidth, kHeight);
    XSync(d, False);
  }
  ~BarePut() {
    if (!d) return;
    if (shm) {
      XShmDetach(d, &segment);
      XSync(d, False);
      shmdt(segment.shmaddr);
    }
    if (image) {
      image->data = nullptr;
      XDestroyImage(image);
    }
    XCloseDisplay(d);
  }
};

HWND LayeredWindow() {
  static const bool registered = [] {
    win::WNDCLASSEXW cls{};
    cls.cbSize = sizeof(cls);
    cls.lpfnWndProc = win::DefWindowProcW;
    cls.lpszClassName = L"Kelda Bench Layered";
    return win::RegisterClassExW(&cls) != 0;
  }();
  if (!registered) return nullptr;
  HWND w = win::CreateWindowExW(win::WS_EX_LAYERED, L"Kelda Bench Layered", L"Bench", win::WS_POPUP, 0, 0,
                                kWidth, kHeight, nullptr, nullptr, nullptr, nullptr);
  if (w) win::ShowWindow(w, win::SW_SHOWNA);
  return w;
}

void Pump() {
  win::MSG msg;
  while (win::PeekMessageW(&msg, nullptr, 0, 0, win::PM_REMOVE)) win::DispatchMessageW(&msg);
}

}  // namespace

int main() {
  if (!kelda_test::XvfbServer::Installed()) {
    std::printf("skipped: Xvfb is not installed (tools/packages.sh installs it)\n");
    return 0;
  }
  kelda_test::XvfbServer server;
  if (!server.Start()) {
    std::printf("skipped: Xvfb did not start\n");
    return 0;
  }
  setenv("DISPLAY", server.display().c_str(), 1);
  unsetenv("KELDA_HEADLESS");
  setenv("KELDA_X11_LAYERED", "argb", 1);

  cairo_surface_t* surface = win::gdi::CreateDibSurface(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
  Fill(reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(surface)),
       cairo_image_surface_get_stride(surface) / 4);
  cairo_surface_mark_dirty(surface);
  win::HDC source = win::gdi::DCFromSurface(surface);
  HWND argb = LayeredWindow();
  if (!source || !argb || !win::EnsureNativeWindow(argb)) {
    std::printf("skipped: no layered window on %s (%s)\n", server.display().c_str(),
                !source ? "no DC"
                : !argb ? "no window"
                        : "no X window");
    return 0;
  }
  BarePut bare;
  if (!bare.Open(server.display().c_str())) {
    std::printf("skipped: the server has no depth-32 visual\n");
    return 0;
  }
  win::POINT at{0, 0}, zero{0, 0};
  win::SIZE size{kWidth, kHeight};
  win::BLENDFUNCTION blend{win::AC_SRC_OVER, 0, 255, win::AC_SRC_ALPHA};
  auto update = [&](HWND w) {
    win::UpdateLayeredWindow(w, nullptr, &at, &size, source, &zero, 0, &blend, win::ULW_ALPHA);
    Pump();
  };

  // Rounds alternate, so both sides see the same load; each side's best round is printed.
  double ours = 1e300, reference = 1e300;
  for (int round = 0; round < kRounds; ++round) {
    ours = std::min(ours, MsPerFrame([&] { update(argb); }));
    reference = std::min(reference, MsPerFrame([&] { bare.Frame(); }));
  }
  std::printf("UpdateLayeredWindow 1920x1080 ARGB32, argb: %.2f ms/frame\n", ours);
  std::printf("bare %s to a depth-32 window:   %.2f ms/frame\n", bare.shm ? "XShmPutImage" : "XPutImage",
              reference);
  std::printf("ratio: %.2f (goal: at most 2.0)\n", ours / reference);

  setenv("KELDA_X11_LAYERED", "shape", 1);
  HWND shaped = LayeredWindow();
  double shape = 1e300;
  for (int round = 0; round < kRounds; ++round) shape = std::min(shape, MsPerFrame([&] { update(shaped); }));
  std::printf("UpdateLayeredWindow 1920x1080 ARGB32, shape: %.2f ms/frame (no goal)\n", shape);

  win::DestroyWindow(shaped);
  win::DestroyWindow(argb);
  cairo_surface_destroy(surface);
  return 0;
}
