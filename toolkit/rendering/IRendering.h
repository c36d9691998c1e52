// The toolkit's one drawing back end: every pixel a window shows is drawn through it.
//
// Colours are 32-bit: byte 0 red, byte 1 green, byte 2 blue (a COLORREF's layout) and byte 3
// transparency, so a top byte of 0 is opaque and 0xFF invisible. Flags named smooth,
// replace, pad and vertical count as set only when 1; circle counts when non-zero. No
// operation reports a cairo failure: cairo keeps the error on its context and ignores what
// follows. Coordinates are in the context's current user space (device pixels unless a
// caller transformed it). UI thread.
#pragma once

#include <string>

#include "platform/gdi/WinGdi.h"

class SRenderingCore;

class IRendering {
 public:
  virtual ~IRendering() = default;
  virtual void PaintSurface(SRenderingCore* source, double x, double y, double width, double height,
                            int smooth) = 0;
  virtual void DrawSurfaceFit(SRenderingCore* source, double x, double y, double width, double height,
                              double sourceWidth, double sourceHeight, int smooth, int pad) = 0;
  virtual void DrawSurfaceRect(SRenderingCore* source, double x, double y, double width, double height,
                               int smooth, int replace, int circle, double alpha) = 0;
  virtual void DrawSurface(SRenderingCore* source, double x, double y, int smooth, int replace, int circle,
                           double alpha) = 0;
  virtual void DrawSurfaceScaled(SRenderingCore* source, double x, double y, double width, double height,
                                 double sourceWidth, double sourceHeight, int smooth, int replace, int circle,
                                 double alpha, double diameter) = 0;
  virtual void Translate(double offsetX, double offsetY) = 0;
  virtual void Rotate(double degrees) = 0;
  virtual void Scale(double sx, double sy) = 0;
  virtual void DrawRoundRect(double x, double y, double width, double height, unsigned colour,
                             double lineWidth, double radius) = 0;
  virtual void FillCircle(double x, double y, double width, double height, unsigned colour) = 0;
  virtual void ClearRect(double x, double y, double width, double height) = 0;
  virtual void FillGradient(double x, double y, double width, double height, unsigned colour1,
                            unsigned colour2, int vertical, double radius) = 0;
  virtual void DrawLine(double x1, double y1, double x2, double y2, double lineWidth, unsigned colour) = 0;
  virtual void FillTriangle(int x1, int y1, int x2, int y2, int x3, int y3, unsigned colour) = 0;
  // Before GDI touches the surface through its DC.
  virtual void Flush() = 0;
  virtual void PushGroup() = 0;
  virtual void PopGroup() = 0;
  virtual void SetClip(double x, double y, double width, double height) = 0;
  virtual void ResetClip() = 0;
  // The surface's DC; NULL for a surface without one (a view on part of another surface).
  virtual HDC GetHDC() = 0;
  virtual void DrawTextAt(const std::wstring& text, HFONT font, double x, double y) = 0;
  virtual void CopySurfaceRect(SRenderingCore* source, double x, double y, double sourceX, double sourceY,
                               double width, double height) = 0;
  virtual void MirrorHorizontally() = 0;
  virtual void Save() = 0;
  virtual void Restore() = 0;
};
