#include "toolkit/rendering/SDC.h"

#include <cmath>

#include "platform/afx/Wnd.h"
#include "platform/gdi/GdiPlus.h"
#include "platform/gdi/Presentation.h"
#include "toolkit/rendering/SFont.h"
#include "toolkit/rendering/SImage.h"
#include "toolkit/rendering/TextLayout.h"

namespace {

// Small text reuses one opaque surface instead of making one per draw. Any context's
// destruction drops it; the next small text makes it again.
std::unique_ptr<SRenderingCore> sharedText;

double Whole(double v) { return std::trunc(v); }

}  // namespace

class SDC::ScrollShift {
 public:
  ScrollShift(const SDC& dc, bool whole) : _core(dc._core.get()) {
    const SPoint& o = dc._scrollOffset;
    if (!_core || !(o.x < 0 || o.y < 0)) return;
    _dx = o.x * dc._scale;
    _dy = o.y * dc._scale;
    if (whole) {
      _dx = Whole(_dx);
      _dy = Whole(_dy);
    }
    _core->Translate(_dx, _dy);
    _active = true;
  }
  ~ScrollShift() {
    if (_active) _core->Translate(-_dx, -_dy);
  }
  ScrollShift(const ScrollShift&) = delete;
  ScrollShift& operator=(const ScrollShift&) = delete;

 private:
  SRenderingCore* _core;
  double _dx = 0, _dy = 0;
  bool _active = false;
};

SDC::SDC(win::CWnd* owner, int opaque) : _owner(owner), _opaque(opaque) {}

SDC::~SDC() { sharedText.reset(); }

void SDC::CreateSurface(int width, int height, int kind) {
  _core = std::make_unique<SRenderingCore>(kind, width, height);
  if (kind == SRenderingCore::kAlpha) _opaque = 0;
  _pixelWidth = width;
  _pixelHeight = height;
}

void SDC::Resize(const SRect* rect, int kind) {
  SRect r = rect ? *rect : SRect();
  SRect l = r;
  l.Scale(_scale);
  SRect p(Whole(l.left), Whole(l.top), std::ceil(l.right), std::ceil(l.bottom));
  CreateSurface(int(p.Width()), int(p.Height()), kind);
  _rect = p;
  _rect.Unscale(_scale);
  _margin = SMargin(r.left - _rect.left, r.top - _rect.top, _rect.right - r.right, _rect.bottom - r.bottom);
  SetOrigin(r);
}

std::unique_ptr<SDC> SDC::CreateSubDC(double x, double y, double width, double height) {
  auto sub = std::make_unique<SDC>(nullptr, 1);
  double s = _scale;
  double px = (x - _rect.left) * s, py = (y - _rect.top) * s, pw = width * s, ph = height * s;
  if (_core) sub->_core = std::make_unique<SRenderingCore>(_core.get(), px, py, pw, ph);
  sub->_pixelWidth = pw;
  sub->_pixelHeight = ph;
  sub->_opaque = _opaque;
  sub->_scale = _scale;
  sub->_rightToLeft = _rightToLeft;
  return sub;
}

void SDC::SetOrigin(const SRect& r) {
  double left = r.left - _rect.left, top = r.top - _rect.top;
  _origin = SRect(left, top, left + r.Width(), top + r.Height());
}

double SDC::MapX(double x) const {
  return _rightToLeft ? _origin.right * _scale - x * _scale : _origin.left * _scale + x * _scale;
}

double SDC::MapY(double y) const { return _origin.top * _scale + y * _scale; }

void SDC::ToDeviceRect(SRect& r) const {
  double s = _scale;
  double w = (r.right - r.left) * s;
  double left = _rightToLeft ? _origin.right * s - r.left * s - w : _origin.left * s + r.left * s;
  double top = _origin.top * s + r.top * s;
  r = SRect(left, top, left + w, top + (r.bottom - r.top) * s);
}

