#include <gtest/gtest.h>

#include <cstring>

#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/tests/PinnedFonts.h"

namespace win {
namespace {

TEST(GdiObjects, FontsRoundTripThroughSelectAndDieWithDeleteObject) {
  LOGFONTW lf{};
  lf.lfHeight = -13;
  lf.lfWeight = FW_BOLD;
  lf.lfUnderline = 1;
  wcscpy(lf.lfFaceName, L"Malgun Gothic");
  HFONT font = CreateFontIndirectW(&lf);
  ASSERT_NE(font, nullptr);
  LOGFONTW back{};
  EXPECT_EQ(GetObjectW(font, 0, nullptr), int(sizeof(LOGFONTW)));
  EXPECT_EQ(GetObjectW(font, sizeof back, &back), int(sizeof back));
  EXPECT_EQ(memcmp(&back, &lf, sizeof lf), 0);

  HDC dc = GetDC(nullptr);
  HGDIOBJ original = SelectObject(dc, font);
  ASSERT_NE(original, nullptr) << "the DC's own font, so that it can be selected back";
  EXPECT_EQ(SelectObject(dc, original), font);
  EXPECT_EQ(ReleaseDC(nullptr, dc), 1);
  EXPECT_EQ(ReleaseDC(nullptr, dc), 0) << "released once";

  EXPECT_TRUE(DeleteObject(font));
  EXPECT_FALSE(DeleteObject(font));
  EXPECT_EQ(GetObjectW(font, sizeof back, &back), 0);
  EXPECT_EQ(SelectObject(GetDC(nullptr), font), nullptr);
}

TEST(GdiObjects, ABitmapSelectedIntoADcCannotBeDeleted) {
  cairo_surface_t* dib = gdi::CreateDibSurface(CAIRO_FORMAT_ARGB32, 4, 4);
  HDC own = gdi::DCFromSurface(dib);
  HGDIOBJ bitmap = gdi::FromHDC(own)->selected;
  ASSERT_NE(bitmap, nullptr);
  EXPECT_FALSE(DeleteObject(bitmap));
  HDC other = CreateCompatibleDC(nullptr);
  EXPECT_EQ(SelectObject(other, bitmap), nullptr) << "one DC at a time";
  EXPECT_EQ(gdi::SurfaceFromDC(other), nullptr) << "an empty memory DC has no pixels";
  EXPECT_TRUE(DeleteDC(other));
  EXPECT_FALSE(DeleteDC(other));
  cairo_surface_destroy(dib);
  EXPECT_FALSE(DeleteObject(bitmap)) << "gone with its surface";
}

TEST(GdiObjects, DcStateCallsAnswerThePreviousValue) {
  HDC dc = GetDC(nullptr);
  EXPECT_EQ(SetBkMode(dc, TRANSPARENT), OPAQUE);
  EXPECT_EQ(SetBkMode(dc, 7), 0);
  EXPECT_EQ(SetTextColor(dc, RGB(1, 2, 3)), RGB(0, 0, 0));
  EXPECT_EQ(SetTextColor(dc, 0), RGB(1, 2, 3));
  EXPECT_EQ(SetBkColor(dc, 0), RGB(255, 255, 255));
  EXPECT_EQ(SetLayout(dc, LAYOUT_RTL), 0u);
  EXPECT_EQ(SetLayout(dc, 0), LAYOUT_RTL);
  ReleaseDC(nullptr, dc);
  EXPECT_EQ(SetBkMode(dc, OPAQUE), 0);
  EXPECT_EQ(SetTextColor(dc, 0), CLR_INVALID);
  EXPECT_EQ(SetLayout(dc, 0), GDI_ERROR);
  EXPECT_EQ(GetDC(reinterpret_cast<HWND>(0x10000)), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_WINDOW_HANDLE));
}

TEST(GdiObjects, ScreenDpiComesFromKeldaDpi) {
  struct Case {
    const char* value;
    int dpi;
  } cases[] = {{nullptr, 96}, {"144", 144}, {"120", 120}, {"abc", 96}, {"0", 96}, {"5000", 96}, {"144x", 96}};
  HDC dc = GetDC(nullptr);
  for (const Case& c : cases) {
    if (c.value)
      setenv("KELDA_DPI", c.value, 1);
    else
      unsetenv("KELDA_DPI");
    EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSX), c.dpi) << (c.value ? c.value : "unset");
    EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSY), c.dpi);
  }
  unsetenv("KELDA_DPI");
  EXPECT_EQ(GetDeviceCaps(dc, 12345), 0);
  ReleaseDC(nullptr, dc);
  EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSX), 0);
}

}  // namespace
}  // namespace win
