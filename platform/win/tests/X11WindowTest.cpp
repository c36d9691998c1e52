// Top-level windows on X11 (Xvfb, no window manager): what the server and the desktop's
// tools see of them, the pixels they show, and the input and events that come back.
#include "platform/win/tests/X11Fixture.h"

#include <X11/Xatom.h>
#include <X11/extensions/Xfixes.h>
#include <X11/extensions/shape.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <cmath>
#include <optional>
#include <thread>

#include "platform/text/Convert.h"
#include "platform/win/Monitors.h"
#include "platform/win/Surface.h"

using namespace win;
using win::test::MessageLog;

namespace {

using Ids = std::vector<UINT>;

class X11PropertiesTest : public win::test::X11Fixture {};
class X11PixelsTest : public win::test::X11Fixture {};
class X11InputTest : public win::test::X11Fixture {};
class X11EventsTest : public win::test::X11Fixture {};

// The number after "label" in a tool's output; nullopt when it is not there.
std::optional<long> NumberAfter(const std::string& text, const std::string& label) {
  const size_t at = text.find(label);
  if (at == std::string::npos) return std::nullopt;
  return std::strtol(text.c_str() + at + label.size(), nullptr, 10);
}

std::string Hex(unsigned long v) {
  char buf[32];
  std::snprintf(buf, sizeof(buf), "0x%lx", v);
  return buf;
}

TEST_F(X11PropertiesTest, XwininfoFindsTheWindowByTitleWhereGetWindowRectSaysItIs) {
  MessageLog log;
  HWND w = log.Create(L"Vesk Frame", WS_POPUP | WS_VISIBLE, RECT{130, 70, 130 + 962, 70 + 575});
  Settle();
  RECT r{};
  ASSERT_TRUE(GetWindowRect(w, &r));
  const auto info = Tool({"xwininfo", "-name", "Vesk Frame"});
  ASSERT_EQ(0, info.exitCode) << info.out;
  EXPECT_EQ(r.left, NumberAfter(info.out, "Absolute upper-left X:"));
  EXPECT_EQ(r.top, NumberAfter(info.out, "Absolute upper-left Y:"));
  EXPECT_EQ(r.right - r.left, NumberAfter(info.out, "Width:"));
  EXPECT_EQ(r.bottom - r.top, NumberAfter(info.out, "Height:"));
  EXPECT_NE(std::string::npos, info.out.find("Map State: IsViewable"));

  // A move and a resize reach the server as well.
  ASSERT_TRUE(SetWindowPos(w, nullptr, 200, 90, 770, 467, SWP_NOZORDER | SWP_NOACTIVATE));
  Settle();
  const auto moved = Tool({"xwininfo", "-name", "Vesk Frame"});
  EXPECT_EQ(200, NumberAfter(moved.out, "Absolute upper-left X:"));
  EXPECT_EQ(90, NumberAfter(moved.out, "Absolute upper-left Y:"));
  EXPECT_EQ(770, NumberAfter(moved.out, "Width:"));
  EXPECT_EQ(467, NumberAfter(moved.out, "Height:"));
  DestroyWindow(w);
}

TEST_F(X11PropertiesTest, XpropShowsTitleClassPidStateAndOverrideRedirect) {
  struct Case {
    const char* what;
    const wchar_t* title;
    const char* titleUtf8;
    DWORD style, exStyle;
    bool above;
    bool overrideRedirect;
  } cases[] = {
      {"a popup application window", L"Vesk \u00f8 \u2713", "Vesk \xc3\xb8 \xe2\x9c\x93", WS_POPUP, 0, false,
       false},
      {"a topmost window", L"Topmost \u00f8", "Topmost \xc3\xb8", WS_POPUP, WS_EX_TOPMOST, true, false},
      {"the tooltip", L"ToolTip", "ToolTip", WS_POPUP, WS_EX_TOPMOST | WS_EX_TOOLWINDOW, true, true},
  };
  for (const Case& c : cases) {
    MessageLog log;
    HWND w = log.Create(c.title, c.style | WS_VISIBLE, RECT{10, 10, 210, 110}, nullptr, c.exStyle);
    const unsigned long xid = EnsureNativeWindow(w);
    ASSERT_NE(0u, xid) << c.what;
    Settle();
    const auto props =
        Tool({"xprop", "-id", Hex(xid), "_NET_WM_NAME", "WM_CLASS", "_NET_WM_PID", "_NET_WM_STATE"});
    ASSERT_EQ(0, props.exitCode) << c.what;
    EXPECT_NE(std::string::npos,
              props.out.find(std::string("_NET_WM_NAME(UTF8_STRING) = \"") + c.titleUtf8 + "\""))
        << c.what << "\n"
        << props.out;
    const std::string wmClass = "WM_CLASS(STRING) = \"" + std::string(program_invocation_short_name) +
                                "\", \"" + WideToUtf8(log.ClassName()) + "\"";
    EXPECT_NE(std::string::npos, props.out.find(wmClass)) << c.what << "\n" << props.out;
    EXPECT_NE(std::string::npos, props.out.find("_NET_WM_PID(CARDINAL) = " + std::to_string(getpid())))
        << c.what << "\n"
        << props.out;
    EXPECT_EQ(c.above, props.out.find("_NET_WM_STATE_ABOVE") != std::string::npos) << c.what << "\n"
                                                                                   << props.out;
    const auto info = Tool({"xwininfo", "-id", Hex(xid)});
    EXPECT_NE(std::string::npos,
              info.out.find(std::string("Override Redirect State: ") + (c.overrideRedirect ? "yes" : "no")))
        << c.what << "\n"
        << info.out;
    DestroyWindow(w);
  }
}

unsigned long CardinalProperty(Display* d, Window xid, const char* name) {
  Atom type;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  unsigned long value = 0;
  if (XGetWindowProperty(d, xid, XInternAtom(d, name, False), 0, 1, False, XA_CARDINAL, &type, &format,
                         &items, &after, &data) == Success &&
      data && items == 1)
    value =
        *reinterpret_cast<unsigned long*>(data) & 0xFFFFFFFFul;  // Xlib widens 32-bit items with their sign
  if (data) XFree(data);
  return value;
}

bool Urgent(Display* d, Window xid) {
  XWMHints* hints = XGetWMHints(d, xid);
  const bool urgent = hints && (hints->flags & XUrgencyHint);
  if (hints) XFree(hints);
  return urgent;
}

TEST_F(X11PropertiesTest, FlashingAsksForAttentionUntilTheWindowIsActivated) {
  MessageLog log;
  HWND other = log.Create(L"Other", WS_POPUP | WS_VISIBLE, RECT{0, 0, 50, 50});
  HWND w = log.Create(L"Flashing", WS_POPUP | WS_VISIBLE, RECT{100, 0, 150, 50});
  HWND hidden = log.Create(L"Hidden", WS_POPUP, RECT{200, 0, 250, 50});
  ASSERT_TRUE(SetForegroundWindow(other));
  const Window xid = EnsureNativeWindow(w), hiddenXid = EnsureNativeWindow(hidden);
  FLASHWINFO flash{sizeof(FLASHWINFO), w, FLASHW_ALL | FLASHW_TIMERNOFG, 3, 1000};
  FlashWindowEx(&flash);
  flash.hwnd = hidden;
  FlashWindowEx(&flash);
  // One that has no X window yet asks with the one it gets.
  HWND later = log.Create(L"Later", WS_POPUP, RECT{300, 0, 350, 50});
  flash.hwnd = later;
  FlashWindowEx(&flash);
  const Window laterXid = EnsureNativeWindow(later);
  Settle();
  EXPECT_TRUE(Urgent(_x, xid));
  EXPECT_TRUE(Urgent(_x, hiddenXid));
  EXPECT_TRUE(Urgent(_x, laterXid));
  // A window not on the screen says so in its state, where a window manager reads it at map.
  const auto props = Tool({"xprop", "-id", Hex(hiddenXid), "_NET_WM_STATE"});
  EXPECT_NE(std::string::npos, props.out.find("_NET_WM_STATE_DEMANDS_ATTENTION")) << props.out;

  ASSERT_TRUE(SetForegroundWindow(w));
  Settle();
  EXPECT_FALSE(Urgent(_x, xid));
  EXPECT_TRUE(Urgent(_x, hiddenXid));
  DestroyWindow(later);
  DestroyWindow(hidden);
  DestroyWindow(w);
  DestroyWindow(other);
}

TEST_F(X11PropertiesTest, ALayeredWindowsOpacityIsThePropertyACompositorReads) {
  MessageLog log;
  HWND w = log.Create(L"Fading", WS_POPUP | WS_VISIBLE, RECT{0, 0, 80, 60}, nullptr, WS_EX_LAYERED);
  const Window xid = EnsureNativeWindow(w);
  struct Step {
    BYTE alpha;
    unsigned long property;  // 0: none
  } steps[] = {{128, 0x80808080ul}, {10, 0x0A0A0A0Aul}, {255, 0}};
  for (const Step& s : steps) {
    ASSERT_TRUE(surface::SetConstantAlpha(w, s.alpha));
    Settle();
    EXPECT_EQ(s.property, CardinalProperty(_x, xid, "_NET_WM_WINDOW_OPACITY")) << int(s.alpha);
  }
  DestroyWindow(w);
}

// ---- pixels ----

// A premultiplied test image: every alpha from opaque to clear, colour never above it.
std::shared_ptr<Pixels> Gradient(int width, int height) {
  auto image = std::make_shared<Pixels>();
  image->width = width;
  image->height = height;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const uint32_t a = uint32_t(255 - (x * 255) / (width - 1));
      const uint32_t r = (a * uint32_t(y)) / uint32_t(height), g = a / 2, b = (a * uint32_t(x % 7)) / 7;
      image->data.push_back(a << 24 | r << 16 | g << 8 | b);
    }
  return image;
}

