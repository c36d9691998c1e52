// Draws the toolkit's skin into a program folder: the pictures below image/ (each also at
// twice the size below image/WQXGA/), among them the gallery's own below image/Gallery/, and
// the loading animation's frames, the error reporter's toggle and logo and the notice icon
// below resources/png/, and the window icon of the update client and the error reporter and the
// main program's tray icons below resources/icon/. Every picture is our own drawing, made with cairo at build time.
//
//   kelda-skin <program folder>
#include <cairo.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979;

struct Rgba {
  double r, g, b, a;
};

bool MakeDirs(const std::string& path) {
  for (size_t at = 1; at <= path.size(); ++at) {
    if (at < path.size() && path[at] != '/') continue;
    std::string part = path.substr(0, at);
    if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return false;
  }
  return true;
}

bool Write(cairo_surface_t* surface, const std::string& path) {
  if (!MakeDirs(path.substr(0, path.rfind('/')))) return false;
  if (cairo_surface_write_to_png(surface, path.c_str()) != CAIRO_STATUS_SUCCESS) {
    fprintf(stderr, "kelda-skin: cannot write %s\n", path.c_str());
    return false;
  }
  return true;
}

void RoundedRect(cairo_t* cr, double x, double y, double w, double h, double r) {
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - r, y + r, r, -kPi / 2, 0);
  cairo_arc(cr, x + w - r, y + h - r, r, 0, kPi / 2);
  cairo_arc(cr, x + r, y + h - r, r, kPi / 2, kPi);
  cairo_arc(cr, x + r, y + r, r, kPi, 3 * kPi / 2);
  cairo_close_path(cr);
}

// A button face: a rounded, lightly shaded body with a one-pixel border.
struct ButtonLook {
  Rgba top, bottom, border;
};

ButtonLook LookOf(bool blue, char state) {
  if (blue) {
    switch (state) {
      case 'o':
        return {{0.33, 0.60, 0.98, 1}, {0.20, 0.49, 0.92, 1}, {0.14, 0.40, 0.80, 1}};
      case 'p':
        return {{0.13, 0.38, 0.78, 1}, {0.10, 0.33, 0.70, 1}, {0.08, 0.27, 0.60, 1}};
      case 'd':
        return {{0.62, 0.74, 0.90, 1}, {0.57, 0.69, 0.86, 1}, {0.52, 0.63, 0.80, 1}};
      default:
        return {{0.24, 0.53, 0.95, 1}, {0.16, 0.44, 0.87, 1}, {0.12, 0.37, 0.76, 1}};
    }
  }
  switch (state) {
    case 'o':
      return {{1.00, 1.00, 1.00, 1}, {0.93, 0.93, 0.94, 1}, {0.66, 0.67, 0.70, 1}};
    case 'p':
      return {{0.84, 0.85, 0.87, 1}, {0.90, 0.90, 0.92, 1}, {0.55, 0.56, 0.60, 1}};
    case 'd':
      return {{0.96, 0.96, 0.96, 1}, {0.94, 0.94, 0.94, 1}, {0.84, 0.84, 0.85, 1}};
    default:
      return {{0.98, 0.98, 0.98, 1}, {0.89, 0.89, 0.90, 1}, {0.74, 0.75, 0.77, 1}};
  }
}

