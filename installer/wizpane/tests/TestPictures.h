// Plain PNG pictures of known sizes as resources of a folder of the test's own.
#pragma once

#include <cairo.h>

#include <filesystem>
#include <string>

namespace wizpane_test {

// <folder>/png/<id>.png, width x height pixels of one colour.
inline void WritePicture(const std::string& folder, unsigned id, int width, int height) {
  std::filesystem::create_directories(folder + "/png");
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  cairo_t* cr = cairo_create(surface);
  cairo_set_source_rgb(cr, 0.2, 0.4, 0.8);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_write_to_png(surface, (folder + "/png/" + std::to_string(id) + ".png").c_str());
  cairo_surface_destroy(surface);
}

}  // namespace wizpane_test
