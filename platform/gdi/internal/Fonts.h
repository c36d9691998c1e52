// Fonts on Pango with one fontconfig configuration for the process: the configuration
// fontconfig itself would load (FONTCONFIG_FILE where set) plus the program folder's
// resources/fonts/fonts.conf, which maps the faces the system names onto installed ones.
#pragma once

#include "platform/gdi/internal/Objects.h"

#include <pango/pango.h>

namespace win::gdi {

// The calling thread's Pango context (Pango's font maps are not shared between threads):
// left to right, identity matrix, the process's font options. Callers that change its
// direction set it back.
PangoContext* ThreadContext();
PangoFontMap* ThreadFontMap();

// Fills spec from a LOGFONTW: face, weight, italic, underline and the pixel size (a
// positive height is the cell height, ascent plus descent of the chosen font).
void MakeFontSpec(const LOGFONTW& logFont, FontSpec& spec);
// The same for a size in pixels of the em square (GDI+ fonts in pixel units).
void MakeFontSpec(const wchar_t* family, double emPixels, bool bold, bool italic, bool underline, bool strikeOut,
                  FontSpec& spec);

// What a DC without a selected font draws with.
const FontSpec& DefaultFont();

}  // namespace win::gdi
