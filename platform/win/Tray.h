// The notification-area icon. Without a tray manager (and always without a display) each icon
// is a record kept per (window, id), and NIM_ADD answers TRUE as on a desktop with a tray;
// tests read the records and click them (WinTest.h).
//
// Shell_NotifyIconW reads only the fields inside cbSize, which must be one of two sizes:
// sizeof(NOTIFYICONDATAW), or NOTIFYICONDATAW_V1_SIZE (the first layout, which ends after a tip
// of 64 characters). Any other size fails with ERROR_INVALID_PARAMETER, so a record of
// another layout is never read past its end. Texts are read up to their terminator or the
// end of their field, whichever comes first.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "platform/win/Surface.h"

#include "platform/win/WinUser.h"
#include "platform/base/Export.h"

PLATFORM_API_BEGIN

namespace win {

constexpr DWORD NIM_ADD = 0;
constexpr DWORD NIM_MODIFY = 1;
constexpr DWORD NIM_DELETE = 2;
constexpr DWORD NIM_SETFOCUS = 3;
constexpr DWORD NIM_SETVERSION = 4;

constexpr UINT NIF_MESSAGE = 0x01;
constexpr UINT NIF_ICON = 0x02;
constexpr UINT NIF_TIP = 0x04;
constexpr UINT NIF_STATE = 0x08;
constexpr UINT NIF_INFO = 0x10;

constexpr DWORD NIIF_NONE = 0;
constexpr DWORD NIIF_INFO = 1;

struct NOTIFYICONDATAW {
  DWORD cbSize;
  HWND hWnd;
  UINT uID;
  UINT uFlags;
  UINT uCallbackMessage;
  HICON hIcon;
  WCHAR szTip[128];
  DWORD dwState;
  DWORD dwStateMask;
  WCHAR szInfo[256];
  union {
    UINT uTimeout;
    UINT uVersion;
  };
  WCHAR szInfoTitle[64];
  DWORD dwInfoFlags;
  GUID guidItem;
  HICON hBalloonIcon;
};

constexpr DWORD NOTIFYICONDATAW_V1_SIZE = DWORD(offsetof(NOTIFYICONDATAW, szTip) + 64 * sizeof(WCHAR));

BOOL Shell_NotifyIconW(DWORD message, NOTIFYICONDATAW* data);

namespace tray {
// What an icon shows (premultiplied ARGB), from the drawing layer that makes icons: it sets
// this when it loads. Without it the tray shows a plain square.
using IconPixelSource = std::optional<Pixels> (*)(HICON icon);
void SetIconPixelSource(IconPixelSource source);
IconPixelSource GetIconPixelSource();
// The picture of an icon's tip (opaque, premultiplied ARGB): the text on the tip's background
// inside its border, from the same layer. Without it the tray shows no tips.
using TipPixelSource = std::optional<Pixels> (*)(const std::wstring& text);
void SetTipPixelSource(TipPixelSource source);
TipPixelSource GetTipPixelSource();
}  // namespace tray

}  // namespace win

PLATFORM_API_END
