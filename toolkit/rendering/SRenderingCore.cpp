#include "toolkit/rendering/SRenderingCore.h"

#include <algorithm>

#include "platform/gdi/DeviceContext.h"
#include "platform/text/Convert.h"
#include "platform/text/DebugOutput.h"
#include "platform/text/Format.h"

namespace {

constexpr double kHalfTurn = 3.14159265;
constexpr double kFullTurn = 6.2831853;
constexpr double kQuarterTurn = 1.570796325;
constexpr double kThreeQuarterTurn = 4.712388975;

double Red(unsigned c) { return (c & 0xFF) / 255.0; }
double Green(unsigned c) { return ((c >> 8) & 0xFF) / 255.0; }
double Blue(unsigned c) { return ((c >> 16) & 0xFF) / 255.0; }
double Alpha(unsigned c) { return 1.0 - ((c >> 24) & 0xFF) / 255.0; }

cairo_filter_t Filter(int smooth) { return smooth == 1 ? CAIRO_FILTER_GOOD : CAIRO_FILTER_NEAREST; }
cairo_operator_t Operator(int replace) { return replace == 1 ? CAIRO_OPERATOR_SOURCE : CAIRO_OPERATOR_OVER; }

void PaintWithAlpha(cairo_t* cr, double alpha) {
  if (alpha == 1.0)
    cairo_paint(cr);
  else
    cairo_paint_with_alpha(cr, alpha);
}

void ReportFailedContext(const wchar_t* format, cairo_t* cr, int width, int height) {
  cairo_status_t status = cairo_status(cr);
  if (status == CAIRO_STATUS_SUCCESS) return;
  win::OutputDebugStringW(win::FormatW(format, int(status), width, height).c_str());
}

}  // namespace

SRenderingCore::SRenderingCore(int kind, int width, int height) : _width(width), _height(height) {
  cairo_format_t format = kind == kOpaque  ? CAIRO_FORMAT_RGB24
                          : kind == kAlpha ? CAIRO_FORMAT_ARGB32
                                           : CAIRO_FORMAT_INVALID;
  _surface = format == CAIRO_FORMAT_INVALID ? cairo_image_surface_create(format, 0, 0)
                                            : win::gdi::CreateDibSurface(format, width, height);
  _context = cairo_create(_surface);
  ReportFailedContext(
      L"----SRenderingCore constructor #2: cairo_create is Fail (return: %d, width: %d, height: %d)----",
      _context, width, height);
}

SRenderingCore::SRenderingCore(SRenderingCore* other, double x, double y, double width, double height)
    : _width(int(width)), _height(int(height)) {
  _surface = cairo_surface_create_for_rectangle(other->_surface, x, y, width, height);
  _context = cairo_create(_surface);
  ReportFailedContext(
      L"----SRenderingCore constructor #1: cairo_create is Fail (return: %d, width: %d, height: %d)----",
      _context, _width, _height);
}

SRenderingCore::SRenderingCore(HDC dc) {
  _surface = win::gdi::SurfaceFromDC(dc);
  if (!_surface) _surface = cairo_image_surface_create(CAIRO_FORMAT_INVALID, 0, 0);
  _context = cairo_create(_surface);
  if (cairo_status(_context) != CAIRO_STATUS_SUCCESS)
    win::OutputDebugStringW(
        win::FormatW(L"----cairo_create is Fail (%d)----", int(cairo_status(_context))).c_str());
}

SRenderingCore::~SRenderingCore() {
  cairo_destroy(_context);
  cairo_surface_destroy(_surface);
}

void SRenderingCore::PaintSurface(SRenderingCore* source, double, double, double width, double height,
                                  int smooth) {
  cairo_set_operator(_context, CAIRO_OPERATOR_OVER);
  cairo_pattern_t* pattern = cairo_pattern_create_for_surface(source->_surface);
  cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
  cairo_matrix_t identity;
  cairo_matrix_init_scale(&identity, 1.0, 1.0);
  cairo_pattern_set_matrix(pattern, &identity);
  cairo_set_source(_context, pattern);
  cairo_pattern_set_filter(pattern, Filter(smooth));
  cairo_rectangle(_context, 0, 0, width, height);
  cairo_fill(_context);
  cairo_pattern_destroy(pattern);
}

void SRenderingCore::DrawSurfaceFit(SRenderingCore* source, double x, double y, double width, double height,
                                    double sourceWidth, double sourceHeight, int smooth, int pad) {
  double s = std::min(width / sourceWidth, height / sourceHeight);
  cairo_translate(_context, x, y);
  Scale(s, s);
  cairo_set_operator(_context, CAIRO_OPERATOR_OVER);
  cairo_pattern_t* pattern = cairo_pattern_create_for_surface(source->_surface);
  cairo_pattern_set_extend(pattern, pad == 1 ? CAIRO_EXTEND_PAD : CAIRO_EXTEND_REPEAT);
  cairo_matrix_t identity;
  cairo_matrix_init_identity(&identity);
  cairo_pattern_set_matrix(pattern, &identity);
  cairo_set_source(_context, pattern);
  cairo_pattern_set_filter(pattern, Filter(smooth));
  cairo_rectangle(_context, 0, 0, width / s, height / s);
  cairo_fill(_context);
  Scale(1 / s, 1 / s);
  cairo_translate(_context, -x, -y);
  cairo_pattern_destroy(pattern);
}

