// The desktop as the window layer shows it: the foreground window and the screen saver (the
// desktop's own on X11).
#include <algorithm>
#include <string>

#include "corvex/Log.h"
#include "corvex/SUtil.h"
#include "platform/win/Input.h"
#include "platform/win/Monitors.h"
#include "platform/win/Window.h"

CString SUtil::GetCurrentForegroundWindow() {
  const HWND foreground = win::GetForegroundWindow();
  const int length = win::GetWindowTextLengthW(foreground);
  if (length <= 0) return CString();
  std::wstring title(size_t(length) + 1, L'\0');
  const int read = win::GetWindowTextW(foreground, title.data(), length + 1);
  title.resize(size_t(std::max(0, read)));
  return CString(title.c_str());
}

void SUtil::SetScreenSaverTimeout(int seconds) {
  // The layer refuses what it cannot hold (0, a negative number read as a huge one).
  win::SystemParametersInfoW(win::SPI_SETSCREENSAVETIMEOUT, UINT(seconds), nullptr, win::SPIF_SENDCHANGE);
}

int SUtil::GetScreenSaverTimeout() {
  int seconds = 0;
  if (!win::SystemParametersInfoW(win::SPI_GETSCREENSAVETIMEOUT, 0, &seconds, 0)) seconds = 0;
  _Log(1, L"SUtil::GetScreenSaverTimeout", __LINE__, L"[%s] Screen Saver Timeout : %d ",
       L"SUtil::GetScreenSaverTimeout", seconds);
  return seconds;
}

int SUtil::GetScreenSaverRunning() {
  BOOL running = FALSE;
  if (!win::SystemParametersInfoW(win::SPI_GETSCREENSAVERRUNNING, 0, &running, 0)) return 0;
  return running ? 1 : 0;
}

void SUtil::SetScreenSaverActive(int active) {
  win::SystemParametersInfoW(win::SPI_SETSCREENSAVEACTIVE, active ? TRUE : FALSE, nullptr, win::SPIF_SENDCHANGE);
}

int SUtil::GetScreenSaverActive() {
  BOOL active = FALSE;
  if (!win::SystemParametersInfoW(win::SPI_GETSCREENSAVEACTIVE, 0, &active, 0)) return 0;
  return active ? 1 : 0;
}
