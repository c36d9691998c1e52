#include "toolkit/popups/SMenuItem.h"

#include <algorithm>
#include <cmath>

#include "platform/afx/Wnd.h"

#include "toolkit/controls/SButton.h"
#include "toolkit/rendering/SDC.h"
#include "toolkit/rendering/SFont.h"
#include "toolkit/rendering/SImage.h"
#include "toolkit/rendering/TextLayout.h"

namespace {

constexpr unsigned kHighlight = 0xE6C090;
constexpr unsigned kBackground = 0xF0F0F0;
constexpr unsigned kSeparatorLine = 0xCCCCCC;
// DT_VCENTER | DT_SINGLELINE | DT_NOCLIP | DT_WORD_ELLIPSIS, and the same right-aligned.
constexpr UINT kTextFormat = 0x40124;
constexpr UINT kShortcutFormat = 0x40126;

double ImageWidth(SImage* image) {
  return image && image->GetScale() > 0 ? image->GetPixelWidth() / image->GetScale() : 0;
}
double ImageHeight(SImage* image) {
  return image && image->GetScale() > 0 ? image->GetPixelHeight() / image->GetScale() : 0;
}

}  // namespace

HMENU SMenuItem::GetShownMenu() const {
  if (!sourceMenu) return nullptr;
  HMENU menu = sourceMenu->m_hMenu;
  for (int at : path) menu = win::GetSubMenu(menu, at);
  return menu;
}

UINT SMenuItem::State() const {
  const UINT state = win::GetMenuState(GetShownMenu(), UINT(position), win::MF_BYPOSITION);
  return state == UINT(-1) ? 0 : state;
}

bool SMenuItem::IsItemEnabled() const { return !(State() & (win::MF_GRAYED | win::MF_DISABLED)); }

bool SMenuItem::IsItemChecked() const { return State() & win::MF_CHECKED; }

SFont* SMenuItem::ItemFont() const {
  SFont* font = SFontTable::GetFont(kFont);
  return font ? font : GetFont();
}

void SMenuItem::Load(win::CMenu* source, const std::vector<int>& menuPath, int menuPosition) {
  sourceMenu = source;
  path = menuPath;
  position = menuPosition;
  const HMENU menu = GetShownMenu();
  wchar_t buffer[512] = {};
  win::GetMenuStringW(menu, UINT(position), buffer, int(std::size(buffer)), win::MF_BYPOSITION);
  const std::wstring item = buffer;
  const UINT id = win::GetMenuItemID(menu, position);
  if (id == UINT(-1)) {
    type = kSubmenu;
    height = 25;
    text = item;
    shortcut = L" ";
  } else if (id != 0) {
    type = kCommand;
    height = 25;
    const size_t tab = item.find(L'\t');
    text = item.substr(0, tab);
    shortcut = tab == std::wstring::npos ? L"" : item.substr(tab + 1);
  } else {
    type = kSeparator;
    height = 1;
    text.clear();
    shortcut.clear();
  }
}

void SMenuItem::UpdateIconWidth() { iconWidth = kIconWidth + int(ImageWidth(checkImage)); }

void SMenuItem::Measure() {
  const SRect box(0, 0, iconWidth, height);
  // Single lines, measured whole: the box is narrower than any text.
  textWidth = text.empty() ? 0 : int(MeasureText(text, &box, win::DT_SINGLELINE, ItemFont(), 0).Width());
  shortcutWidth =
      shortcut.empty() ? 0 : int(MeasureText(shortcut, &box, win::DT_SINGLELINE, ItemFont(), 0).Width());
}

void SMenuItem::OnCreate() {
  created = 1;
  Measure();
}

void SMenuItem::DrawBackground(SDC* dc) {
  const SRect r = WholePixelLocalRect(this);
  const bool highlighted = (IsHovered() || subOpen) && IsItemEnabled();
  switch (type) {
    case kSubmenu:
      dc->FillRectangle(r, highlighted ? kHighlight : kBackground, 0);
      break;
    case kSeparator: {
      dc->FillRectangle(r, kBackground, 0);
      const double top = r.top + (r.Height() - 1) * 0.5;
      dc->FillRectangle(
          SRect(std::trunc(r.left + 25), std::trunc(top), std::ceil(r.right - 4), std::ceil(top + 1)),
          kSeparatorLine, 0);
      break;
    }
    default: {
      const unsigned colour = pressed                            ? kHighlight
                              : (IsHovered() && IsItemEnabled()) ? kHighlight
                                                                 : kBackground;
      dc->FillRectangle(SRect(r.left + 3, r.top + 3, r.right - 3, r.bottom - 3), colour, 0);
      break;
    }
  }
}

void SMenuItem::OnRender(SDC* dc) {
  if (!dc) return;
  DrawBackground(dc);
  if (type == kSeparator) return;
  SRect r;
  GetRect(r, kLocalLogical, 1);
  double start = r.left + ImageWidth(checkImage) + 5;
  if (checkImage && IsItemChecked()) {
    const SPoint at(r.left, r.top + (r.Height() - ImageHeight(checkImage)) / 2);
    dc->DrawImage(checkImage, &at, nullptr, 0, 0);
  }
  SFont* font = ItemFont();
  dc->DrawText(text, SRect(start + 30, r.top, r.right, r.bottom), kTextFormat, font, 0x000000, 1, 0, 0, 0);
  if (!shortcut.empty()) dc->DrawText(shortcut, r, kShortcutFormat, font, 0x000000, 1, 0, 0, 0);
}

int SMenuItem::OnLButtonDown(const SEvent&) {
  pressed = 1;
  Invalidate();
  SetCapture(this);
  return 1;
}

int SMenuItem::OnLButtonUp(const SEvent& event) {
  if (!pressed) return 1;
  pressed = 0;
  ReleaseCapture();
  Invalidate();
  SRect r;
  GetRect(r, kLocalLogical, 1);
  const bool inside = event.point.x >= r.left && event.point.x < r.right && event.point.y >= r.top &&
                      event.point.y < r.bottom;
  if (inside && type == kCommand && IsItemEnabled() && delegate)
    delegate->MenuItem_Command(this, win::GetMenuItemID(GetShownMenu(), position));
  return 1;
}

int SMenuItem::OnMouseEnter(const SEvent&) {
  if (!sourceMenu) return 1;
  UINT flags = win::MF_MOUSESELECT;
  if (IsItemChecked()) flags |= win::MF_CHECKED;
  if (!IsItemEnabled()) flags |= win::MF_DISABLED;
  if (type != kSeparator) {
    UINT item = 0;
    if (type == kSubmenu) {
      flags |= win::MF_POPUP;
      item = UINT(position);
    } else {
      item = win::GetMenuItemID(GetShownMenu(), position);
    }
    win::CWnd* frame = GetFrame();
    const HWND parent = frame ? win::GetParent(frame->m_hWnd) : nullptr;
    if (parent)
      win::SendMessageW(parent, win::WM_MENUSELECT, win::MAKEWPARAM(int(item), int(flags)),
                        reinterpret_cast<LPARAM>(GetShownMenu()));
  }
  if (delegate) delegate->MenuItem_Entered(this);
  Invalidate();
  return 1;
}

void SMenuItem::OnMouseLeave() { Invalidate(); }