bool SRenderingCore::ClipPath(double x, double y, double width, double height, int circle, double diameter,
                              double sx, double sy) {
  if (circle != 0) {
    double d = diameter < 0 ? std::min(width, height) : diameter;
    cairo_arc(_context, x + width * 0.5, y + height * 0.5, d * 0.5, 0, kFullTurn);
    return true;
  }
  double left = x, top = y, right = x + width, bottom = y + height;
  if (_hasClip == 1) {
    left = std::max(x, _clipX / sx);
    top = std::max(y, _clipY / sy);
    right = std::min(x + width, (_clipX + _clipWidth) / sx);
    bottom = std::min(y + height, (_clipY + _clipHeight) / sy);
  }
  if (left >= right || top >= bottom) return false;
  cairo_rectangle(_context, left, top, right - left, bottom - top);
  return true;
}

void SRenderingCore::PaintClipped(SRenderingCore* source, double x, double y, int smooth, double alpha) {
  cairo_clip(_context);
  cairo_set_source_surface(_context, source->_surface, x, y);
  cairo_pattern_set_filter(cairo_get_source(_context), Filter(smooth));
  PaintWithAlpha(_context, alpha);
  cairo_reset_clip(_context);
}

void SRenderingCore::DrawSurfaceRect(SRenderingCore* source, double x, double y, double width, double height,
                                     int smooth, int replace, int circle, double alpha) {
  cairo_set_operator(_context, Operator(replace));
  if (!ClipPath(x, y, width, height, circle, -1.0, 1.0, 1.0)) return;
  PaintClipped(source, x, y, smooth, alpha);
  ReapplyClip();
}

void SRenderingCore::DrawSurface(SRenderingCore* source, double x, double y, int smooth, int replace,
                                 int circle, double alpha) {
  DrawSurfaceRect(source, x, y, double(source->_width), double(source->_height), smooth, replace, circle,
                  alpha);
}

void SRenderingCore::DrawSurfaceScaled(SRenderingCore* source, double x, double y, double width,
                                       double height, double sourceWidth, double sourceHeight, int smooth,
                                       int replace, int circle, double alpha, double diameter) {
  cairo_set_operator(_context, Operator(replace));
  double sx = width / sourceWidth, sy = height / sourceHeight;
  bool scaled = !(sx == 1.0 && sy == 1.0);
  if (scaled) Scale(sx, sy);
  // In the scaled space; the diameter is in source pixels.
  double X = x / sx, Y = y / sy;
  if (ClipPath(X, Y, width / sx, height / sy, circle, diameter, sx, sy))
    PaintClipped(source, X, Y, smooth, alpha);
  if (scaled) Scale(1 / sx, 1 / sy);
  ReapplyClip();
}

void SRenderingCore::Translate(double offsetX, double offsetY) {
  cairo_translate(_context, offsetX, offsetY);
}
void SRenderingCore::Rotate(double degrees) { cairo_rotate(_context, degrees * kHalfTurn / 180.0); }
void SRenderingCore::Scale(double sx, double sy) { cairo_scale(_context, sx, sy); }