std::shared_ptr<Pixels> Solid(int width, int height, uint32_t pixel) {
  auto image = std::make_shared<Pixels>();
  image->width = width;
  image->height = height;
  image->data.assign(size_t(width) * size_t(height), pixel);
  return image;
}

// Opaque inside a rectangle with corners rounded by `radius`, clear outside.
std::shared_ptr<Pixels> Rounded(int width, int height, int radius, uint32_t inside) {
  auto image = Solid(width, height, inside);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const double cx = x < radius ? radius : (x >= width - radius ? width - radius - 1 : x);
      const double cy = y < radius ? radius : (y >= height - radius ? height - radius - 1 : y);
      if (std::hypot(x - cx, y - cy) > radius) image->data[size_t(y) * size_t(width) + size_t(x)] = 0;
    }
  return image;
}

int Depth(Display* d, Window xid) {
  XWindowAttributes a{};
  return XGetWindowAttributes(d, xid, &a) ? a.depth : 0;
}

TEST_F(X11PixelsTest, AnArgbWindowHoldsExactlyThePresentedBytes) {
  struct Case {
    const char* what;
    bool layeredAtCreation;
    bool fromAnotherThread;  // its own drawing connection, with plain requests
  } cases[] = {
      {"layered from the start", true, false},
      {"layered after its X window was made", false, false},
      {"presented from another thread", true, true},
  };
  for (const Case& c : cases) {
    MessageLog log;
    HWND w = log.Create(L"Layered", WS_POPUP, RECT{50, 60, 50 + 97, 60 + 41}, nullptr,
                        c.layeredAtCreation ? WS_EX_LAYERED : 0);
    ShowWindow(w, SW_SHOWNA);
    if (!c.layeredAtCreation) {
      ASSERT_NE(0u, EnsureNativeWindow(w));
      SetWindowLongPtrW(w, GWL_EXSTYLE, WS_EX_LAYERED);
    }
    const auto image = Gradient(97, 41);
    if (c.fromAnotherThread) {
      setenv("KELDA_X11_NOSHM", "1", 1);
      std::thread([&] { EXPECT_TRUE(surface::PresentLayered(w, image)); }).join();
    } else {
      ASSERT_TRUE(surface::PresentLayered(w, image));
    }
    const unsigned long xid = EnsureNativeWindow(w);
    Settle();
    EXPECT_EQ(32, Depth(_x, xid)) << c.what;
    EXPECT_EQ(image->data, ReadBack(xid, 97, 41)) << c.what;
    DestroyWindow(w);
  }
}

