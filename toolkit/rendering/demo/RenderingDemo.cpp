// Draws what the rendering layer can do into PNG files: shapes, skin pictures at two UI
// scales, and wrapped text left to right and right to left.
//
//   kelda-rendering-demo <output folder>
#include <cairo.h>

#include <cstdio>
#include <string>

#include "toolkit/rendering/SDC.h"
#include "toolkit/rendering/SDisplayValues.h"
#include "toolkit/rendering/SFont.h"
#include "toolkit/rendering/SImage.h"
#include "toolkit/rendering/TextLayout.h"

namespace {

bool Save(SDC& dc, const std::string& path) {
  if (cairo_surface_write_to_png(dc.GetCore()->GetSurface(), path.c_str()) != CAIRO_STATUS_SUCCESS) {
    fprintf(stderr, "kelda-rendering-demo: cannot write %s\n", path.c_str());
    return false;
  }
  printf("%s\n", path.c_str());
  return true;
}

bool Shapes(const std::string& folder) {
  SDC dc(nullptr, 0);
  SRect area(0, 0, 400, 200);
  dc.Resize(&area, 1);
  dc.FillRectangle(SRect(0, 0, 400, 200), 0x00F6F6F6, 16);
  dc.FillGradient(SRect(20, 20, 180, 90), 0x00E57B2D, 0x00FFFFFF, 1, 8);
  dc.DrawRectangle(SRect(200, 20, 380, 90), 2, 0x00333333);
  dc.FillRectangle(SRect(210, 30, 370, 80), 0x80FF8800, 6);  // half transparent
  dc.FillTriangle(40, 180, 100, 110, 160, 180, 0x0000A000);
  dc.DrawLine(SPoint(200, 110), SPoint(380, 180), 3.0, 0x000000C0);
  dc.GetCore()->FillCircle(300, 110, 60, 60, 0x40C04080);
  return Save(dc, folder + "/shapes.png");
}

bool Skin(const std::string& folder) {
  bool ok = true;
  for (int dpi : {96, 144}) {
    SetDisplayValuesFromDpi(dpi, dpi);
    SDC dc(nullptr, 0);
    dc.SetScale(GetDisplayValues().uiScale);
    SRect area(0, 0, 260, 120);
    dc.Resize(&area, 1);
    dc.FillRectangle(SRect(0, 0, 260, 120), 0x00FFFFFF, 0);
    double x = 10;
    for (const wchar_t* style : {L"whitesilver", L"blue"}) {
      std::wstring base = std::wstring(L"/image/Button/btn_") + style + L"_n_0";
      auto left = SImage::FromFile(GetSkinImagePath(nullptr, (base + L"1.png").c_str()));
      auto middle = SImage::FromFile(GetSkinImagePath(nullptr, (base + L"2.png").c_str()));
      auto right = SImage::FromFile(GetSkinImagePath(nullptr, (base + L"3.png").c_str()));
      if (!left || !middle || !right) return false;
      SPoint at(x, 10);
      SSize cap(13, 26), stretch(80, 26);
      dc.DrawImage(left.get(), &at, &cap, 0, 0);
      SPoint mid(x + 13, 10);
      dc.DrawImage(middle.get(), &mid, &stretch, 0, 0);
      SPoint end(x + 93, 10);
      dc.DrawImage(right.get(), &end, &cap, 0, 0);
      x += 120;
    }
    const wchar_t* glyphs[] = {L"/image/MorvaneKeldaControls/title_ic_minimize_n.png",
                               L"/image/MorvaneKeldaControls/title_ic_close_h.png",
                               L"/image/Launcher/call_icon_close_over.png"};
    double gx = 10;
    for (const wchar_t* g : glyphs) {
      auto image = SImage::FromFile(GetSkinImagePath(nullptr, g));
      if (!image) return false;
      SPoint at(gx, 60);
      dc.DrawImage(image.get(), &at, nullptr, 0, 0);
      gx += 50;
    }
    ok = Save(dc, folder + (dpi == 96 ? "/skin.png" : "/skin-wqxga.png")) && ok;
  }
  SetDisplayValuesFromDpi(96, 96);
  return ok;
}

bool Text(const std::string& folder, int rightToLeft) {
  SDC dc(nullptr, 1);
  SRect area(0, 0, 320, 200);
  dc.Resize(&area, 0);
  dc.SetRightToLeft(rightToLeft);
  dc.FillRectangle(area, 0x00FFFFFF, 0);
  auto font = SFont::Create(L"Segoe UI", -13, 400, 0);
  auto bold = SFont::Create(L"Segoe UI", -16, 700, 0);
  const wchar_t* title = rightToLeft ? L"\u05D4\u05D2\u05D3\u05E8\u05D5\u05EA" : L"Settings";
  const wchar_t* body =
      rightToLeft
          ? L"\u0647\u0630\u0627 \u0646\u0635 \u0637\u0648\u064A\u0644 \u064A\u0644\u062A\u0641 "
            L"\u0639\u0644\u0649 \u0639\u062F\u0629 \u0623\u0633\u0637\u0631 \u062B\u0645 "
            L"\u064A\u0646\u062A\u0647\u064A \u0628\u062B\u0644\u0627\u062B \u0646\u0642\u0627\u0637 "
            L"\u0639\u0646\u062F\u0645\u0627 \u0644\u0627 \u064A\u0628\u0642\u0649 \u0645\u0643\u0627\u0646"
          : L"A long paragraph wraps over several lines and ends in three dots when the lines "
            L"run out before the words do.";
  dc.DrawText(title, SRect(10, 10, 310, 34), win::DT_SINGLELINE | win::DT_VCENTER, bold.get(), 0x00202020, 0,
              0x00FFFFFF, 0, 0);
  DrawWrappedText(&dc, SRect(10, 44, 200, 120), body, 0, font.get(), 0x00404040, 3, 18);
  DrawCaptionTwoLines(
      &dc, SRect(10, 130, 150, 190),
      rightToLeft ? L"\u05E9\u05DC\u05D7 \u05E7\u05D1\u05E6\u05D9\u05DD \u05DC\u05D8\u05DC\u05E4\u05D5\u05DF"
                  : L"Send files to the phone",
      win::DT_CENTER, font.get(), 0x00A05010, 2, 18, 1);
  return Save(dc, folder + (rightToLeft ? "/text-rtl.png" : "/text.png"));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: kelda-rendering-demo <output folder>\n");
    return 2;
  }
  const std::string folder = argv[1];
  bool ok = Shapes(folder);
  ok = Skin(folder) && ok;
  ok = Text(folder, 0) && ok;
  ok = Text(folder, 1) && ok;
  return ok ? 0 : 1;
}
