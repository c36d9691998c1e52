#include "platform/gdi/internal/Png.h"

#include <png.h>

#include <cstring>
#include <vector>

namespace win::gdi {

namespace {

struct Reader {
  const std::string* bytes;
  size_t at;
};

void ReadBytes(png_structp png, png_bytep out, png_size_t length) {
  auto* reader = static_cast<Reader*>(png_get_io_ptr(png));
  if (reader->at + length > reader->bytes->size()) png_error(png, "cut short");
  memcpy(out, reader->bytes->data() + reader->at, length);
  reader->at += length;
}

// Premultiplies with rounding, as cairo's own loader does.
inline uint32_t Premultiply(uint8_t c, uint8_t a) {
  unsigned t = unsigned(c) * a + 0x80;
  return ((t >> 8) + t) >> 8;
}

// Everything libpng touches between setjmp and longjmp lives here, so no destructor is
// skipped when it jumps.
struct Decode {
  png_structp png = nullptr;
  png_infop info = nullptr;
  cairo_surface_t* surface = nullptr;
  std::vector<png_bytep> rows;
  std::vector<uint8_t> pixels;
  ~Decode() {
    png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    if (surface) cairo_surface_destroy(surface);
  }
};

bool Run(Decode& d, Reader& reader, GpStatus& status) {
  if (setjmp(png_jmpbuf(d.png))) {
    if (status == Ok) status = UnknownImageFormat;
    return false;
  }
  png_set_read_fn(d.png, &reader, ReadBytes);
  png_read_info(d.png, d.info);
  png_uint_32 width = png_get_image_width(d.png, d.info);
  png_uint_32 height = png_get_image_height(d.png, d.info);
  if (width == 0 || height == 0 || width > kMaxPicturePixels || height > kMaxPicturePixels) {
    status = ValueOverflow;
    return false;
  }
  png_set_expand(d.png);
  png_set_strip_16(d.png);
  png_set_gray_to_rgb(d.png);
  png_set_filler(d.png, 0xFF, PNG_FILLER_AFTER);
  png_set_interlace_handling(d.png);
  png_read_update_info(d.png, d.info);
  if (png_get_rowbytes(d.png, d.info) != size_t(width) * 4) return false;

  d.pixels.resize(size_t(width) * height * 4);
  d.rows.resize(height);
  for (png_uint_32 y = 0; y < height; ++y) d.rows[y] = d.pixels.data() + size_t(y) * width * 4;
  png_read_image(d.png, d.rows.data());
  png_read_end(d.png, nullptr);

  d.surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(width), int(height));
  if (cairo_surface_status(d.surface) != CAIRO_STATUS_SUCCESS) {
    status = OutOfMemory;
    return false;
  }
  cairo_surface_flush(d.surface);
  unsigned char* out = cairo_image_surface_get_data(d.surface);
  int stride = cairo_image_surface_get_stride(d.surface);
  for (png_uint_32 y = 0; y < height; ++y) {
    const uint8_t* in = d.rows[y];
    auto* row = reinterpret_cast<uint32_t*>(out + size_t(y) * stride);
    for (png_uint_32 x = 0; x < width; ++x, in += 4) {
      uint8_t a = in[3];
      row[x] = (uint32_t(a) << 24) | (Premultiply(in[0], a) << 16) | (Premultiply(in[1], a) << 8) |
               Premultiply(in[2], a);
    }
  }
  cairo_surface_mark_dirty(d.surface);
  return true;
}

}  // namespace

cairo_surface_t* DecodePng(const std::string& bytes, GpStatus& status) {
  status = Ok;
  if (bytes.size() < 8 || png_sig_cmp(reinterpret_cast<png_const_bytep>(bytes.data()), 0, 8) != 0) {
    status = UnknownImageFormat;
    return nullptr;
  }
  // The header chunk comes first in every PNG: its size decides before libpng reads on.
  if (bytes.size() >= 24 && bytes.compare(12, 4, "IHDR") == 0) {
    auto be32 = [&](size_t at) {
      const auto* b = reinterpret_cast<const unsigned char*>(bytes.data()) + at;
      return (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | b[3];
    };
    if (be32(16) > kMaxPicturePixels || be32(20) > kMaxPicturePixels) {
      status = ValueOverflow;
      return nullptr;
    }
  }
  Decode d;
  d.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!d.png) {
    status = OutOfMemory;
    return nullptr;
  }
  // Warnings (unknown chunks, sRGB profiles) are the picture's business, not the log's.
  png_set_error_fn(
      d.png, nullptr, [](png_structp png, png_const_charp) { png_longjmp(png, 1); },
      [](png_structp, png_const_charp) {});
  d.info = png_create_info_struct(d.png);
  if (!d.info) {
    status = OutOfMemory;
    return nullptr;
  }
  Reader reader{&bytes, 0};
  if (!Run(d, reader, status)) {
    if (status == Ok) status = UnknownImageFormat;
    return nullptr;
  }
  cairo_surface_t* surface = d.surface;
  d.surface = nullptr;
  return surface;
}

}  // namespace win::gdi