TEST_F(X11PixelsTest, UnderACompositorTheScreenShowsAHalfTransparentWindowBlended) {
  setenv("KELDA_X11_LAYERED", "auto", 1);
  MessageLog log;
  // Blue below, half-transparent red above.
  HWND below = log.Create(L"Below", WS_POPUP, RECT{300, 300, 500, 400}, nullptr, WS_EX_LAYERED);
  HWND above =
      log.Create(L"Above", WS_POPUP, RECT{350, 320, 450, 380}, nullptr, WS_EX_LAYERED | WS_EX_TOPMOST);
  ShowWindow(below, SW_SHOWNA);
  ShowWindow(above, SW_SHOWNA);
  ASSERT_TRUE(surface::PresentLayered(below, Solid(200, 100, 0xFF0000FF)));
  ASSERT_TRUE(surface::PresentLayered(above, Solid(100, 60, 0x80800000)));
  Settle();
  // No compositor yet: the layered windows are shaped, not blended.
  EXPECT_NE(32, Depth(_x, EnsureNativeWindow(above)));

  const std::string program = kelda_test::FindProgram("xcompmgr");
  const std::string display = "DISPLAY=" + Server()->display();
  char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
  char* envp[] = {const_cast<char*>(display.c_str()), nullptr};
  pid_t compositor = -1;
  ASSERT_EQ(0, posix_spawn(&compositor, program.c_str(), nullptr, nullptr, argv, envp));
  const Atom cm = XInternAtom(_x, "_NET_WM_CM_S0", False);
  EXPECT_TRUE(PumpUntil([&] { return XGetSelectionOwner(_x, cm) != None; })) << "xcompmgr did not start";

  // The layer hears of the compositor and makes its layered windows again with alpha.
  uint32_t blended = 0;
  const bool seen = PumpUntil([&] {
    surface::PresentLayered(below, Solid(200, 100, 0xFF0000FF));
    surface::PresentLayered(above, Solid(100, 60, 0x80800000));
    XSync(_x, False);
    const auto screen = ReadBack(DefaultRootWindow(_x), 1920, 1080);
    if (screen.empty()) return false;
    blended = screen[size_t(350) * 1920 + 400] & 0xFFFFFF;
    const int r = int(blended >> 16), g = int((blended >> 8) & 0xFF), b = int(blended & 0xFF);
    return std::abs(r - 0x80) <= 2 && g <= 2 && std::abs(b - 0x7F) <= 2;
  });
  EXPECT_TRUE(seen) << "the root shows " << Hex(blended) << " where red at half alpha covers blue";
  EXPECT_EQ(32, Depth(_x, EnsureNativeWindow(above)));
  kill(compositor, SIGTERM);
  kelda_test::WaitChild(compositor, std::chrono::steady_clock::now() + std::chrono::seconds(10));
  DestroyWindow(above);
  DestroyWindow(below);
}

