// Monitors, the virtual screen, the work area and the screen's DPI. Without a display the
// layout comes from KELDA_HEADLESS_MONITORS ("x,y,width,height;..." with the primary first,
// one 1920 x 1080 monitor by default); the primary's work area leaves out the taskbar at its
// bottom, KELDA_HEADLESS_WORKAREA_BOTTOM pixels (40 by default). The DPI is KELDA_DPI (96
// by default).
#pragma once

#include "platform/win/WinUser.h"
#include "platform/base/Export.h"

PLATFORM_API_BEGIN

namespace win {

constexpr DWORD MONITOR_DEFAULTTONULL = 0;
constexpr DWORD MONITOR_DEFAULTTOPRIMARY = 1;
constexpr DWORD MONITOR_DEFAULTTONEAREST = 2;
constexpr DWORD MONITORINFOF_PRIMARY = 1;

struct MONITORINFO {
  DWORD cbSize;
  RECT rcMonitor;
  RECT rcWork;
  DWORD dwFlags;
};
struct MONITORINFOEXW : MONITORINFO {
  wchar_t szDevice[32];
};

HMONITOR MonitorFromPoint(POINT point, DWORD flags);
// The monitor that holds most of the rectangle.
HMONITOR MonitorFromRect(const RECT* rect, DWORD flags);
HMONITOR MonitorFromWindow(HWND hwnd, DWORD flags);
// cbSize says which record it is (MONITORINFO or MONITORINFOEXW).
BOOL GetMonitorInfoW(HMONITOR monitor, MONITORINFO* info);
using MONITORENUMPROC = BOOL (*)(HMONITOR, HDC, RECT*, LPARAM);
// Only the whole virtual screen (a NULL HDC) is enumerated; a clip rectangle limits it.
BOOL EnumDisplayMonitors(HDC dc, const RECT* clip, MONITORENUMPROC proc, LPARAM data);

constexpr int SM_CXSCREEN = 0;
constexpr int SM_CYSCREEN = 1;
constexpr int SM_CXDOUBLECLK = 36;
constexpr int SM_CYDOUBLECLK = 37;
constexpr int SM_CXDRAG = 68;
constexpr int SM_CYDRAG = 69;
constexpr int SM_XVIRTUALSCREEN = 76;
constexpr int SM_YVIRTUALSCREEN = 77;
constexpr int SM_CXVIRTUALSCREEN = 78;
constexpr int SM_CYVIRTUALSCREEN = 79;
constexpr int SM_CMONITORS = 80;
// 0 for a metric this layer does not know.
int GetSystemMetrics(int index);

// The screen's logical pixels per inch (what a screen DC's LOGPIXELSX/Y answer).
UINT GetDpiForSystem();

// System settings. SPI_GETWHEELSCROLLLINES writes the lines one wheel notch scrolls, 3 (the
// desktop's usual setting), into the UINT at pv. The screen saver's: the seconds of idle
// before it starts (an int at pv; set from param, 1 to 32767, what X can hold), whether it
// starts at all (a BOOL at pv; set from param) and whether it runs now (a BOOL at pv); on X11
// the server's, without a display the process's own (600 s, on, never running). The update
// flags (winIni) change nothing: the setting is the desktop's at once. Any other action, a
// null pv where one is read into and a timeout out of range answer FALSE with
// ERROR_INVALID_PARAMETER and change nothing.
constexpr UINT SPI_GETSCREENSAVETIMEOUT = 0x000E;
constexpr UINT SPI_SETSCREENSAVETIMEOUT = 0x000F;
constexpr UINT SPI_GETSCREENSAVEACTIVE = 0x0010;
constexpr UINT SPI_SETSCREENSAVEACTIVE = 0x0011;
constexpr UINT SPI_GETWHEELSCROLLLINES = 0x0068;
constexpr UINT SPI_GETSCREENSAVERRUNNING = 0x0072;
constexpr UINT SPIF_UPDATEINIFILE = 0x0001;
constexpr UINT SPIF_SENDCHANGE = 0x0002;
BOOL SystemParametersInfoW(UINT action, UINT param, void* pv, UINT winIni);

constexpr DWORD ABM_GETTASKBARPOS = 0x00000005;
constexpr UINT ABE_LEFT = 0;
constexpr UINT ABE_TOP = 1;
constexpr UINT ABE_RIGHT = 2;
constexpr UINT ABE_BOTTOM = 3;
struct APPBARDATA {
  DWORD cbSize;
  HWND hWnd;
  UINT uCallbackMessage;
  UINT uEdge;
  RECT rc;
  LPARAM lParam;
};
// ABM_GETTASKBARPOS: the strip between the primary monitor and its work area, and its edge;
// FALSE when the work area is the whole monitor. Other messages answer FALSE.
UINT_PTR SHAppBarMessage(DWORD message, APPBARDATA* data);

}  // namespace win

PLATFORM_API_END
