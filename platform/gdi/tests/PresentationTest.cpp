// Windows on the screen: window DCs, layered presentation, constant alpha, stretching, and the
// drag cursor's hot spot, read back headless.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/Icons.h"
#include "platform/gdi/Presentation.h"
#include "platform/win/Queue.h"
#include "platform/win/Surface.h"
#include "platform/win/WinTest.h"
#include "platform/win/Window.h"

namespace win {
namespace {

// An ARGB32 picture with its DC, filled pixel by pixel.
struct Picture {
  cairo_surface_t* surface;
  Picture(int w, int h, uint32_t (*fill)(int x, int y))
      : surface(gdi::CreateDibSurface(CAIRO_FORMAT_ARGB32, w, h)) {
    auto* data = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(surface));
    const int stride = cairo_image_surface_get_stride(surface) / 4;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) data[y * stride + x] = fill(x, y);
    cairo_surface_mark_dirty(surface);
  }
  ~Picture() { cairo_surface_destroy(surface); }
  HDC dc() const { return gdi::DCFromSurface(surface); }
  std::vector<uint32_t> Bytes() const {
    const int w = cairo_image_surface_get_width(surface), h = cairo_image_surface_get_height(surface);
    const auto* data = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(surface));
    return std::vector<uint32_t>(data, data + w * h);
  }
};

// Premultiplied: no channel above alpha. A soft gradient with transparent corners.
uint32_t Gradient(int x, int y) {
  const uint32_t a = (x * 7 + y * 3) & 0xFF;
  const uint32_t r = a * uint32_t(x % 5) / 4, g = a * uint32_t(y % 3) / 2, b = a / 3;
  return (a << 24) | (r << 16) | (g << 8) | b;
}

class PresentationTest : public ::testing::Test {
 protected:
  void SetUp() override { test::SetMonitors("0,0,320,200", 0); }
  void TearDown() override {
    for (HWND h : _windows) DestroyWindow(h);
  }
  HWND Window(RECT r, DWORD exStyle = WS_EX_LAYERED) {
    HWND h = _log.Create(L"shown", WS_POPUP | WS_VISIBLE, r, nullptr, exStyle);
    _windows.push_back(h);
    return h;
  }
  BOOL Present(HWND h, const Picture& p, POINT at, BYTE alpha = 255) {
    const SIZE size{cairo_image_surface_get_width(p.surface), cairo_image_surface_get_height(p.surface)};
    const POINT zero{0, 0};
    const BLENDFUNCTION blend{AC_SRC_OVER, 0, alpha, AC_SRC_ALPHA};
    HDC screen = GetDC(nullptr);
    const BOOL ok = UpdateLayeredWindow(h, screen, &at, &size, p.dc(), &zero, 0, &blend, ULW_ALPHA);
    ReleaseDC(nullptr, screen);
    return ok;
  }
  test::MessageLog _log;
  std::vector<HWND> _windows;
};

TEST_F(PresentationTest, PresentedBytesAreTheDibsBytes) {
  HWND h = Window({0, 0, 64, 48});
  Picture picture(64, 48, Gradient);
  ASSERT_TRUE(Present(h, picture, {10, 20}));
  const Pixels shown = test::WindowPixels(h);
  ASSERT_EQ(shown.width, 64);
  ASSERT_EQ(shown.height, 48);
  EXPECT_EQ(shown.data, picture.Bytes());
  // A layered window that presents itself is never asked to paint.
  InvalidateRect(h, nullptr, TRUE);
  MSG msg;
  EXPECT_FALSE(PeekMessageW(&msg, h, WM_PAINT, WM_PAINT, PM_REMOVE));
}

TEST_F(PresentationTest, ConstantAlphaScalesAllFourChannelsOfACopy) {
  HWND h = Window({0, 0, 4, 1});
  Picture picture(4, 1, [](int x, int) {
    const uint32_t values[] = {0xFFFFFFFFu, 0xFF804020u, 0x80402010u, 0x00000000u};
    return values[x];
  });
  const std::vector<uint32_t> before = picture.Bytes();
  struct Case {
    BYTE alpha;
    int numerator;  // the expected share of each channel, out of 255
  };
  for (const Case c : {Case{128, 128}, Case{255, 255}, Case{0, 0}}) {
    SCOPED_TRACE(int(c.alpha));
    ASSERT_TRUE(Present(h, picture, {0, 0}, c.alpha));
    const Pixels shown = test::WindowPixels(h);
    for (int x = 0; x < 4; ++x)
      for (int shift = 0; shift < 32; shift += 8) {
        const int in = int((before[size_t(x)] >> shift) & 0xFF);
        const int out = int((shown.At(x, 0) >> shift) & 0xFF);
        EXPECT_LE(std::abs(out * 255 - in * c.numerator), 255) << "pixel " << x << " shift " << shift;
      }
  }
  EXPECT_EQ(picture.Bytes(), before) << "the DIB itself is left alone";
}