TEST_F(X11PixelsTest, InShapeModeTheRoundedCornersLieOutsideTheShape) {
  setenv("KELDA_X11_LAYERED", "shape", 1);
  MessageLog log;
  HWND w = log.Create(L"Rounded", WS_POPUP, RECT{100, 100, 300, 200}, nullptr, WS_EX_LAYERED);
  ShowWindow(w, SW_SHOWNA);
  ASSERT_TRUE(surface::PresentLayered(w, Rounded(200, 100, 16, 0xFF336699)));
  const Window xid = EnsureNativeWindow(w);
  Settle();
  EXPECT_NE(32, Depth(_x, xid));
  int count = 0, ordering = 0;
  XRectangle* rects = XShapeGetRectangles(_x, xid, ShapeBounding, &count, &ordering);
  auto inside = [&](int x, int y) {
    for (int i = 0; i < count; ++i)
      if (x >= rects[i].x && x < rects[i].x + rects[i].width && y >= rects[i].y &&
          y < rects[i].y + rects[i].height)
        return true;
    return false;
  };
  struct Point {
    int x, y;
    bool in;
  } points[] = {{0, 0, false},  {3, 3, false},   {199, 0, false}, {196, 96, false}, {0, 50, true},
                {100, 0, true}, {100, 50, true}, {16, 16, true},  {199, 50, true}};
  for (const Point& p : points) EXPECT_EQ(p.in, inside(p.x, p.y)) << p.x << ", " << p.y;
  if (rects) XFree(rects);
  // What the shape keeps shows the colour, premultiplied over black.
  EXPECT_EQ(0x336699u, ReadBack(xid, 200, 100)[50 * 200 + 100] & 0xFFFFFF);
  DestroyWindow(w);
}

TEST_F(X11PixelsTest, AfterACoveringWindowLeavesTheImageIsPutAgainWithoutWmPaint) {
  setenv("KELDA_X11_LAYERED", "shape", 1);
  MessageLog log;
  log.Only({WM_PAINT});
  HWND w = log.Create(L"Covered", WS_POPUP, RECT{400, 400, 520, 480}, nullptr, WS_EX_LAYERED);
  ShowWindow(w, SW_SHOWNA);
  const auto image = Gradient(120, 80);
  for (uint32_t& p : image->data) p |= 0xFF000000u;  // opaque, so the shape is the whole window
  ASSERT_TRUE(surface::PresentLayered(w, image));
  const Window xid = EnsureNativeWindow(w);
  auto rgb = [](std::vector<uint32_t> v) {
    for (uint32_t& p : v) p &= 0xFFFFFF;
    return v;
  };
  const auto expected = rgb(image->data);
  ASSERT_TRUE(PumpUntil([&] { return rgb(ReadBack(xid, 120, 80)) == expected; }));

  // Another program's window covers ours, then goes.
  XSetWindowAttributes a{};
  a.override_redirect = True;
  a.background_pixel = 0x00FF00;
  const Window cover = XCreateWindow(_x, DefaultRootWindow(_x), 380, 380, 200, 200, 0, CopyFromParent,
                                     InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &a);
  XMapRaised(_x, cover);
  XSync(_x, False);
  XDestroyWindow(_x, cover);
  XSync(_x, False);
  EXPECT_TRUE(PumpUntil([&] { return rgb(ReadBack(xid, 120, 80)) == expected; }));
  Settle();
  EXPECT_TRUE(log.Messages(w).empty());
  DestroyWindow(w);
}

// ---- input ----

