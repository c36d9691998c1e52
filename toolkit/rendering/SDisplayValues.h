// The process's display values: the screen's DPI and the scales that follow from it. The
// application object sets them once at its construction, before any window exists; until
// then the first reader takes them from the screen. UI thread.
#pragma once

struct SDisplayValues {
  int dpiX = 96;
  int dpiY = 96;
  double dpiFactorX = 1.0;
  double dpiFactorY = 1.0;
  // Logical units to pixels wherever a frame sets no scale of its own; at most 2.5.
  double uiScale = 1.0;
  // The fonts' own scale: the vertical factor times 72 / 96, or 1.875 when the UI scale was
  // capped.
  double fontScale = 0.75;
};

const SDisplayValues& GetDisplayValues();
// The values for a screen of these DPIs.
void SetDisplayValuesFromDpi(int dpiX, int dpiY);
// The values for the screen (LOGPIXELSX and LOGPIXELSY of its DC).
void ReadDisplayValuesFromScreen();
