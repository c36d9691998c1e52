#include "toolkit/popups/SToolTipPanel.h"

#include "platform/gdi/WinGdi.h"
#include "toolkit/popups/SToolTipContent.h"
#include "toolkit/rendering/SDC.h"
#include "toolkit/rendering/SDisplayValues.h"
#include "toolkit/rendering/SFont.h"
#include "toolkit/rendering/TextLayout.h"

namespace {

constexpr UINT kOneLine = win::DT_CENTER | win::DT_VCENTER | win::DT_SINGLELINE;  // 0x25
constexpr UINT kWrapped = win::DT_WORDBREAK | win::DT_VCENTER;                    // 0x14

// Every panel draws with the same two fonts.
std::shared_ptr<SFont> SharedFont(int height) {
  static std::shared_ptr<SFont> info, text;
  std::shared_ptr<SFont>& font = height == -14 ? info : text;
  if (!font) font = SFont::Create(L"Segoe UI", height, 400, 0);
  return font;
}

}  // namespace

SToolTipPanel::SToolTipPanel()
    : scale(float(GetDisplayValues().uiScale)), infoFont(SharedFont(-14)), textFont(SharedFont(-13)) {
  font = SFontTable::GetFont(0);
}

bool SToolTipPanel::IsInfoLook() const { return content && content->GetName() == kInfoToolTipPanel; }

SRect SToolTipPanel::CalcWindowRect(const POINT& cursor, const RECT& monitor) {
  if (!content) return SRect();
  const double s = GetScale();
  // Measured with the handles the drawing context will draw with, which are made for its scale.
  if (SFont* f = GetFont()) f->GetHFont(s);
  if (infoFont) infoFont->GetHFont(s);
  if (!IsInfoLook()) {
    const SRect box(0, 0, 500, 20);
    const SRect t = MeasureText(content->text, &box, kOneLine, GetFont(), 1);
    const double width = t.Width() + 12 * s, height = t.Height() + 4 * s;
    double x = cursor.x + 3 * s, y = cursor.y + 15 * s;
    if (x + width > monitor.right) x = monitor.right - width;
    if (y + height > monitor.bottom) y = monitor.bottom - height;
    return SRect(x, y, x + width, y + height);
  }
  const SRect box(0, 0, 348, 1000);
  const SRect t = MeasureText(content->text, &box, kWrapped, infoFont.get(), 1);
  const double width = 372, height = t.Height() + 24;
  double x = cursor.x + 16;
  if (cursor.x + 16 + t.Width() > monitor.right) x = monitor.right - t.Width();
  double y = cursor.y + 16 - height;  // the box stands above the cursor
  if (y + t.Height() > monitor.bottom) y = monitor.bottom - t.Height();
  return SRect(x, y, x + width, y + height);
}

void SToolTipPanel::DrawFrame(SDC* dc) {
  SRect r;
  GetRect(r, kLocalLogical, 1);
  if (IsInfoLook()) {
    dc->FillRectangle(r, 0x999999, 10);
    return;
  }
  dc->FillRectangle(r, 0x000000, 0);
  dc->FillRectangle(SRect(r.left + 1, r.top + 1, r.right - 1, r.bottom - 1), 0xE1FFFF, 0);
}

void SToolTipPanel::OnRender(SDC* dc) {
  DrawFrame(dc);
  if (!content || content->text.empty()) return;
  SRect r;
  GetRect(r, kLocalLogical, 1);
  if (IsInfoLook()) {
    const SRect inner(r.left + 12, r.top + 12, r.right - 12, r.bottom - 12);
    dc->DrawText(content->text, inner, kWrapped, textFont.get(), 0xFAFAFA, 1, 0xFF, 0, 0);
  } else {
    dc->DrawText(content->text, r, kOneLine, GetFont(), 0x000000, 1, 0, 0, 0);
  }
}
