#include "toolkit/rendering/SDisplayValues.h"

#include "platform/gdi/WinGdi.h"

namespace {

SDisplayValues values;
bool set = false;

}  // namespace

const SDisplayValues& GetDisplayValues() {
  if (!set) ReadDisplayValuesFromScreen();
  return values;
}

void SetDisplayValuesFromDpi(int dpiX, int dpiY) {
  values.dpiX = dpiX;
  values.dpiY = dpiY;
  // The factors go through single precision, as the screen's were always read.
  values.dpiFactorX = double(float(dpiX) / 96.0f);
  values.dpiFactorY = double(float(dpiY) / 96.0f);
  if (values.dpiFactorX <= 2.5) {
    values.uiScale = values.dpiFactorX;
    values.fontScale = values.dpiFactorY * 72.0 / 96.0;
  } else {
    values.uiScale = 2.5;
    values.fontScale = 1.875;
  }
  set = true;
}

void ReadDisplayValuesFromScreen() {
  int dpiX = 96, dpiY = 96;
  if (HDC screen = win::GetDC(nullptr)) {
    dpiX = win::GetDeviceCaps(screen, win::LOGPIXELSX);
    dpiY = win::GetDeviceCaps(screen, win::LOGPIXELSY);
    win::ReleaseDC(nullptr, screen);
  }
  SetDisplayValuesFromDpi(dpiX, dpiY);
}
