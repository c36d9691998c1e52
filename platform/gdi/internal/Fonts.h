// Fonts on Pango with one fontconfig configuration for the process: the configuration
// fontconfig itself would load (FONTCONFIG_FILE where set) plus the program folder's
// resources/fonts/fonts.conf, which maps the faces the system names onto installed ones.
#pragma once

#include <mutex>

#include "platform/gdi/internal/Objects.h"

#include <pango/pango.h>

namespace win::gdi {

// Pango is not safe to use from two threads at once, so every use of it holds this lock;
// it may be taken again by the thread that holds it.
std::unique_lock<std::recursive_mutex> LockText();
// The process's font map and a context on it (left to right, identity matrix, the font
// options); the font map lives to the end, as what Pango caches for it may still be in use
// by Pango's own threads. Under LockText.
PangoContext* SharedContext();
PangoFontMap* SharedFontMap();

// Fills spec from a LOGFONTW: face, weight, italic, underline and the pixel size (a
// positive height is the cell height, ascent plus descent of the chosen font).
void MakeFontSpec(const LOGFONTW& logFont, FontSpec& spec);
// The same for a size in pixels of the em square (GDI+ fonts in pixel units).
void MakeFontSpec(const wchar_t* family, double emPixels, bool bold, bool italic, bool underline,
                  bool strikeOut, FontSpec& spec);

// What a DC without a selected font draws with.
const FontSpec& DefaultFont();

}  // namespace win::gdi