SRect SDC::ToDeviceRectAt(const SPoint& p, const SPoint& d) const {
  double s = _scale;
  double left = _rightToLeft ? _origin.right * s - p.x * s - d.x : _origin.left * s + p.x * s;
  double top = _origin.top * s + p.y * s;
  return SRect(left, top, left + d.x, top + d.y);
}

SRect SDC::ExpandByMargins(const SRect& e) const {
  double cw = _pixelWidth - _margin.left - _margin.right;
  double ch = _pixelHeight - _margin.top - _margin.bottom;
  double kx = (e.right - e.left) / cw, ky = (e.bottom - e.top) / ch;
  return SRect(e.left - _margin.left * kx, e.top - _margin.top * ky, e.right + _margin.right * kx,
               e.bottom + _margin.bottom * ky);
}

void SDC::DrawDC(double x, double y, SDC* source, double offX, double offY, const SSize* size, int replace,
                 int rotation, double alpha) {
  if (!source || !source->_core || !_core) return;
  const double s = _scale;
  bool hasD = false;
  SPoint d;
  if (size && !(s == 1.0 && size->width == source->_pixelWidth && size->height == source->_pixelHeight)) {
    hasD = true;
    d = SPoint(size->width * s, size->height * s);
  }
  double cw = source->_pixelWidth - source->_margin.left - source->_margin.right;
  double ch = source->_pixelHeight - source->_margin.top - source->_margin.bottom;
  if (hasD && d.x == cw && d.y == ch) hasD = false;
  double W = hasD ? d.x : cw, H = hasD ? d.y : ch;
  if (W == 0 || H == 0 || cw == 0 || ch == 0) return;

  SRect r = ToDeviceRectAt(SPoint(x, y), SPoint(W, H));
  if (W > _pixelWidth) {
    r.right -= r.left;
    r.left = 0;
  }
  SRect e = source->ExpandByMargins(r);
  ScrollShift shift(*this, false);
  if (offX > 0 || offY > 0) {
    SRenderingCore t(_opaque == 1 ? SRenderingCore::kOpaque : SRenderingCore::kAlpha,
                     int(source->_pixelWidth), int(source->_pixelHeight));
    t.Translate(-offX, -offY);
    t.DrawSurface(source->_core.get(), 0, 0, 0, replace, 0, 1.0);
    _core->DrawSurface(&t, e.left, e.top, 0, replace, 0, alpha);
  } else if (!hasD && !(rotation > 0)) {
    _core->DrawSurface(source->_core.get(), e.left, e.top, 0, replace, 0, alpha);
  } else {
    _core->Save();
    if (rotation > 0) {
      double cx = e.left + (e.right - e.left) / 2, cy = e.top + (e.bottom - e.top) / 2;
      _core->Translate(cx, cy);
      _core->Rotate(rotation);
      _core->Translate(-cx, -cy);
    }
    _core->DrawSurfaceScaled(source->_core.get(), e.left, e.top, e.Width(), e.Height(), source->_pixelWidth,
                             source->_pixelHeight, 1, replace, 0, alpha, -1.0);
    _core->Restore();
  }
}

void SDC::FillRectangle(const SRect& rect, unsigned colour, int radius) {
  if (!_core) return;
  SRect d = rect;
  ToDeviceRect(d);
  ScrollShift shift(*this, false);
  _core->DrawRoundRect(d.left, d.top, d.Width(), d.Height(), colour, 0.0, radius);
}

void SDC::DrawRectangle(const SRect& rect, int lineWidth, unsigned colour) {
  if (!_core) return;
  SRect d = rect;
  ToDeviceRect(d);
  ScrollShift shift(*this, false);
  _core->DrawRoundRect(d.left, d.top, d.Width(), d.Height(), colour, lineWidth, 0.0);
}

void SDC::FillGradient(const SRect& rect, unsigned colour1, unsigned colour2, int vertical, int radius) {
  if (!_core) return;
  SRect d = rect;
  ToDeviceRect(d);
  if (d.Width() < 5.0) return;
  ScrollShift shift(*this, false);
  _core->FillGradient(d.left, d.top, d.Width(), d.Height(), colour1, colour2, vertical, radius);
}

