#include <gtest/gtest.h>

#include <cstring>

#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/tests/PinnedFonts.h"

namespace win::gdi {
namespace {

TEST(DibSurface, Argb32IsPremultipliedBgraInMemory) {
  cairo_surface_t* s = CreateDibSurface(CAIRO_FORMAT_ARGB32, 4, 2);
  ASSERT_EQ(cairo_surface_status(s), CAIRO_STATUS_SUCCESS);
  cairo_t* cr = cairo_create(s);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_rgba(cr, 1.0, 0.5, 0.0, 0.5);  // straight colour at half alpha
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_flush(s);
  const unsigned char* p = cairo_image_surface_get_data(s);
  // blue, green, red, alpha; colour premultiplied by the alpha
  EXPECT_EQ(p[0], 0);
  EXPECT_NEAR(p[1], 64, 1);
  EXPECT_NEAR(p[2], 128, 1);
  EXPECT_NEAR(p[3], 128, 1);
  cairo_surface_destroy(s);
}

TEST(DibSurface, OwnsItsDcUntilTheLastReferenceGoes) {
  cairo_surface_t* s = CreateDibSurface(CAIRO_FORMAT_RGB24, 10, 10);
  HDC dc = DCFromSurface(s);
  ASSERT_NE(dc, nullptr);
  cairo_surface_t* again = SurfaceFromDC(dc);
  EXPECT_EQ(again, s);
  cairo_surface_destroy(s);
  EXPECT_NE(FromHDC(dc), nullptr) << "a reference still holds the surface";
  cairo_surface_destroy(again);
  EXPECT_EQ(FromHDC(dc), nullptr);
  EXPECT_EQ(SurfaceFromDC(dc), nullptr);
}

TEST(DibSurface, ViewsAndBadSizesHaveNoDc) {
  cairo_surface_t* s = CreateDibSurface(CAIRO_FORMAT_ARGB32, 10, 10);
  cairo_surface_t* view = cairo_surface_create_for_rectangle(s, 2, 2, 4, 4);
  EXPECT_EQ(DCFromSurface(view), nullptr);
  cairo_surface_destroy(view);
  cairo_surface_destroy(s);
  for (auto [w, h] : {std::pair{0, 10}, {10, -1}, {32768, 1}}) {
    cairo_surface_t* bad = CreateDibSurface(CAIRO_FORMAT_ARGB32, w, h);
    EXPECT_NE(cairo_surface_status(bad), CAIRO_STATUS_SUCCESS) << w << " x " << h;
    EXPECT_EQ(DCFromSurface(bad), nullptr);
    cairo_surface_destroy(bad);
  }
}

}  // namespace
}  // namespace win::gdi
