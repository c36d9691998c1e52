// The live GDI objects and DCs behind the handles. Handles are numbers that are never
// reused in a run, so a stale handle finds nothing instead of a newer object.
#pragma once

#include <memory>

#include "platform/gdi/DeviceContext.h"

// After the platform headers: glib defines TRUE and FALSE as macros.
#include <cairo.h>
#include <pango/pango.h>

namespace win::gdi {

// A font as the text calls need it: the description Pango matches and the integer metrics
// that place lines (GDI's ascent and descent; a line is their sum).
struct FontSpec {
  PangoFontDescription* description = nullptr;  // owned
  int ascent = 0;
  int descent = 0;
  bool underline = false;
  bool strikeOut = false;

  FontSpec() = default;
  FontSpec(const FontSpec&) = delete;
  FontSpec& operator=(const FontSpec&) = delete;
  ~FontSpec();
  int LineHeight() const { return ascent + descent; }
};

struct GdiObject {
  virtual ~GdiObject() = default;
};

struct FontObject : GdiObject {
  LOGFONTW logFont{};
  FontSpec spec;
};

struct BitmapObject : GdiObject {
  cairo_surface_t* surface = nullptr;  // not owned: the surface owns the bitmap
  HDC selectedInto = nullptr;
};

HGDIOBJ AddObject(std::shared_ptr<GdiObject> object);
std::shared_ptr<FontObject> FindFont(HGDIOBJ handle);
std::shared_ptr<BitmapObject> FindBitmap(HGDIOBJ handle);
// False for a handle that is not live, or a bitmap that is selected into a DC.
bool RemoveObject(HGDIOBJ handle);
// Takes a bitmap out of the table whatever its state (its surface is going).
void ForgetBitmap(HGDIOBJ handle);

HDC AddDC(std::unique_ptr<DeviceContext> record);
bool RemoveDC(HDC dc);

}  // namespace win::gdi
