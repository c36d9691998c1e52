// The rendering core: one cairo context on one surface, with the toolkit's colour format,
// operator and filter choices, a remembered clip rectangle and a few composite shapes.
// Knows nothing of logical units, right-to-left layout or scale. UI thread.
#pragma once

#include <cairo.h>

#include <cstdint>

#include "toolkit/rendering/IRendering.h"

class SRenderingCore : public IRendering {
 public:
  // Surface kinds.
  static constexpr int kOpaque = 0;  // RGB24
  static constexpr int kAlpha = 1;   // premultiplied ARGB32

  // A new surface of the kind with its own DC. Any other kind gives a surface in error, on
  // which every operation does nothing.
  SRenderingCore(int kind, int width, int height);
  // A view on a rectangle of another core's surface, sharing its pixels; it has no DC.
  SRenderingCore(SRenderingCore* other, double x, double y, double width, double height);
  // On a DC's surface (a window's); width and height are not used.
  explicit SRenderingCore(HDC dc);
  ~SRenderingCore() override;
  SRenderingCore(const SRenderingCore&) = delete;
  SRenderingCore& operator=(const SRenderingCore&) = delete;

  void PaintSurface(SRenderingCore* source, double x, double y, double width, double height,
                    int smooth) override;
  void DrawSurfaceFit(SRenderingCore* source, double x, double y, double width, double height,
                      double sourceWidth, double sourceHeight, int smooth, int pad) override;
  void DrawSurfaceRect(SRenderingCore* source, double x, double y, double width, double height, int smooth,
                       int replace, int circle, double alpha) override;
  void DrawSurface(SRenderingCore* source, double x, double y, int smooth, int replace, int circle,
                   double alpha) override;
  void DrawSurfaceScaled(SRenderingCore* source, double x, double y, double width, double height,
                         double sourceWidth, double sourceHeight, int smooth, int replace, int circle,
                         double alpha, double diameter) override;
  void Translate(double offsetX, double offsetY) override;
  void Rotate(double degrees) override;
  void Scale(double sx, double sy) override;
  void DrawRoundRect(double x, double y, double width, double height, unsigned colour, double lineWidth,
                     double radius) override;
  void FillCircle(double x, double y, double width, double height, unsigned colour) override;
  void ClearRect(double x, double y, double width, double height) override;
  void FillGradient(double x, double y, double width, double height, unsigned colour1, unsigned colour2,
                    int vertical, double radius) override;
  void DrawLine(double x1, double y1, double x2, double y2, double lineWidth, unsigned colour) override;
  void FillTriangle(int x1, int y1, int x2, int y2, int x3, int y3, unsigned colour) override;
  void Flush() override;
  void PushGroup() override;
  void PopGroup() override;
  void SetClip(double x, double y, double width, double height) override;
  void ResetClip() override;
  HDC GetHDC() override;
  void DrawTextAt(const std::wstring& text, HFONT font, double x, double y) override;
  void CopySurfaceRect(SRenderingCore* source, double x, double y, double sourceX, double sourceY,
                       double width, double height) override;
  void MirrorHorizontally() override;
  void Save() override;
  void Restore() override;

  cairo_surface_t* GetSurface() const { return _surface; }
  cairo_t* GetContext() const { return _context; }
  int GetWidth() const { return _width; }
  int GetHeight() const { return _height; }

 private:
  // An opaque colour replaces what it covers (SOURCE), a translucent one blends (OVER).
  void SetSolidSource(unsigned colour);
  void RoundRectPath(double x, double y, double width, double height, double radius);
  void ReapplyClip();
  // The path a self-clipping draw clips to: a circle (diameter, or the smaller side when
  // negative), or the rectangle cut by the remembered clip in a space scaled by (sx, sy).
  // False when that leaves nothing.
  bool ClipPath(double x, double y, double width, double height, int circle, double diameter, double sx,
                double sy);
  void PaintClipped(SRenderingCore* source, double x, double y, int smooth, double alpha);

  cairo_t* _context = nullptr;
  cairo_surface_t* _surface = nullptr;
  int _width = 0;
  int _height = 0;
  double _clipX = 0, _clipY = 0, _clipWidth = 0, _clipHeight = 0;
  uint8_t _hasClip = 0;
};