void SDC::DrawLine(const SPoint& from, const SPoint& to, double lineWidth, unsigned colour) {
  if (!_core) return;
  ScrollShift shift(*this, false);
  _core->DrawLine(MapX(from.x), MapY(from.y), MapX(to.x), MapY(to.y), lineWidth, colour);
}

void SDC::FillTriangle(int x1, int y1, int x2, int y2, int x3, int y3, unsigned colour) {
  if (!_core) return;
  ScrollShift shift(*this, false);
  _core->FillTriangle(int(MapX(x1)), int(MapY(y1)), int(MapX(x2)), int(MapY(y2)), int(MapX(x3)),
                      int(MapY(y3)), colour);
}

void SDC::DrawText(const std::wstring& text, const SRect& rect, UINT format, SFont* font, unsigned colour,
                   int backgroundMode, unsigned backgroundColour, int shadow, int useGdiPlus) {
  if (!_core) return;
  if (rect.Width() <= 0 || rect.Height() <= 0 || rect.Width() > 4000 || rect.Height() > 4000) return;
  const double s = _scale;
  SRect d = rect;
  ToDeviceRect(d);
  const double left = std::ceil(d.left), top = std::ceil(d.top), right = Whole(d.right),
               bottom = Whole(d.bottom);
  const int w = int(right - left), h = int(bottom - top);
  if (w <= 0 || h <= 0) return;

  // The shared surface serves only text that fits the size it was made with.
  SRenderingCore* t = nullptr;
  std::unique_ptr<SRenderingCore> temporary;
  if (_rightToLeft == 0 && backgroundMode == 0) {
    if (!sharedText && w <= int(s * 500) && h <= int(s * 50))
      sharedText = std::make_unique<SRenderingCore>(SRenderingCore::kOpaque, int(s * 500), int(s * 50));
    if (sharedText && w <= sharedText->GetWidth() && h <= sharedText->GetHeight()) t = sharedText.get();
  }
  if (!t) {
    temporary = std::make_unique<SRenderingCore>(SRenderingCore::kOpaque, w, h);
    t = temporary.get();
  }

  if (backgroundMode == 1)
    t->CopySurfaceRect(_core.get(), 0, 0, left + _scrollOffset.x * s, top + _scrollOffset.y * s, w, h);
  else
    t->DrawRoundRect(0, 0, w, h, backgroundColour, 0, 0);

  HDC hdc = t->GetHDC();
  if (hdc) {
    if (_rightToLeft) win::SetLayout(hdc, win::LAYOUT_RTL);
    // A contrasting shadow one logical pixel down and right.
    if (shadow)
      DrawTextOnDC(hdc, text, SRect(s, s, w + s, h + s), format, font, colour == 0xFFFFFF ? 0 : 0xFFFFFF,
                   backgroundMode, backgroundColour, useGdiPlus);
    DrawTextOnDC(hdc, text, SRect(0, 0, w, h), format, font, colour, backgroundMode, backgroundColour,
                 useGdiPlus);
    if (_rightToLeft) win::SetLayout(hdc, 0);
  }
  ScrollShift shift(*this, true);
  _core->DrawSurfaceRect(t, left, top, w, h, 0, 1, 0, 1.0);
}