TEST_F(PresentationTest, AMoveByUpdateLayeredWindowSendsOneWindowPosChanged) {
  HWND h = Window({0, 0, 16, 16});
  Picture picture(16, 16, Gradient);
  _log.Only({WM_WINDOWPOSCHANGED});
  _log.Clear();
  ASSERT_TRUE(Present(h, picture, {30, 40}));
  const auto moves = _log.Of(WM_WINDOWPOSCHANGED);
  ASSERT_EQ(moves.size(), 1u);
  RECT r{};
  GetWindowRect(h, &r);
  EXPECT_EQ(r.left, 30);
  EXPECT_EQ(r.top, 40);
  EXPECT_EQ(r.right, 46);
  _log.Clear();
  ASSERT_TRUE(Present(h, picture, {30, 40}));
  EXPECT_TRUE(_log.Of(WM_WINDOWPOSCHANGED).empty()) << "same place, same size: no move";
}

TEST_F(PresentationTest, UpdateLayeredWindowRefusesWhatItCannotShow) {
  HWND plain = Window({0, 0, 8, 8}, 0);
  HWND layered = Window({0, 0, 8, 8});
  Picture picture(8, 8, Gradient);
  cairo_surface_t* rgb = gdi::CreateDibSurface(CAIRO_FORMAT_RGB24, 8, 8);
  const SIZE size{8, 8}, tooBig{9, 8};
  const POINT at{0, 0}, zero{0, 0}, off{1, 0};
  const BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  struct Case {
    const char* what;
    HWND hwnd;
    HDC source;
    const SIZE* size;
    const POINT* from;
    DWORD flags;
  };
  const Case cases[] = {
      {"not layered", plain, picture.dc(), &size, &zero, ULW_ALPHA},
      {"no alpha channel", layered, gdi::DCFromSurface(rgb), &size, &zero, ULW_ALPHA},
      {"larger than the picture", layered, picture.dc(), &tooBig, &zero, ULW_ALPHA},
      {"past the picture's edge", layered, picture.dc(), &size, &off, ULW_ALPHA},
      {"colour key", layered, picture.dc(), &size, &zero, ULW_COLORKEY},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(UpdateLayeredWindow(c.hwnd, nullptr, &at, c.size, c.source, c.from, 0, &blend, c.flags));
    EXPECT_TRUE(test::WindowPixels(c.hwnd).data.empty());
  }
  cairo_surface_destroy(rgb);
}