// The pointer and keyboard of the headless tables, this time from xdotool through the
// server: each case's messages arrive as the headless pipeline makes them.
TEST_F(X11InputTest, XdotoolInputGivesTheMessagesOfTheHeadlessTables) {
  struct Expected {
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
  };
  struct Case {
    const char* what;
    std::vector<std::vector<std::string>> commands;
    Ids only;
    std::vector<Expected> expected;
    bool capture = false;
    bool trackLeave = false;
  } cases[] = {
      {"a click",
       {{"click", "1"}},
       {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK},
       {{WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(100, 50)}, {WM_LBUTTONUP, 0, MAKELPARAM(100, 50)}}},
      {"a double click",
       {{"click", "--repeat", "2", "--delay", "60", "1"}},
       {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK},
       {{WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(100, 50)},
        {WM_LBUTTONUP, 0, MAKELPARAM(100, 50)},
        {WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(100, 50)},
        {WM_LBUTTONUP, 0, MAKELPARAM(100, 50)}}},
      {"the wheel up and down, at the screen point",
       {{"click", "4"}, {"click", "5"}},
       {WM_MOUSEWHEEL},
       {{WM_MOUSEWHEEL, MAKEWPARAM(0, 120), MAKELPARAM(200, 150)},
        {WM_MOUSEWHEEL, MAKEWPARAM(0, WORD(-120)), MAKELPARAM(200, 150)}}},
      {"F10, a system key with its scan code",
       {{"key", "F10"}},
       {WM_KEYDOWN, WM_KEYUP, WM_SYSKEYDOWN, WM_SYSKEYUP},
       {{WM_SYSKEYDOWN, VK_F10, LPARAM(DWORD(1 | 0x44 << 16))},
        {WM_SYSKEYUP, VK_F10, LPARAM(DWORD(1 | 0x44 << 16 | 1u << 30 | 1u << 31))}}},
      {"a captured pointer that leaves the window",
       {{"mousemove", "700", "520"}, {"click", "1"}},
       {WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_LBUTTONUP},
       {{WM_MOUSEMOVE, 0, MAKELPARAM(600, 420)},
        {WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(600, 420)},
        {WM_LBUTTONUP, 0, MAKELPARAM(600, 420)}},
       true},
      {"leave tracking when the pointer goes to the desktop",
       {{"mousemove", "700", "520"}},
       {WM_MOUSELEAVE},
       {{WM_MOUSELEAVE, 0, 0}},
       false,
       true},
  };
  for (const Case& c : cases) {
    win::test::ResetInput();
    MessageLog log;
    HWND w = log.Create(L"Input", WS_POPUP | WS_VISIBLE, RECT{100, 100, 400, 300});
    ASSERT_TRUE(SetForegroundWindow(w));
    ASSERT_EQ(0, Tool({"xdotool", "mousemove", "200", "150"}).exitCode);
    ASSERT_TRUE(PumpUntil([&] { return !log.Of(WM_MOUSEMOVE).empty(); })) << c.what;
    log.Clear();
    log.Only(c.only);
    if (c.capture) SetCapture(w);
    if (c.trackLeave) {
      TRACKMOUSEEVENT track{sizeof(TRACKMOUSEEVENT), TME_LEAVE, w, HOVER_DEFAULT};
      ASSERT_TRUE(TrackMouseEvent(&track));
    }
    for (const auto& command : c.commands) {
      std::vector<std::string> argv = {"xdotool"};
      argv.insert(argv.end(), command.begin(), command.end());
      ASSERT_EQ(0, Tool(argv).exitCode) << c.what;
    }
    EXPECT_TRUE(PumpUntil([&] { return log.Entries().size() >= c.expected.size(); })) << c.what;
    Settle();
    const auto got = log.Entries();
    ASSERT_EQ(c.expected.size(), got.size()) << c.what;
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(c.expected[i].msg, got[i].msg) << c.what << " #" << i;
      EXPECT_EQ(c.expected[i].wParam, got[i].wParam) << c.what << " #" << i;
      EXPECT_EQ(c.expected[i].lParam, got[i].lParam) << c.what << " #" << i;
    }
    if (c.capture) ReleaseCapture();
    DestroyWindow(w);
  }
}

std::string CursorName(Display* d) {
  XFixesCursorImage* image = XFixesGetCursorImage(d);
  const std::string name = image && image->name ? image->name : "";
  if (image) XFree(image);
  return name;
}

// The shape DefWindowProc picks for a border is the one the server shows; a shape set while
// the pointer is captured follows the grab.
TEST_F(X11InputTest, TheCursorOverOurWindowIsTheOneSetForIt) {
  MessageLog log;
  // The right 10 pixels are a sizing border.
  log.On(WM_NCHITTEST, [](HWND h, UINT, WPARAM, LPARAM l) -> std::optional<LRESULT> {
    POINT p{GET_X_LPARAM(l), GET_Y_LPARAM(l)};
    ScreenToClient(h, &p);
    return p.x >= 190 ? HTRIGHT : HTCLIENT;
  });
  HWND w = log.Create(L"Cursors", WS_POPUP | WS_VISIBLE, RECT{100, 100, 300, 200});
  ASSERT_TRUE(SetForegroundWindow(w));
  struct Step {
    const char* x;
    const char* cursor;
  } steps[] = {{"150", "left_ptr"}, {"295", "ew-resize"}, {"160", "left_ptr"}};
  for (const Step& s : steps) {
    ASSERT_EQ(0, Tool({"xdotool", "mousemove", s.x, "150"}).exitCode);
    EXPECT_TRUE(PumpUntil([&] { return CursorName(_x) == s.cursor; })) << s.x << ": " << CursorName(_x);
  }
  SetCapture(w);
  SetCursor(LoadCursorW(nullptr, IDC_SIZENS));
  EXPECT_TRUE(PumpUntil([&] { return CursorName(_x) == "ns-resize"; })) << CursorName(_x);
  ReleaseCapture();
  DestroyWindow(w);
}

