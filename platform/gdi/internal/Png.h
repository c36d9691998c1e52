// PNG files into premultiplied ARGB32 image surfaces, with libpng.
#pragma once

#include <cairo.h>

#include <string>

#include "platform/gdi/GdiPlus.h"

namespace win::gdi {

// The picture as a new ARGB32 surface, or null with the reason: UnknownImageFormat for
// bytes that are not a whole PNG, ValueOverflow for a picture over kMaxPicturePixels on a
// side (seen in its header, before decoding), OutOfMemory when no surface could be made.
cairo_surface_t* DecodePng(const std::string& bytes, GpStatus& status);

}  // namespace win::gdi
