// Reading pixels back from image surfaces, and the fonts every rendering test measures with.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <cstdlib>

namespace kelda_test {

inline const bool kFontsPinned = [] {
  setenv("FONTCONFIG_FILE", KELDA_SOURCE_DIR "/tests/fonts/pinned.conf", 1);
  return true;
}();

// Native-endian ARGB: alpha in the top byte, premultiplied colour below it.
inline uint32_t PixelAt(cairo_surface_t* s, int x, int y) {
  cairo_surface_flush(s);
  const unsigned char* data = cairo_image_surface_get_data(s);
  return *reinterpret_cast<const uint32_t*>(data + y * cairo_image_surface_get_stride(s) + x * 4);
}

inline uint8_t Alpha(uint32_t p) { return p >> 24; }
inline uint8_t Red(uint32_t p) { return (p >> 16) & 0xFF; }
inline uint8_t Green(uint32_t p) { return (p >> 8) & 0xFF; }
inline uint8_t Blue(uint32_t p) { return p & 0xFF; }

}  // namespace kelda_test