void SDC::DrawTextOnDC(HDC hdc, const std::wstring& text, SRect r, UINT format, SFont* font, unsigned colour,
                       int backgroundMode, unsigned backgroundColour, int useGdiPlus) {
  HFONT hfont = font ? font->GetHFont(_scale) : nullptr;
  if ((format & (win::DT_VCENTER | win::DT_SINGLELINE)) == win::DT_VCENTER) {
    // Only a single line centres itself vertically; other text is placed here.
    SRect m = MeasureText(text, &r, format, font, 1);
    double textWidth = m.Width(), textHeight = m.Height();
    double middleY = r.top + r.Height() / 2;
    r.top = middleY - textHeight / 2;
    r.bottom = r.top + textHeight;
    if (format & win::DT_CENTER) r.left = r.left + r.Width() / 2 - textWidth / 2;
    r.right = r.left + textWidth;
  }
  if (backgroundMode == 1) {
    win::SetBkMode(hdc, win::TRANSPARENT);
  } else {
    win::SetBkMode(hdc, win::OPAQUE);
    win::SetBkColor(hdc, backgroundColour);
  }
  HGDIOBJ previous = hfont ? win::SelectObject(hdc, hfont) : nullptr;
  win::SetTextColor(hdc, colour);
  if (useGdiPlus == 0) {
    RECT cut{LONG(r.left), LONG(r.top), LONG(r.right), LONG(r.bottom)};
    win::DrawTextW(hdc, text.c_str(), -1, &cut, format);
  } else {
    LOGFONTW lf{};
    if (hfont) win::GetObjectW(hfont, sizeof(lf), &lf);
    win::GpFontFamily* family = nullptr;
    win::GpFont* gpFont = nullptr;
    win::GpSolidFill* brush = nullptr;
    win::GpStringFormat* stringFormat = nullptr;
    win::GpGraphics* graphics = nullptr;
    win::GpMatrix* mirror = nullptr;
    win::GdipCreateFontFamilyFromName(lf.lfFaceName, nullptr, &family);
    win::GdipCreateFont(family, win::REAL(-lf.lfHeight), win::FontStyleRegular, win::UnitPixel, &gpFont);
    win::GdipCreateSolidFill(
        0xFF000000u | ((colour & 0xFF) << 16) | (colour & 0xFF00) | ((colour >> 16) & 0xFF), &brush);
    win::GdipCreateStringFormat(0, 0, &stringFormat);
    win::GdipSetStringFormatLineAlign(
        stringFormat, format & win::DT_CENTER ? win::StringAlignmentCenter : win::StringAlignmentNear);
    if (format & win::DT_WORD_ELLIPSIS)
      win::GdipSetStringFormatTrimming(stringFormat, win::StringTrimmingEllipsisCharacter);
    win::GdipCreateFromHDC(hdc, &graphics);
    win::GdipSetTextRenderingHint(graphics, win::TextRenderingHintAntiAlias);
    if (_rightToLeft) {
      win::GdipCreateMatrix2(-1, 0, 0, 1, win::REAL(r.right), 0, &mirror);
      win::GdipSetWorldTransform(graphics, mirror);
      win::GdipSetStringFormatFlags(stringFormat, win::StringFormatFlagsDirectionRightToLeft);
    }
    win::RectF layout{win::REAL(r.left), win::REAL(r.top), win::REAL(r.Width()), win::REAL(r.Height())};
    win::GdipDrawString(graphics, text.c_str(), -1, gpFont, &layout, stringFormat, brush);
    if (mirror) win::GdipDeleteMatrix(mirror);
    if (graphics) win::GdipDeleteGraphics(graphics);
    if (stringFormat) win::GdipDeleteStringFormat(stringFormat);
    if (brush) win::GdipDeleteBrush(brush);
    if (gpFont) win::GdipDeleteFont(gpFont);
    if (family) win::GdipDeleteFontFamily(family);
  }
  if (previous) win::SelectObject(hdc, previous);
}