TEST_F(X11InputTest, SetCursorPosMovesTheServersPointerAndTheWindowHearsIt) {
  MessageLog log;
  log.Only({WM_MOUSEMOVE});
  HWND w = log.Create(L"Warped", WS_POPUP | WS_VISIBLE, RECT{100, 100, 300, 200});
  Settle();
  ASSERT_TRUE(SetCursorPos(150, 120));
  EXPECT_TRUE(PumpUntil([&] { return !log.Of(WM_MOUSEMOVE).empty(); }));
  EXPECT_EQ(MAKELPARAM(50, 20), log.Of(WM_MOUSEMOVE).at(0).lParam);
  POINT p{};
  ASSERT_TRUE(GetCursorPos(&p));
  EXPECT_EQ((std::vector<LONG>{150, 120}), (std::vector<LONG>{p.x, p.y}));
  Window root, child;
  int rx = 0, ry = 0, wx = 0, wy = 0;
  unsigned mask = 0;
  XQueryPointer(_x, DefaultRootWindow(_x), &root, &child, &rx, &ry, &wx, &wy, &mask);
  EXPECT_EQ((std::vector<int>{150, 120}), (std::vector<int>{rx, ry}));
  DestroyWindow(w);
}

// ---- other events ----

TEST_F(X11EventsTest, TheWindowManagersCloseRequestIsScCloseThenWmClose) {
  MessageLog log;
  log.Only({WM_SYSCOMMAND, WM_CLOSE, WM_DESTROY});
  HWND w = log.Create(L"Closable", WS_POPUP | WS_VISIBLE, RECT{0, 0, 100, 100});
  const Window xid = EnsureNativeWindow(w);
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = xid;
  e.xclient.message_type = XInternAtom(_x, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = long(XInternAtom(_x, "WM_DELETE_WINDOW", False));
  e.xclient.data.l[1] = CurrentTime;
  XSendEvent(_x, xid, False, NoEventMask, &e);
  XSync(_x, False);
  EXPECT_TRUE(PumpUntil([&] { return !IsWindow(w); }));
  EXPECT_EQ((Ids{WM_SYSCOMMAND, WM_CLOSE, WM_DESTROY}), log.Messages(w));
  ASSERT_FALSE(log.Of(WM_SYSCOMMAND).empty());
  EXPECT_EQ(WPARAM(SC_CLOSE), log.Of(WM_SYSCOMMAND)[0].wParam);
}

TEST_F(X11EventsTest, ASecondMonitorFromXrandrGivesWmDisplayChangeAndANewAnswer) {
  MessageLog log;
  log.Only({WM_DISPLAYCHANGE});
  HWND w = log.Create(L"Display", WS_POPUP | WS_VISIBLE, RECT{0, 0, 100, 100});
  Settle();
  EXPECT_EQ(nullptr, MonitorFromPoint(POINT{2500, 500}, MONITOR_DEFAULTTONULL));
  const HMONITOR first = MonitorFromPoint(POINT{500, 500}, MONITOR_DEFAULTTONULL);
  ASSERT_NE(nullptr, first);

  ASSERT_EQ(0, Tool({"xrandr", "--setmonitor", "kelda-second", "1280/338x1024/270+1920+0", "none"}).exitCode);
  EXPECT_TRUE(PumpUntil([&] { return !log.Of(WM_DISPLAYCHANGE).empty(); }));
  const HMONITOR second = MonitorFromPoint(POINT{2500, 500}, MONITOR_DEFAULTTONULL);
  ASSERT_NE(nullptr, second);
  MONITORINFO info{};
  info.cbSize = sizeof(MONITORINFO);
  ASSERT_TRUE(GetMonitorInfoW(second, &info));
  EXPECT_EQ(1920, info.rcMonitor.left);
  EXPECT_EQ(3200, info.rcMonitor.right);
  EXPECT_EQ(1024, info.rcMonitor.bottom);
  EXPECT_FALSE(info.dwFlags & MONITORINFOF_PRIMARY);
  ASSERT_FALSE(log.Of(WM_DISPLAYCHANGE).empty());
  EXPECT_EQ(MAKELPARAM(3200, 1080), log.Of(WM_DISPLAYCHANGE).back().lParam);

  log.Clear();
  ASSERT_EQ(0, Tool({"xrandr", "--delmonitor", "kelda-second"}).exitCode);
  EXPECT_TRUE(PumpUntil([&] { return !log.Of(WM_DISPLAYCHANGE).empty(); }));
  EXPECT_EQ(nullptr, MonitorFromPoint(POINT{2500, 500}, MONITOR_DEFAULTTONULL));
  DestroyWindow(w);
}

// Activation we asked for is told at once, and the server's echo of it later changes
// nothing; focus that another program takes is our process losing the foreground.
TEST_F(X11EventsTest, OurActivationsEchoIsIgnoredAndAnotherProgramsFocusDeactivates) {
  MessageLog log;
  log.Only({WM_ACTIVATE, WM_ACTIVATEAPP});
  HWND a = log.Create(L"A", WS_POPUP | WS_VISIBLE, RECT{0, 0, 100, 100});
  HWND b = log.Create(L"B", WS_POPUP | WS_VISIBLE, RECT{200, 0, 300, 100});  // shown last: active
  Settle();
  log.Clear();
  ASSERT_TRUE(SetForegroundWindow(a));
  ASSERT_TRUE(SetForegroundWindow(b));
  Settle();
  EXPECT_EQ(b, GetForegroundWindow());
  EXPECT_EQ(b, GetActiveWindow());
  // b inactive, a active, a inactive, b active; nothing from the server's echoes.
  const std::vector<std::pair<HWND, WORD>> expected = {
      {b, WA_INACTIVE}, {a, WA_ACTIVE}, {a, WA_INACTIVE}, {b, WA_ACTIVE}};
  std::vector<std::pair<HWND, WORD>> activations;
  for (const auto& e : log.Of(WM_ACTIVATE)) activations.emplace_back(e.hwnd, LOWORD(e.wParam));
  EXPECT_EQ(expected, activations);
  Window focus = None;
  int revert = 0;
  XGetInputFocus(_x, &focus, &revert);
  EXPECT_EQ(Window(EnsureNativeWindow(b)), focus);

  log.Clear();
  XSetWindowAttributes attributes{};
  attributes.override_redirect = True;
  const Window foreign = XCreateWindow(_x, DefaultRootWindow(_x), 500, 500, 50, 50, 0, CopyFromParent,
                                       InputOutput, CopyFromParent, CWOverrideRedirect, &attributes);
  XMapWindow(_x, foreign);
  XSync(_x, False);
  XSetInputFocus(_x, foreign, RevertToParent, CurrentTime);
  XSync(_x, False);
  EXPECT_TRUE(PumpUntil([&] { return log.Of(WM_ACTIVATEAPP).size() >= 2; }));
  EXPECT_EQ(nullptr, GetActiveWindow());
  ASSERT_FALSE(log.Of(WM_ACTIVATE).empty());
  EXPECT_EQ(b, log.Of(WM_ACTIVATE)[0].hwnd);
  EXPECT_EQ(WPARAM(WA_INACTIVE), LOWORD(log.Of(WM_ACTIVATE)[0].wParam));
  for (const auto& e : log.Of(WM_ACTIVATEAPP)) EXPECT_EQ(WPARAM(FALSE), e.wParam);
  XDestroyWindow(_x, foreign);
  XSync(_x, False);
  DestroyWindow(b);
  DestroyWindow(a);
}

// Another program (a window manager) moves and resizes our window: the record follows, with
// the messages of a move; our own changes are not told twice.
TEST_F(X11EventsTest, AMoveByAnotherProgramReachesTheRecordAndOurOwnComeBackOnce) {
  MessageLog log;
  log.Only({WM_WINDOWPOSCHANGED, WM_MOVE, WM_SIZE});
  HWND w = log.Create(L"Moved", WS_POPUP | WS_VISIBLE, RECT{100, 100, 300, 200});
  const Window xid = EnsureNativeWindow(w);
  Settle();
  log.Clear();
  // Ours, twice in a row: each is told once, when it is made.
  ASSERT_TRUE(SetWindowPos(w, nullptr, 120, 110, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE));
  ASSERT_TRUE(SetWindowPos(w, nullptr, 140, 130, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE));
  Settle();
  EXPECT_EQ((Ids{WM_WINDOWPOSCHANGED, WM_MOVE, WM_WINDOWPOSCHANGED, WM_MOVE}), log.Messages(w));
  RECT r{};
  ASSERT_TRUE(GetWindowRect(w, &r));
  EXPECT_EQ((std::vector<LONG>{140, 130, 340, 230}), (std::vector<LONG>{r.left, r.top, r.right, r.bottom}));

  log.Clear();
  XMoveResizeWindow(_x, xid, 500, 400, 320, 240);
  XSync(_x, False);
  EXPECT_TRUE(PumpUntil([&] { return !log.Of(WM_SIZE).empty(); }));
  Settle();
  EXPECT_EQ((Ids{WM_WINDOWPOSCHANGED, WM_SIZE, WM_MOVE}), log.Messages(w));
  ASSERT_TRUE(GetWindowRect(w, &r));
  EXPECT_EQ((std::vector<LONG>{500, 400, 820, 640}), (std::vector<LONG>{r.left, r.top, r.right, r.bottom}));
  DestroyWindow(w);
}

int MapState(Display* d, Window xid) {
  XWindowAttributes a{};
  return XGetWindowAttributes(d, xid, &a) ? a.map_state : -1;
}

TEST_F(X11EventsTest, AMinimisedWindowLeavesTheScreenAndComesBackRestored) {
  MessageLog log;
  HWND w = log.Create(L"Minimised", WS_POPUP | WS_MINIMIZEBOX | WS_VISIBLE, RECT{300, 200, 700, 500});
  const Window xid = EnsureNativeWindow(w);
  Settle();
  EXPECT_EQ(IsViewable, MapState(_x, xid));
  ShowWindow(w, SW_MINIMIZE);
  Settle();
  EXPECT_TRUE(IsIconic(w));
  EXPECT_EQ(IsUnmapped, MapState(_x, xid));
  ShowWindow(w, SW_RESTORE);
  Settle();
  EXPECT_EQ(IsViewable, MapState(_x, xid));
  const auto info = Tool({"xwininfo", "-id", Hex(xid)});
  EXPECT_EQ(300, NumberAfter(info.out, "Absolute upper-left X:"));
  EXPECT_EQ(400, NumberAfter(info.out, "Width:"));
  DestroyWindow(w);
}

TEST_F(X11EventsTest, FarOffAndEmptyRectanglesStayExactWhileTheXWindowIsClamped) {
  struct Case {
    const char* what;
    int x, y, cx, cy;
    int nativeX, nativeY;
    unsigned nativeWidth, nativeHeight;
  } cases[] = {
      {"the parked player", -33333, -33333, 0, 0, -32768, -32768, 1, 1},
      {"a minimised window's place", -32000, -32000, 160, 28, -32000, -32000, 160, 28},
      {"beyond the other edge", 40000, 100, 300, 200, 32767, 100, 300, 200},
  };
  for (const Case& c : cases) {
    MessageLog log;
    HWND w = log.Create(L"Parked", WS_POPUP | WS_VISIBLE, RECT{10, 10, 110, 110});
    const Window xid = EnsureNativeWindow(w);
    ASSERT_TRUE(SetWindowPos(w, nullptr, c.x, c.y, c.cx, c.cy, SWP_NOZORDER | SWP_NOACTIVATE));
    Settle();
    RECT r{};
    ASSERT_TRUE(GetWindowRect(w, &r));
    EXPECT_EQ((std::vector<LONG>{c.x, c.y, c.x + c.cx, c.y + c.cy}),
              (std::vector<LONG>{r.left, r.top, r.right, r.bottom}))
        << c.what;
    Window root, parent, *children = nullptr;
    unsigned n = 0;
    XQueryTree(_x, xid, &root, &parent, &children, &n);
    if (children) XFree(children);
    int x = 0, y = 0;
    unsigned width = 0, height = 0, border = 0, depth = 0;
    ASSERT_TRUE(XGetGeometry(_x, xid, &root, &x, &y, &width, &height, &border, &depth)) << c.what;
    EXPECT_EQ((std::vector<long>{c.nativeX, c.nativeY, long(c.nativeWidth), long(c.nativeHeight)}),
              (std::vector<long>{x, y, long(width), long(height)}))
        << c.what;
    DestroyWindow(w);
  }
}

// The screen saver's settings are the server's, as xset reads and sets them; switched off and
// on again it starts after the timeout it had; xset's activation shows as running.
TEST_F(X11PropertiesTest, TheScreenSaverIsTheServersAsXsetSeesIt) {
  if (kelda_test::FindProgram("xset").empty()) GTEST_SKIP() << "xset is not installed: the screen saver is not tested";
  ASSERT_EQ(0, Tool({"xset", "s", "300"}).exitCode);
  int timeout = 0;
  BOOL active = FALSE, running = TRUE;
  ASSERT_TRUE(SystemParametersInfoW(SPI_GETSCREENSAVETIMEOUT, 0, &timeout, 0));
  ASSERT_TRUE(SystemParametersInfoW(SPI_GETSCREENSAVEACTIVE, 0, &active, 0));
  EXPECT_EQ(300, timeout);
  EXPECT_TRUE(active);

  ASSERT_TRUE(SystemParametersInfoW(SPI_SETSCREENSAVETIMEOUT, 120, nullptr, SPIF_SENDCHANGE));
  EXPECT_EQ(120, NumberAfter(Tool({"xset", "q"}).out, "timeout:"));
  ASSERT_TRUE(SystemParametersInfoW(SPI_SETSCREENSAVEACTIVE, FALSE, nullptr, SPIF_SENDCHANGE));
  EXPECT_EQ(0, NumberAfter(Tool({"xset", "q"}).out, "timeout:"));
  ASSERT_TRUE(SystemParametersInfoW(SPI_GETSCREENSAVEACTIVE, 0, &active, 0));
  ASSERT_TRUE(SystemParametersInfoW(SPI_GETSCREENSAVETIMEOUT, 0, &timeout, 0));
  EXPECT_FALSE(active);
  EXPECT_EQ(120, timeout);
  ASSERT_TRUE(SystemParametersInfoW(SPI_SETSCREENSAVEACTIVE, TRUE, nullptr, SPIF_SENDCHANGE));
  EXPECT_EQ(120, NumberAfter(Tool({"xset", "q"}).out, "timeout:"));

  ASSERT_TRUE(SystemParametersInfoW(SPI_GETSCREENSAVERRUNNING, 0, &running, 0));
  EXPECT_FALSE(running);
  ASSERT_EQ(0, Tool({"xset", "s", "activate"}).exitCode);
  ASSERT_TRUE(SystemParametersInfoW(SPI_GETSCREENSAVERRUNNING, 0, &running, 0));
  EXPECT_TRUE(running);
  Tool({"xset", "s", "reset"});
}

}  // namespace