// Left cap, a middle of one pixel (stretched by the button) and right cap, at a size factor.
bool Button(const std::string& folder, bool blue, char state, int k) {
  const int cap = 13 * k, middle = k, height = 26 * k, width = 2 * cap + middle;
  ButtonLook look = LookOf(blue, state);
  cairo_surface_t* whole = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  cairo_t* cr = cairo_create(whole);
  cairo_pattern_t* shade = cairo_pattern_create_linear(0, 0, 0, height);
  cairo_pattern_add_color_stop_rgba(shade, 0, look.top.r, look.top.g, look.top.b, look.top.a);
  cairo_pattern_add_color_stop_rgba(shade, 1, look.bottom.r, look.bottom.g, look.bottom.b, look.bottom.a);
  RoundedRect(cr, 0.5 * k, 0.5 * k, width - k, height - k, 4.0 * k);
  cairo_set_source(cr, shade);
  cairo_fill_preserve(cr);
  cairo_set_source_rgba(cr, look.border.r, look.border.g, look.border.b, look.border.a);
  cairo_set_line_width(cr, k);
  cairo_stroke(cr);
  cairo_pattern_destroy(shade);
  cairo_destroy(cr);

  const char* style = blue ? "blue" : "whitesilver";
  const int offsets[3] = {0, cap, cap + middle}, widths[3] = {cap, middle, cap};
  bool ok = true;
  for (int part = 0; part < 3; ++part) {
    cairo_surface_t* piece = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, widths[part], height);
    cairo_t* pc = cairo_create(piece);
    cairo_set_source_surface(pc, whole, -offsets[part], 0);
    cairo_set_operator(pc, CAIRO_OPERATOR_SOURCE);
    cairo_paint(pc);
    cairo_destroy(pc);
    char name[64];
    snprintf(name, sizeof name, "/Button/btn_%s_%c_0%d.png", style, state, part + 1);
    ok = Write(piece, folder + name) && ok;
    cairo_surface_destroy(piece);
  }
  cairo_surface_destroy(whole);
  return ok;
}

enum class Glyph { Close, Minimize };

// A title-bar glyph on a state background: none, a hover tint, a pressed tint.
bool GlyphButton(const std::string& path, Glyph glyph, int state, int width, int height, int k,
                 bool redClose) {
  width *= k;
  height *= k;
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  cairo_t* cr = cairo_create(s);
  Rgba ink{0.25, 0.25, 0.27, 1};
  if (state > 0) {
    Rgba back = redClose && glyph == Glyph::Close
                    ? (state == 1 ? Rgba{0.91, 0.07, 0.14, 1} : Rgba{0.75, 0.05, 0.11, 1})
                    : (state == 1 ? Rgba{0, 0, 0, 0.08} : Rgba{0, 0, 0, 0.16});
    cairo_set_source_rgba(cr, back.r, back.g, back.b, back.a);
    cairo_paint(cr);
    if (redClose && glyph == Glyph::Close) ink = {1, 1, 1, 1};
  }
  const double cx = width / 2.0, cy = height / 2.0, half = std::min(width, height) * 0.16;
  cairo_set_source_rgba(cr, ink.r, ink.g, ink.b, ink.a);
  cairo_set_line_width(cr, 1.2 * k);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  if (glyph == Glyph::Close) {
    cairo_move_to(cr, cx - half, cy - half);
    cairo_line_to(cr, cx + half, cy + half);
    cairo_move_to(cr, cx + half, cy - half);
    cairo_line_to(cr, cx - half, cy + half);
  } else {
    cairo_move_to(cr, cx - half, cy + 0.5 * k);
    cairo_line_to(cr, cx + half, cy + 0.5 * k);
  }
  cairo_stroke(cr);
  cairo_destroy(cr);
  bool ok = Write(s, path);
  cairo_surface_destroy(s);
  return ok;
}

// One frame of a spinner: dots around a ring, the brightest at the frame's angle.
bool SpinnerFrame(const std::string& path, int size, int frame, int frames, int dots) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
  cairo_t* cr = cairo_create(s);
  const double c = size / 2.0, ring = size * 0.36, dot = size * 0.07;
  const double lead = 2 * kPi * frame / frames;
  for (int i = 0; i < dots; ++i) {
    double angle = 2 * kPi * i / dots;
    double behind = std::fmod(lead - angle + 4 * kPi, 2 * kPi) / (2 * kPi);  // 0 at the lead
    cairo_set_source_rgba(cr, 0.16, 0.44, 0.87, 0.15 + 0.85 * (1 - behind));
    cairo_arc(cr, c + ring * std::cos(angle - kPi / 2), c + ring * std::sin(angle - kPi / 2), dot, 0,
              2 * kPi);
    cairo_fill(cr);
  }
  cairo_destroy(cr);
  bool ok = Write(s, path);
  cairo_surface_destroy(s);
  return ok;
}