// A 1 x 1 picture of one colour (32-bit BGRA) stretched over a window's DC.
void PaintWindow(HWND h, uint32_t bgra) {
  BITMAPINFO info{};
  info.bmiHeader = {sizeof(BITMAPINFOHEADER), 1, -1, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  RECT r{};
  GetClientRect(h, &r);
  HDC dc = GetDC(h);
  ASSERT_NE(dc, nullptr);
  EXPECT_EQ(StretchDIBits(dc, 0, 0, r.right, r.bottom, 0, 0, 1, 1, &bgra, &info, DIB_RGB_COLORS, SRCCOPY), 1);
  EXPECT_EQ(ReleaseDC(h, dc), 1);
}

TEST_F(PresentationTest, TheScreenShowsOverlapAndOpacity) {
  HWND below = Window({0, 0, 20, 10}, 0);  // opaque red, left
  PaintWindow(below, 0xFFFF0000u);
  HWND above = Window({10, 0, 30, 10});  // half-transparent blue, overlapping it
  Picture blue(20, 10, [](int, int) { return 0x80000080u; });
  ASSERT_TRUE(Present(above, blue, {10, 0}));
  Pixels screen = test::ScreenPixels();
  ASSERT_EQ(screen.width, 320);
  const auto near = [](uint32_t got, uint32_t want) {
    for (int shift = 0; shift < 32; shift += 8)
      if (std::abs(int((got >> shift) & 0xFF) - int((want >> shift) & 0xFF)) > 1) return false;
    return true;
  };
  EXPECT_EQ(screen.At(5, 5), 0xFFFF0000u);                                           // red alone
  EXPECT_TRUE(near(screen.At(15, 5), 0xFF7F0080u)) << std::hex << screen.At(15, 5);  // blue over red
  EXPECT_TRUE(near(screen.At(25, 5), 0xFF000080u)) << std::hex << screen.At(25, 5);  // blue over black
  EXPECT_EQ(screen.At(35, 5), 0xFF000000u);                                          // nothing
  // The opaque window turned layered at half opacity, as the dialog host fades.
  SetWindowLongW(below, GWL_EXSTYLE, WS_EX_LAYERED);
  ASSERT_TRUE(SetLayeredWindowAttributes(below, 0, 128, LWA_ALPHA));
  screen = test::ScreenPixels();
  EXPECT_TRUE(near(screen.At(5, 5), 0xFF800000u)) << std::hex << screen.At(5, 5);
  SetWindowLongW(below, GWL_EXSTYLE, 0);
  EXPECT_EQ(test::ScreenPixels().At(5, 5), 0xFFFF0000u) << "no longer layered: opaque again";
  EXPECT_FALSE(SetLayeredWindowAttributes(below, 0, 128, LWA_ALPHA));
}

TEST_F(PresentationTest, PaintingValidatesAndAChildDrawsOnItsPart) {
  HWND parent = Window({0, 0, 40, 20}, 0);
  HWND child = CreateWindowExW(0, _log.ClassName(), L"", WS_CHILD | WS_VISIBLE, 30, 10, 10, 10, parent,
                               nullptr, nullptr, nullptr);
  ASSERT_NE(child, nullptr);
  InvalidateRect(parent, nullptr, TRUE);
  PAINTSTRUCT ps{};
  ASSERT_NE(BeginPaint(parent, &ps), nullptr);
  EXPECT_EQ(ps.rcPaint.right, 40);
  EXPECT_EQ(ps.rcPaint.bottom, 20);
  EXPECT_FALSE(ps.fErase) << "DefWindowProc erased";
  EXPECT_TRUE(EndPaint(parent, &ps));
  EXPECT_FALSE(GetUpdateRect(parent, nullptr, FALSE));
  PaintWindow(child, 0xFF00FF00u);
  const Pixels shown = test::WindowPixels(parent);
  EXPECT_EQ(shown.At(35, 15), 0xFF00FF00u);
  EXPECT_EQ(shown.At(29, 15), 0xFF000000u) << "nothing outside the child";
  EXPECT_EQ(shown.At(35, 9), 0xFF000000u);
}

TEST_F(PresentationTest, StretchingTakesTheNearestPixelOrSmooths) {
  // Two pixels, black then white; 24-bit rows are padded to four bytes.
  const unsigned char bits[8] = {0, 0, 0, 255, 255, 255, 0, 0};
  BITMAPINFO info{};
  info.bmiHeader = {sizeof(BITMAPINFOHEADER), 2, 1, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
  cairo_surface_t* target = gdi::CreateDibSurface(CAIRO_FORMAT_ARGB32, 8, 1);
  HDC dc = gdi::DCFromSurface(target);
  const auto* out = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(target));
  EXPECT_EQ(GetStretchBltMode(dc), BLACKONWHITE);
  ASSERT_EQ(StretchDIBits(dc, 0, 0, 8, 1, 0, 0, 2, 1, bits, &info, DIB_RGB_COLORS, SRCCOPY), 1);
  cairo_surface_flush(target);
  for (int x = 0; x < 8; ++x) EXPECT_EQ(out[x], x < 4 ? 0xFF000000u : 0xFFFFFFFFu) << x;
  EXPECT_EQ(SetStretchBltMode(dc, HALFTONE), BLACKONWHITE);
  ASSERT_EQ(StretchDIBits(dc, 0, 0, 8, 1, 0, 0, 2, 1, bits, &info, DIB_RGB_COLORS, SRCCOPY), 1);
  cairo_surface_flush(target);
  EXPECT_EQ(out[0], 0xFF000000u);
  EXPECT_EQ(out[7], 0xFFFFFFFFu);
  const uint32_t middle = (out[3] >> 8) & 0xFF;
  EXPECT_GT(middle, 0u);
  EXPECT_LT(middle, 255u);
  // A source rectangle outside the picture, and a raster operation other than a copy.
  EXPECT_EQ(StretchDIBits(dc, 0, 0, 8, 1, 1, 0, 2, 1, bits, &info, DIB_RGB_COLORS, SRCCOPY), 0);
  EXPECT_EQ(StretchDIBits(dc, 0, 0, 8, 1, 0, 0, 2, 1, bits, &info, DIB_RGB_COLORS, 0x00EE0086), 0);
  cairo_surface_destroy(target);
}

TEST_F(PresentationTest, BottomUpRowsLandUpsideDown) {
  // Rows as stored: first red, then blue. Bottom-up, the first stored row is the bottom one.
  const uint32_t bits[2] = {0xFFFF0000u, 0xFF0000FFu};
  for (const bool topDown : {true, false}) {
    SCOPED_TRACE(topDown);
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), 1, topDown ? -2 : 2, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    cairo_surface_t* target = gdi::CreateDibSurface(CAIRO_FORMAT_ARGB32, 1, 2);
    ASSERT_EQ(StretchDIBits(gdi::DCFromSurface(target), 0, 0, 1, 2, 0, 0, 1, 2, bits, &info, DIB_RGB_COLORS,
                            SRCCOPY),
              2);
    cairo_surface_flush(target);
    const auto* out = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(target));
    EXPECT_EQ(out[0], topDown ? bits[0] : bits[1]);
    cairo_surface_destroy(target);
  }
}

