#include "platform/gdi/internal/Fonts.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <mutex>

#include "platform/fs/Fs.h"
#include "platform/text/Convert.h"

#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>

namespace win::gdi {

namespace {

FcConfig* TheConfig() {
  static FcConfig* config = [] {
    FcConfig* c = FcInitLoadConfig();
    if (!c) return c;
    std::string own = fs::ModuleFolder() + "/resources/fonts/fonts.conf";
    if (access(own.c_str(), R_OK) == 0)
      FcConfigParseAndLoad(c, reinterpret_cast<const FcChar8*>(own.c_str()), FcFalse);
    FcConfigBuildFonts(c);
    return c;
  }();
  return config;
}

// Whole-pixel metrics, as GDI has them, and the same glyph positions whether a text is
// measured or drawn.
cairo_font_options_t* TheFontOptions() {
  static cairo_font_options_t* options = [] {
    cairo_font_options_t* o = cairo_font_options_create();
    cairo_font_options_set_antialias(o, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(o, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(o, CAIRO_HINT_METRICS_ON);
    return o;
  }();
  return options;
}

struct SharedFonts {
  PangoFontMap* map = nullptr;
  PangoContext* context = nullptr;
  SharedFonts() {
    // The font map takes fontconfig's current configuration when it is made.
    if (FcConfig* config = TheConfig()) FcConfigSetCurrent(config);
    map = pango_cairo_font_map_new_for_font_type(CAIRO_FONT_TYPE_FT);
    context = pango_font_map_create_context(map);
    pango_cairo_context_set_font_options(context, TheFontOptions());
    pango_cairo_context_set_resolution(context, 96.0);
  }
};

SharedFonts& Shared() {
  static SharedFonts* fonts = new SharedFonts;  // never freed: see SharedFontMap
  return *fonts;
}

std::recursive_mutex& TextMutex() {
  static std::recursive_mutex* mutex = new std::recursive_mutex;
  return *mutex;
}

void Measure(FontSpec& spec) {
  PangoFontMetrics* metrics = pango_context_get_metrics(SharedContext(), spec.description, nullptr);
  spec.ascent = PANGO_PIXELS(pango_font_metrics_get_ascent(metrics));
  spec.descent = PANGO_PIXELS(pango_font_metrics_get_descent(metrics));
  pango_font_metrics_unref(metrics);
}

}  // namespace

std::unique_lock<std::recursive_mutex> LockText() { return std::unique_lock(TextMutex()); }
PangoContext* SharedContext() { return Shared().context; }
PangoFontMap* SharedFontMap() { return Shared().map; }

void MakeFontSpec(const wchar_t* family, double emPixels, bool bold, bool italic, bool underline,
                  bool strikeOut, FontSpec& spec) {
  auto hold = LockText();
  if (spec.description) pango_font_description_free(spec.description);
  spec.description = pango_font_description_new();
  std::string face = WideToUtf8(family && *family ? family : L"Segoe UI");
  pango_font_description_set_family(spec.description, face.c_str());
  pango_font_description_set_weight(spec.description, bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
  pango_font_description_set_style(spec.description, italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
  pango_font_description_set_absolute_size(spec.description, std::max(1.0, emPixels) * PANGO_SCALE);
  spec.underline = underline;
  spec.strikeOut = strikeOut;
  Measure(spec);
}

void MakeFontSpec(const LOGFONTW& logFont, FontSpec& spec) {
  auto hold = LockText();
  std::wstring face(logFont.lfFaceName, wcsnlen(logFont.lfFaceName, LF_FACESIZE));
  // GDI's default height (0) is a readable size, not nothing.
  double em = logFont.lfHeight < 0 ? -double(logFont.lfHeight) : 12.0;
  MakeFontSpec(face.c_str(), em, false, logFont.lfItalic != 0, logFont.lfUnderline != 0,
               logFont.lfStrikeOut != 0, spec);
  int weight = logFont.lfWeight <= 0 ? FW_NORMAL : std::clamp<int>(logFont.lfWeight, 100, 1000);
  pango_font_description_set_weight(spec.description, PangoWeight(weight));
  if (logFont.lfHeight > 0) {
    // A cell height: find the em size whose ascent plus descent is that many pixels.
    const double reference = 1000.0;
    pango_font_description_set_absolute_size(spec.description, reference * PANGO_SCALE);
    PangoFontMetrics* metrics = pango_context_get_metrics(SharedContext(), spec.description, nullptr);
    double cell = double(pango_font_metrics_get_ascent(metrics) + pango_font_metrics_get_descent(metrics)) /
                  PANGO_SCALE;
    pango_font_metrics_unref(metrics);
    em = cell > 0 ? logFont.lfHeight * reference / cell : logFont.lfHeight;
    pango_font_description_set_absolute_size(spec.description, std::max(1.0, em) * PANGO_SCALE);
  }
  Measure(spec);
}

const FontSpec& DefaultFont() {
  static FontSpec spec;
  static std::once_flag made;
  std::call_once(made, [] {
    LOGFONTW lf{};
    lf.lfHeight = 16;
    lf.lfWeight = FW_NORMAL;
    MakeFontSpec(lf, spec);
  });
  return spec;
}

}  // namespace win::gdi
