// Icons and cursors made from pictures: premultiplied ARGB pixels and a hot spot. The window
// layer's system cursors (LoadCursorW of IDC_*) are numbers of their own and are not these.
#pragma once

#include <optional>
#include <string>

#include "platform/gdi/WinGdi.h"
#include "platform/win/Surface.h"
#include "platform/base/Export.h"

PLATFORM_API_BEGIN

namespace win {

struct ICONINFO {
  BOOL fIcon;
  DWORD xHotspot;
  DWORD yHotspot;
  HBITMAP hbmMask;
  HBITMAP hbmColor;
};

// From the colour bitmap (a 32-bit picture with alpha, or an opaque 24-bit one); the mask
// plays no part. An icon's hot spot is its centre, a cursor's the one given (inside the
// picture). NULL with ERROR_INVALID_PARAMETER without a colour bitmap.
HICON CreateIconIndirect(const ICONINFO* info);
// The hot spot and a new 32-bit copy of the pixels (hbmColor, the caller deletes it); no mask.
BOOL GetIconInfo(HICON icon, ICONINFO* info);
BOOL DestroyIcon(HICON icon);
BOOL DestroyCursor(HCURSOR cursor);

namespace gdi {

struct IconImage {
  Pixels pixels;
  POINT hotSpot{};
  bool isIcon = true;
};
// What an icon or cursor shows; nullopt for a handle that names none.
std::optional<IconImage> IconPixels(HICON icon);
// A PNG file's bytes as an icon or cursor, scaled to width x height when both are above 0;
// NULL when the bytes are not a PNG. A hot spot outside the picture is put at its centre.
HICON IconFromPng(const std::string& bytes, bool isIcon, POINT hotSpot, int width = 0, int height = 0);

}  // namespace gdi
}  // namespace win

PLATFORM_API_END

using win::ICONINFO;