int SDC::DrawImageEx(SImage* image, const SPoint* position, const SSize* size, int rotation, int fit,
                     int snap, int circle, double diameter) {
  if (!image || !image->GetBitmap()) return win::InvalidParameter;
  if (!_core) return win::InvalidParameter;
  const double s = _scale;
  const int iw = image->GetPixelWidth(), ih = image->GetPixelHeight();
  if (iw == 0 || ih == 0) return win::Ok;
  bool hasD = false;
  SPoint d;
  if (size) {
    hasD = true;
    d = s == 1.0 ? SPoint(size->width, size->height) : SPoint(size->width * s, size->height * s);
  } else if (s != 1.0) {
    hasD = true;
    d = SPoint(iw / image->GetScale() * s, ih / image->GetScale() * s);
  }
  if (hasD && d.x == iw && d.y == ih) hasD = false;
  double W = hasD ? d.x : iw, H = hasD ? d.y : ih;
  if (W == 0 || H == 0) return win::Ok;

  SRect r = ToDeviceRectAt(position ? *position : SPoint(0, 0), SPoint(W, H));
  if (snap == 1) {
    r = SRect(Whole(r.left) + 0.5, Whole(r.top) + 0.5, Whole(r.right) + 0.5, Whole(r.bottom) + 0.5);
    W = r.Width();
    H = r.Height();
  }

  // The picture at its own pixel size on an alpha surface, through GDI+.
  SRenderingCore t(SRenderingCore::kAlpha, iw, ih);
  win::GpGraphics* graphics = nullptr;
  int status = win::GdipCreateFromHDC(t.GetHDC(), &graphics);
  if (status == win::Ok) {
    if (image->UsesCache())
      status = win::GdipDrawCachedBitmap(graphics, image->GetCachedBitmap(graphics), 0, 0);
    else
      status = win::GdipDrawImageRectI(graphics, image->GetBitmap(), 0, 0, iw, ih);
  }

  {
    ScrollShift shift(*this, false);
    const int smooth = snap == 1 ? 0 : 1;
    if (fit == 1 && hasD) {
      _core->Save();
      _core->DrawSurfaceFit(&t, r.left, r.top, W, H, iw, ih, smooth, 1);
      _core->Restore();
    } else if (hasD || rotation > 0) {
      _core->Save();
      if (rotation > 0) {
        double cx = r.left + r.Width() / 2, cy = r.top + r.Height() / 2;
        _core->Translate(cx, cy);
        _core->Rotate(rotation);
        _core->Translate(-cx, -cy);
      }
      if (snap == 1)
        _core->DrawSurfaceScaled(&t, int(r.left), int(r.top), int(W), int(H), iw, ih, smooth, 0, circle, 1.0,
                                 diameter);
      else
        _core->DrawSurfaceScaled(&t, r.left, r.top, W, H, iw, ih, smooth, 0, circle, 1.0, diameter);
      _core->Restore();
    } else {
      _core->DrawSurface(&t, r.left, r.top, 0, 0, circle, 1.0);
    }
  }
  if (graphics) win::GdipDeleteGraphics(graphics);
  return status;
}

void SDC::Present(int /*reserved*/, int filtered) {
  if (!_owner || !_owner->m_hWnd) return;
  const HWND hwnd = _owner->m_hWnd;
  SDC* shown = this;
  std::unique_ptr<SDC> copy;
  if (filtered) {
    copy = std::make_unique<SDC>(nullptr, 1);
    const SRect whole(0, 0, _pixelWidth, _pixelHeight);
    copy->Resize(&whole, _opaque != 1 ? SRenderingCore::kAlpha : SRenderingCore::kOpaque);
    copy->DrawDC(0, 0, this, 0, 0, nullptr, 1, 0, 1.0);
    if (_filterDelegate) _filterDelegate->FilterDC(copy.get());
    shown = copy.get();
  }
  if (!shown->_core) return;
  const HDC dc = win::GetDC(hwnd);
  if (!dc) return;
  if (_opaque == 1) {
    SRenderingCore window(dc);
    window.DrawSurface(shown->_core.get(), 0, 0, 0, 1, 0, 1.0);
  } else {
    RECT frame{};
    win::GetWindowRect(hwnd, &frame);
    const POINT at{frame.left, frame.top};
    const SIZE size{LONG(shown->_pixelWidth), LONG(shown->_pixelHeight)};
    const POINT origin{0, 0};
    shown->_core->Flush();
    const win::BLENDFUNCTION blend{win::AC_SRC_OVER, 0, BYTE(_alpha), win::AC_SRC_ALPHA};
    win::UpdateLayeredWindow(hwnd, dc, &at, &size, shown->_core->GetHDC(), &origin, 0, &blend, win::ULW_ALPHA);
  }
  win::ReleaseDC(hwnd, dc);
}