TEST_F(PresentationTest, TheDragCursorKeepsItsHotSpot) {
  BITMAPINFO info{};
  info.bmiHeader = {sizeof(BITMAPINFOHEADER), 225, -225, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  HBITMAP color = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  ASSERT_NE(color, nullptr);
  auto* pixels = static_cast<uint32_t*>(bits);
  for (int i = 0; i < 225 * 225; ++i) pixels[i] = Gradient(i % 225, i / 225);
  ICONINFO given{FALSE, 112, 112, nullptr, color};
  HCURSOR cursor = CreateIconIndirect(&given);
  ASSERT_NE(cursor, nullptr);
  ICONINFO read{};
  ASSERT_TRUE(GetIconInfo(cursor, &read));
  EXPECT_FALSE(read.fIcon);
  EXPECT_EQ(read.xHotspot, 112u);
  EXPECT_EQ(read.yHotspot, 112u);
  const auto image = gdi::IconPixels(cursor);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->pixels.width, 225);
  EXPECT_EQ(std::memcmp(image->pixels.data.data(), pixels, 225 * 225 * 4), 0);
  DeleteObject(read.hbmColor);
  EXPECT_TRUE(DestroyCursor(cursor));
  EXPECT_FALSE(GetIconInfo(cursor, &read)) << "gone";
  // An icon's hot spot is its centre whatever is given; no colour bitmap, no icon.
  ICONINFO icon{TRUE, 3, 4, nullptr, color};
  HICON made = CreateIconIndirect(&icon);
  ASSERT_TRUE(GetIconInfo(made, &read));
  EXPECT_EQ(read.xHotspot, 112u);
  DeleteObject(read.hbmColor);
  DestroyIcon(made);
  ICONINFO empty{FALSE, 0, 0, nullptr, nullptr};
  EXPECT_EQ(CreateIconIndirect(&empty), nullptr);
  EXPECT_TRUE(DeleteObject(color));
  // Only 32-bit top-down sections.
  info.bmiHeader.biHeight = 225;
  EXPECT_EQ(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0), nullptr);
}

// Frames reuse the storage of an image shown before, but never one that somebody still
// holds: its pixels would change under the holder.
TEST_F(PresentationTest, ANewFramesStorageIsAnOldImageNobodyHolds) {
  HWND h = Window({0, 0, 8, 2});
  auto held = surface::LayeredImage(h, 8, 2);
  held->data.assign(16, 0x11111111u);
  ASSERT_TRUE(surface::PresentLayered(h, held));
  auto second = surface::LayeredImage(h, 8, 2);
  second->data.assign(16, 0x22222222u);
  ASSERT_TRUE(surface::PresentLayered(h, second));
  const Pixels* secondStorage = second.get();
  second.reset();
  auto third = surface::LayeredImage(h, 8, 2);
  third->data.assign(16, 0x33333333u);
  EXPECT_EQ(std::vector<uint32_t>(16, 0x11111111u), held->data) << "a held image was handed out again";
  ASSERT_TRUE(surface::PresentLayered(h, third));
  third.reset();

  // The second went out of the window when nothing else held it: the next frame is drawn on it.
  Picture picture(8, 2, Gradient);
  const SIZE size{8, 2};
  const POINT zero{0, 0};
  const BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  auto next = surface::LayeredImage(h, 8, 2);
  EXPECT_EQ(secondStorage, next.get());
  next.reset();
  ASSERT_TRUE(UpdateLayeredWindow(h, nullptr, &zero, &size, picture.dc(), &zero, 0, &blend, ULW_ALPHA));
  EXPECT_EQ(picture.Bytes(), test::WindowPixels(h).data);
  // Another size never takes an old image.
  const auto other = surface::LayeredImage(h, 4, 4);
  EXPECT_EQ((std::vector<int>{4, 4, 16}), (std::vector<int>{other->width, other->height, int(other->data.size())}));
}

}  // namespace
}  // namespace win
