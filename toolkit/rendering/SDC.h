// The drawing context every toolkit window draws on. It owns a rendering core for its
// surface and turns logical units of the window being drawn into device pixels: the scale,
// the window's origin, the mirroring of right-to-left layouts and a scroll view's offset.
// Shapes go through the core, text through DrawTextW (or GDI+) on an opaque surface that is
// then copied in, pictures through GDI+ on an alpha surface that is then composed. UI thread.
#pragma once

#include <memory>
#include <string>

#include "toolkit/core/SGeometry.h"
#include "toolkit/rendering/SRenderingCore.h"

namespace win {
class CWnd;
}
class SDC;
// Sees a copy of each picture a filtered context presents, before it is shown.
class SDrawFilterDelegate {
 public:
  virtual ~SDrawFilterDelegate() = default;
  virtual void FilterDC(SDC* dc) = 0;
};
class SFont;
class SImage;

class SDC {
 public:
  // opaque 1: a surface without alpha (an ordinary window's); 0: with alpha (a layered one).
  SDC(win::CWnd* owner, int opaque);
  // Deletes the core and the shared text surface.
  virtual ~SDC();
  SDC(const SDC&) = delete;
  SDC& operator=(const SDC&) = delete;

  // kind 0 opaque, 1 with alpha (which also makes the context non-opaque).
  void CreateSurface(int width, int height, int kind);
  // The surface for a logical rectangle (null: all zeros), snapped outward to whole pixels.
  void Resize(const SRect* rect, int kind);
  // A context whose surface is a view on this one's pixels at a logical rectangle in the
  // coordinates of the covered area; the caller owns it.
  std::unique_ptr<SDC> CreateSubDC(double x, double y, double width, double height);
  // The window about to be drawn, in the coordinates of the covered area.
  void SetOrigin(const SRect& rect);
  void ToDeviceRect(SRect& rect) const;
  // A device rectangle of a device size at a logical position.
  SRect ToDeviceRectAt(const SPoint& position, const SPoint& deviceSize) const;
  // Where the whole surface must go so that its content (without the margins) lands on the
  // device rectangle.
  SRect ExpandByMargins(const SRect& device) const;
  // Shows the surface in the owner window: copied onto its DC when opaque, else through
  // UpdateLayeredWindow with per-pixel alpha and the context's constant alpha. Filtered, a
  // copy goes to the filter delegate first and that copy is shown. Nothing without an owner
  // window. The first argument is not used.
  void Present(int reserved, int filtered);

  // Another context's surface; offsets are in the source's pixels; size is logical or null.
  void DrawDC(double x, double y, SDC* source, double sourceOffsetX, double sourceOffsetY, const SSize* size,
              int replace, int rotation, double alpha);
  // Radii and line widths are device pixels.
  void FillRectangle(const SRect& rect, unsigned colour, int radius);
  void DrawRectangle(const SRect& rect, int lineWidth, unsigned colour);
  // colour2 at the top (vertical 1) or left edge, colour1 at the other; nothing under 5 device
  // pixels wide.
  void FillGradient(const SRect& rect, unsigned colour1, unsigned colour2, int vertical, int radius);
  void DrawLine(const SPoint& from, const SPoint& to, double lineWidth, unsigned colour);
  void FillTriangle(int x1, int y1, int x2, int y2, int x3, int y3, unsigned colour);
  // backgroundMode 1: over a copy of the pixels already there; else over backgroundColour.
  // Nothing for an empty rectangle or one over 4000 logical units either way.
  void DrawText(const std::wstring& text, const SRect& rect, UINT format, SFont* font, unsigned colour,
                int backgroundMode, unsigned backgroundColour, int shadow, int useGdiPlus);
  // Answers the GDI+ status of the last call.
  int DrawImageEx(SImage* image, const SPoint* position, const SSize* size, int rotation, int fit, int snap,
                  int circle, double diameter);
  int DrawImage(SImage* image, const SPoint* position, const SSize* size, int rotation, int snap) {
    return DrawImageEx(image, position, size, rotation, 0, snap, 0, -1.0);
  }
  int DrawImageFit(SImage* image, const SPoint* position, const SSize* size) {
    return DrawImageEx(image, position, size, 0, 1, 0, 0, -1.0);
  }
  int DrawImageRound(SImage* image, const SPoint* position, const SSize* size, double diameter) {
    return DrawImageEx(image, position, size, 0, 0, 0, 1, diameter);
  }

  SRenderingCore* GetCore() const { return _core.get(); }
  const SRect& GetRect() const { return _rect; }
  const SMargin& GetMargin() const { return _margin; }
  const SRect& GetOrigin() const { return _origin; }
  double GetPixelWidth() const { return _pixelWidth; }
  double GetPixelHeight() const { return _pixelHeight; }
  int IsOpaque() const { return _opaque; }
  win::CWnd* GetOwner() const { return _owner; }
  double GetScale() const { return _scale; }
  void SetScale(double scale) { _scale = scale; }
  int GetRightToLeft() const { return _rightToLeft; }
  void SetRightToLeft(int rightToLeft) { _rightToLeft = rightToLeft; }
  const SPoint& GetScrollOffset() const { return _scrollOffset; }
  void SetScrollOffset(const SPoint& offset) { _scrollOffset = offset; }
  const SRect& GetWindowRect() const { return _windowRect; }
  void SetWindowRect(const SRect& rect) { _windowRect = rect; }
  int GetAlpha() const { return _alpha; }
  void SetAlpha(int alpha) { _alpha = alpha; }
  int GetLevel() const { return _level; }
  void SetLevel(int level) { _level = level; }
  SDrawFilterDelegate* GetFilterDelegate() const { return _filterDelegate; }
  void SetFilterDelegate(SDrawFilterDelegate* delegate) { _filterDelegate = delegate; }

 private:
  double MapX(double x) const;
  double MapY(double y) const;
  // Applies the scroll view's offset for one drawing operation and undoes it when it goes.
  class ScrollShift;
  void DrawTextOnDC(HDC dc, const std::wstring& text, SRect rect, UINT format, SFont* font, unsigned colour,
                    int backgroundMode, unsigned backgroundColour, int useGdiPlus);

  SRect _rect;
  SMargin _margin;
  std::unique_ptr<SRenderingCore> _core;
  SDrawFilterDelegate* _filterDelegate = nullptr;
  win::CWnd* _owner = nullptr;
  SRect _origin;
  double _pixelWidth = 0;
  double _pixelHeight = 0;
  SPoint _scrollOffset;
  SRect _windowRect;
  int _opaque = 1;
  int _alpha = 255;
  double _scale = 1.0;
  int _level = 1;
  int _rightToLeft = 0;
};