void SRenderingCore::SetSolidSource(unsigned colour) {
  double a = Alpha(colour);
  if (a == 1.0) {
    cairo_set_operator(_context, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_rgb(_context, Red(colour), Green(colour), Blue(colour));
  } else {
    cairo_set_operator(_context, CAIRO_OPERATOR_OVER);
    cairo_set_source_rgba(_context, Red(colour), Green(colour), Blue(colour), a);
  }
}

void SRenderingCore::RoundRectPath(double x, double y, double width, double height, double r) {
  if (r == 0) {
    cairo_rectangle(_context, x, y, width, height);
    return;
  }
  cairo_new_sub_path(_context);
  cairo_arc(_context, x + width - r, y + r, r, -kQuarterTurn, 0);
  cairo_arc(_context, x + width - r, y + height - r, r, 0, kQuarterTurn);
  cairo_arc(_context, x + r, y + height - r, r, kQuarterTurn, kHalfTurn);
  cairo_arc(_context, x + r, y + r, r, kHalfTurn, kThreeQuarterTurn);
  cairo_close_path(_context);
}

void SRenderingCore::DrawRoundRect(double x, double y, double width, double height, unsigned colour,
                                   double lineWidth, double radius) {
  RoundRectPath(x, y, width, height, radius);
  SetSolidSource(colour);
  if (lineWidth == 0.0) {
    cairo_fill(_context);
  } else {
    cairo_set_line_width(_context, lineWidth);
    cairo_stroke(_context);
  }
}

void SRenderingCore::FillCircle(double x, double y, double width, double height, unsigned colour) {
  cairo_arc(_context, x + width * 0.5, y + height * 0.5, width * 0.5, 0, kFullTurn);
  SetSolidSource(colour);
  cairo_fill(_context);
}

void SRenderingCore::ClearRect(double x, double y, double width, double height) {
  cairo_set_operator(_context, CAIRO_OPERATOR_CLEAR);
  cairo_rectangle(_context, x, y, width, height);
  cairo_fill(_context);
}

void SRenderingCore::FillGradient(double x, double y, double width, double height, unsigned colour1,
                                  unsigned colour2, int vertical, double radius) {
  cairo_pattern_t* pattern = vertical == 1 ? cairo_pattern_create_linear(0, y, 0, y + height)
                                           : cairo_pattern_create_linear(x, 0, x + width, 0);
  if (Alpha(colour1) == 1.0 && Alpha(colour2) == 1.0) {
    cairo_set_operator(_context, CAIRO_OPERATOR_SOURCE);
    cairo_pattern_add_color_stop_rgb(pattern, 1.0, Red(colour1), Green(colour1), Blue(colour1));
    cairo_pattern_add_color_stop_rgb(pattern, 0.0, Red(colour2), Green(colour2), Blue(colour2));
  } else {
    cairo_set_operator(_context, CAIRO_OPERATOR_OVER);
    cairo_pattern_add_color_stop_rgba(pattern, 1.0, Red(colour1), Green(colour1), Blue(colour1),
                                      Alpha(colour1));
    cairo_pattern_add_color_stop_rgba(pattern, 0.0, Red(colour2), Green(colour2), Blue(colour2),
                                      Alpha(colour2));
  }
  RoundRectPath(x, y, width, height, radius);
  cairo_set_source(_context, pattern);
  cairo_fill(_context);
  cairo_pattern_destroy(pattern);
}

void SRenderingCore::DrawLine(double x1, double y1, double x2, double y2, double lineWidth, unsigned colour) {
  cairo_move_to(_context, x1, y1);
  cairo_line_to(_context, x2, y2);
  cairo_set_line_width(_context, lineWidth);
  SetSolidSource(colour);
  cairo_stroke(_context);
}

void SRenderingCore::FillTriangle(int x1, int y1, int x2, int y2, int x3, int y3, unsigned colour) {
  cairo_move_to(_context, double(x1), double(y1));
  cairo_line_to(_context, double(x2), double(y2));
  cairo_line_to(_context, double(x3), double(y3));
  cairo_close_path(_context);
  SetSolidSource(colour);
  cairo_fill(_context);
}

void SRenderingCore::Flush() { cairo_surface_flush(_surface); }
void SRenderingCore::PushGroup() { cairo_push_group(_context); }

void SRenderingCore::PopGroup() {
  cairo_pop_group_to_source(_context);
  cairo_paint(_context);
}

void SRenderingCore::SetClip(double x, double y, double width, double height) {
  _clipX = x;
  _clipY = y;
  _clipWidth = width;
  _clipHeight = height;
  _hasClip = 1;
  cairo_rectangle(_context, x, y, width, height);
  cairo_clip(_context);
}

void SRenderingCore::ResetClip() {
  cairo_reset_clip(_context);
  _hasClip = 0;
}

void SRenderingCore::ReapplyClip() {
  if (_hasClip != 1) return;
  cairo_rectangle(_context, _clipX, _clipY, _clipWidth, _clipHeight);
  cairo_clip(_context);
}

HDC SRenderingCore::GetHDC() {
  HDC dc = nullptr;
  if (_surface && cairo_surface_status(_surface) == CAIRO_STATUS_SUCCESS)
    dc = win::gdi::DCFromSurface(_surface);
  if (!dc) win::OutputDebugStringW(L"SRenderingCore::GetHDC ## hDC is NULL");
  return dc;
}

void SRenderingCore::DrawTextAt(const std::wstring& text, HFONT font, double x, double y) {
  std::string utf8 = win::WideToUtf8(text);
  cairo_font_face_t* face = win::gdi::FontFaceFromHFONT(font);
  if (!face) return;
  cairo_set_font_face(_context, face);
  cairo_set_source_rgb(_context, 0, 0, 0);
  cairo_move_to(_context, x, y);
  cairo_show_text(_context, utf8.c_str());
  cairo_set_font_face(_context, nullptr);
  cairo_font_face_destroy(face);
}

void SRenderingCore::CopySurfaceRect(SRenderingCore* source, double x, double y, double sourceX,
                                     double sourceY, double width, double height) {
  cairo_set_operator(_context, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_surface(_context, source->_surface, x - sourceX, y - sourceY);
  cairo_pattern_set_filter(cairo_get_source(_context), CAIRO_FILTER_NEAREST);
  cairo_rectangle(_context, x, y, width, height);
  cairo_fill(_context);
}

void SRenderingCore::MirrorHorizontally() {
  cairo_matrix_t m, c, result;
  cairo_matrix_init(&m, -1, 0, 0, 1, _width, 0);
  cairo_get_matrix(_context, &c);
  cairo_matrix_multiply(&result, &m, &c);
  cairo_set_matrix(_context, &result);
}

void SRenderingCore::Save() { cairo_save(_context); }
void SRenderingCore::Restore() { cairo_restore(_context); }