// The error reporter's path toggle: a round arrow in a circle, 50 x 50 at scale k, pointing
// down (turned by 180 degrees: up) in the looks normal, over, pressed and disabled.
bool ReportToggle(const std::string& path, char look, bool up, int k) {
  const int size = 50 * k;
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
  cairo_t* cr = cairo_create(s);
  cairo_scale(cr, k, k);
  if (up) {
    cairo_translate(cr, 50, 50);
    cairo_rotate(cr, kPi);
  }
  const double shade = look == 'o' ? 0.90 : look == 'p' ? 0.80 : 1.0;
  cairo_set_source_rgba(cr, shade * 0.92, shade * 0.92, shade * 0.92, look == 'd' ? 0.5 : 1.0);
  cairo_arc(cr, 25, 25, 24, 0, 2 * kPi);
  cairo_fill(cr);
  const double ink = look == 'd' ? 0.70 : 0.25;
  cairo_set_source_rgba(cr, ink, ink, ink, 1);
  cairo_set_line_width(cr, 4);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_move_to(cr, 15, 20);
  cairo_line_to(cr, 25, 31);
  cairo_line_to(cr, 35, 20);
  cairo_stroke(cr);
  cairo_destroy(cr);
  bool ok = Write(s, path);
  cairo_surface_destroy(s);
  return ok;
}

// The product's mark: a rounded blue square with a white phone and a screen beside it, on a
// 24 x 24 grid.
void DrawProductMark(cairo_t* cr) {
  RoundedRect(cr, 0, 0, 24, 24, 5);
  cairo_set_source_rgba(cr, 0.16, 0.44, 0.87, 1);
  cairo_fill(cr);
  cairo_set_source_rgba(cr, 1, 1, 1, 1);
  RoundedRect(cr, 4, 7, 11, 8, 1);
  cairo_fill(cr);
  RoundedRect(cr, 16, 5, 5, 12, 1);
  cairo_fill(cr);
  cairo_rectangle(cr, 7, 16, 5, 1.5);
  cairo_fill(cr);
}

// The mark, size pixels a side (the notice's 24 x 24 logo, the programs' window icon).
bool ProductMark(const std::string& path, int size) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
  cairo_t* cr = cairo_create(s);
  cairo_scale(cr, size / 24.0, size / 24.0);
  DrawProductMark(cr);
  cairo_destroy(cr);
  bool ok = Write(s, path);
  cairo_surface_destroy(s);
  return ok;
}

// The tray icons: the product's mark, with a dot in its lower right corner that tells the
// link (green connected, amber weak), or faded for the temporary icon.
bool TrayMark(const std::string& path, int size, const double* dot, bool faded) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
  cairo_t* cr = cairo_create(s);
  cairo_scale(cr, size / 24.0, size / 24.0);
  cairo_push_group(cr);
  DrawProductMark(cr);
  cairo_pop_group_to_source(cr);
  cairo_paint_with_alpha(cr, faded ? 0.45 : 1.0);
  if (dot) {
    cairo_arc(cr, 19, 19, 4.5, 0, 2 * M_PI);
    cairo_set_source_rgba(cr, 1, 1, 1, 1);
    cairo_fill(cr);
    cairo_arc(cr, 19, 19, 3.5, 0, 2 * M_PI);
    cairo_set_source_rgba(cr, dot[0], dot[1], dot[2], 1);
    cairo_fill(cr);
  }
  cairo_destroy(cr);
  bool ok = Write(s, path);
  cairo_surface_destroy(s);
  return ok;
}

// The gallery's own pictures: a round image button in four looks, the check box's eight
// boxes, an icon and a landscape for the static picture.
bool GalleryPictures(const std::string& folder, int k) {
  bool ok = true;
  const char* looks[] = {"n", "o", "p", "d"};
  const Rgba faces[] = {
      {0.20, 0.55, 0.85, 1}, {0.30, 0.65, 0.95, 1}, {0.12, 0.40, 0.70, 1}, {0.65, 0.70, 0.75, 1}};
  for (int look = 0; look < 4; ++look) {
    const int size = 32 * k;
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
    cairo_t* cr = cairo_create(s);
    cairo_arc(cr, size / 2.0, size / 2.0, size / 2.0 - k, 0, 2 * kPi);
    cairo_set_source_rgba(cr, faces[look].r, faces[look].g, faces[look].b, faces[look].a);
    cairo_fill(cr);
    // A play triangle.
    cairo_move_to(cr, 12.0 * k, 9.0 * k);
    cairo_line_to(cr, 23.0 * k, 16.0 * k);
    cairo_line_to(cr, 12.0 * k, 23.0 * k);
    cairo_close_path(cr);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_fill(cr);
    cairo_destroy(cr);
    ok = Write(s, folder + "/image_button_" + looks[look] + ".png") && ok;
    cairo_surface_destroy(s);
  }
  const char* boxLooks[] = {"n", "o", "p", "s"};
  for (int checked = 0; checked < 2; ++checked)
    for (int look = 0; look < 4; ++look) {
      const int size = 16 * k;
      cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
      cairo_t* cr = cairo_create(s);
      const double shade = look == 1 ? 0.93 : look == 2 ? 0.82 : look == 3 ? 0.70 : 1.0;
      RoundedRect(cr, 0.5 * k, 0.5 * k, size - k, size - k, 2.5 * k);
      if (checked)
        cairo_set_source_rgb(cr, 0.16 * shade, 0.44 * shade, 0.87 * shade);
      else
        cairo_set_source_rgb(cr, shade, shade, shade);
      cairo_fill_preserve(cr);
      cairo_set_source_rgb(cr, 0.45, 0.47, 0.50);
      cairo_set_line_width(cr, k);
      cairo_stroke(cr);
      if (checked) {
        cairo_move_to(cr, 3.5 * k, 8.0 * k);
        cairo_line_to(cr, 6.5 * k, 11.5 * k);
        cairo_line_to(cr, 12.5 * k, 4.5 * k);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_set_line_width(cr, 2.0 * k);
        cairo_stroke(cr);
      }
      cairo_destroy(cr);
      ok = Write(s, folder + "/check_" + (checked ? "on_" : "off_") + boxLooks[look] + ".png") && ok;
      cairo_surface_destroy(s);
    }
  {
    const int size = 14 * k;
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
    cairo_t* cr = cairo_create(s);
    // A five-pointed star.
    for (int i = 0; i < 10; ++i) {
      const double angle = -kPi / 2 + i * kPi / 5, r = (i % 2 ? 0.22 : 0.5) * size;
      const double x = size / 2.0 + r * std::cos(angle), y = size / 2.0 + r * std::sin(angle);
      if (i == 0)
        cairo_move_to(cr, x, y);
      else
        cairo_line_to(cr, x, y);
    }
    cairo_close_path(cr);
    cairo_set_source_rgb(cr, 1.0, 0.80, 0.20);
    cairo_fill(cr);
    cairo_destroy(cr);
    ok = Write(s, folder + "/icon.png") && ok;
    cairo_surface_destroy(s);
  }
  {
    const int w = 64 * k, h = 48 * k;
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(s);
    cairo_pattern_t* sky = cairo_pattern_create_linear(0, 0, 0, h);
    cairo_pattern_add_color_stop_rgb(sky, 0, 0.55, 0.75, 0.95);
    cairo_pattern_add_color_stop_rgb(sky, 1, 0.85, 0.92, 1.0);
    cairo_set_source(cr, sky);
    cairo_paint(cr);
    cairo_pattern_destroy(sky);
    cairo_arc(cr, 48.0 * k, 12.0 * k, 6.0 * k, 0, 2 * kPi);
    cairo_set_source_rgb(cr, 1.0, 0.85, 0.30);
    cairo_fill(cr);
    cairo_move_to(cr, 0, h);
    cairo_line_to(cr, 0, 30.0 * k);
    cairo_line_to(cr, 20.0 * k, 18.0 * k);
    cairo_line_to(cr, 38.0 * k, 32.0 * k);
    cairo_line_to(cr, 50.0 * k, 24.0 * k);
    cairo_line_to(cr, w, 34.0 * k);
    cairo_line_to(cr, w, h);
    cairo_close_path(cr);
    cairo_set_source_rgb(cr, 0.25, 0.55, 0.30);
    cairo_fill(cr);
    cairo_destroy(cr);
    ok = Write(s, folder + "/picture.png") && ok;
    cairo_surface_destroy(s);
  }
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: kelda-skin <program folder>\n");
    return 2;
  }
  const std::string root = argv[1];
  bool ok = true;
  for (int k : {1, 2}) {
    const std::string image = root + (k == 1 ? "/image" : "/image/WQXGA");
    for (bool blue : {false, true})
      for (char state : {'n', 'o', 'p', 'd'}) ok = Button(image, blue, state, k) && ok;
    const char* titleStates[] = {"n", "h", "p"};
    const char* launcherStates[] = {"nor", "over", "press"};
    for (int state = 0; state < 3; ++state) {
      std::string t = image + "/MorvaneKeldaControls/title_ic_";
      ok =
          GlyphButton(t + "close_" + titleStates[state] + ".png", Glyph::Close, state, 40, 32, k, true) && ok;
      ok = GlyphButton(t + "minimize_" + titleStates[state] + ".png", Glyph::Minimize, state, 32, 32, k,
                       false) &&
           ok;
      std::string l = image + "/Launcher/";
      ok = GlyphButton(l + "call_icon_close_" + launcherStates[state] + ".png", Glyph::Close, state, 22, 22,
                       k, false) &&
           ok;
      ok = GlyphButton(l + "win_btn_minimize_" + launcherStates[state] + ".png", Glyph::Minimize, state, 25,
                       28, k, false) &&
           ok;
    }
    ok = GalleryPictures(image + "/Gallery", k) && ok;
    // The checked looks of the error reporter's toggle: its pictures turned around.
    for (char look : {'n', 'o', 'p', 'd'})
      ok = ReportToggle(image + "/MorvaneKeldaControls/report_toggle_up_" + look + ".png", look, true, k) && ok;
  }
  for (int i = 0; i < 60; ++i)
    ok = SpinnerFrame(root + "/resources/png/" + std::to_string(40345 + i) + ".png", 48, i, 60, 12) && ok;
  for (int i = 0; i < 210; ++i)
    ok = SpinnerFrame(root + "/resources/png/" + std::to_string(465 + i) + ".png", 96, i, 210, 16) && ok;
  // The error reporter's toggle (317 disabled, 318 normal, 319 over, 320 pressed) and logo (321);
  // the window icon of the update client and the error reporter (128).
  const struct {
    int id;
    char look;
  } toggles[] = {{317, 'd'}, {318, 'n'}, {319, 'o'}, {320, 'p'}};
  for (const auto& t : toggles)
    ok = ReportToggle(root + "/resources/png/" + std::to_string(t.id) + ".png", t.look, false, 1) && ok;
  ok = ProductMark(root + "/resources/png/321.png", 24) && ok;
  // The notice beside the taskbar shows it too (21987).
  ok = ProductMark(root + "/resources/png/21987.png", 24) && ok;
  ok = ProductMark(root + "/resources/icon/128.png", 48) && ok;
  // The tray icons: 263 normal, 265 connected, 264 weak link, 261 temporary.
  const double green[] = {0.20, 0.70, 0.30}, amber[] = {0.95, 0.65, 0.10};
  ok = TrayMark(root + "/resources/icon/263.png", 32, nullptr, false) && ok;
  ok = TrayMark(root + "/resources/icon/265.png", 32, green, false) && ok;
  ok = TrayMark(root + "/resources/icon/264.png", 32, amber, false) && ok;
  ok = TrayMark(root + "/resources/icon/261.png", 32, nullptr, true) && ok;
  cairo_debug_reset_static_data();
  return ok ? 0 : 1;
}
