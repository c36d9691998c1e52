#include "toolkit/popups/SMessageButtonPanel.h"

#include "lindra/Lindra.h"
#include "platform/afx/Dialog.h"
#include "toolkit/core/SWindowAgent.h"
#include "toolkit/rendering/SDC.h"
#include "toolkit/rendering/SFont.h"

namespace {

// One button of a set: its caption's key (or, without one, the literal caption) and result.
struct SetButton {
  const wchar_t* key;
  const wchar_t* literal;
  int result;
};

constexpr int kButtonWidth = 100;
constexpr int kButtonHeight = 26;
constexpr int kButtonGap = 5;
constexpr unsigned kCaptionFont = 17;

}  // namespace

void SMessageButtonPanel::FillButtonSet(int set) {
  using namespace win;
  static const SetButton kSets[9][3] = {
      {{L"QIR_Confirm", nullptr, IDOK}, {}, {}},
      {{L"QIR_Confirm", nullptr, IDOK}, {L"QIR_Cancel", nullptr, IDCANCEL}, {}},
      {{L"WINTOLV_OOBE_CANCEL", nullptr, IDABORT},
       {L"QIR_RETRY", nullptr, IDRETRY},
       {nullptr, L"Ignore", IDIGNORE}},
      {{L"WP8_PIVORAN_YES", nullptr, IDYES},
       {L"WP8_PHOTOEDITOR_POPUP_NO", nullptr, IDNO},
       {L"WINTOLV_OOBE_CANCEL", nullptr, IDCANCEL}},
      {{L"WP8_PIVORAN_YES", nullptr, IDYES}, {L"WP8_PHOTOEDITOR_POPUP_NO", nullptr, IDNO}, {}},
      {{L"QIR_LAUNCHER_RETRY", nullptr, IDRETRY}, {L"WINTOLV_OOBE_CANCEL", nullptr, IDCANCEL}, {}},
      {{L"WINTOLV_OOBE_CANCEL", nullptr, IDCANCEL},
       {L"QIR_RETRY", nullptr, IDTRYAGAIN},
       {L"QIR_CONTINUE", nullptr, IDCONTINUE}},
      {{L"WINTOLV_OOBE_CANCEL", nullptr, IDCANCEL}, {}, {}},
      {{L"QIR_LAUNCHER_RETRY", nullptr, IDRETRY}, {}, {}},
  };
  const SetButton* row = kSets[set >= 0 && set < 9 ? set : 0];
  for (int i = 0; i < 3; ++i) {
    const SetButton& entry = row[i];
    if (entry.result == 0) continue;  // leaves the slot as it was
    SMessageButton& b = buttons[i];
    if (b.caption.empty())
      b.caption = entry.key ? std::wstring(AfxGetStrRes(entry.key).GetString()) : entry.literal;
    b.resultCode = entry.result;
  }
}

void SMessageButtonPanel::SetButtons(int set) {
  FillButtonSet(set);
  int n = 0;
  while (n < 3 && buttons[n].resultCode != 0) ++n;
  SRect own;
  GetRect(own, kLocalLogical, 1);
  int x = int((own.Width() - ((n - 1) * kButtonGap + n * kButtonWidth)) * 0.5);
  for (int i = 0; i < n; ++i) {
    SMessageButton& b = buttons[i];
    b.delegate = this;
    b.hoverRedraw = 1;
    const SMargin margin(x, -1, -1, -1);
    b.Create(b.caption, this, &margin, SSize(kButtonWidth, kButtonHeight), 1, 0);
    SFont* font = SFontTable::GetFont(kCaptionFont);
    if (b.style != 0) {
      b.SetText(b.caption, font, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0x646464);
      b.embossed = 1;
      b.embossColour = 0xC8000000;
    } else {
      b.SetText(b.caption, font, 0x000000, 0x000000, 0x000000, 0x646464);
    }
    x += kButtonWidth + kButtonGap;
  }
}

void SMessageButtonPanel::OnCreate() {
  SetButtons(buttonSet);
  focusCount = 0;
  SWindowAgent* agent = GetAgent();
  if (agent) agent->ClearTabOrder();
  for (SMessageButton& b : buttons) {
    if (b.caption.empty()) continue;
    if (agent) {
      agent->AppendTabOrder(&b);
      agent->SetTabPosition(0);
    }
    ++focusCount;
  }
  buttons[0].SetFocus();
}

void SMessageButtonPanel::OnRender(SDC* dc) {
  if (!dc) return;
  SRect r;
  GetRect(r, kLocalLogical, 1);
  dc->FillRectangle(r, 0xADA49D, 0);
  dc->FillGradient(SRect(r.left, r.top + 1, r.right, r.bottom), 0xFFFFFF, 0xF2F0EF, 1, 0);
}

int SMessageButtonPanel::OnKeyDown(UINT key, UINT flags) {
  int i = 0;
  if (SWindowAgent* agent = GetAgent())
    for (int j = 0; j < 3; ++j)
      if (agent->GetFocusTarget() == &buttons[j]) i = j;
  switch (key) {
    case win::VK_RETURN:
    case win::VK_SPACE:
      Button_Clicked(&buttons[i]);
      break;
    case win::VK_LEFT:
      // Without a captioned button there is nowhere to go (and nothing to divide by).
      if (focusCount > 0) {
        const int previous = (i - 1) % focusCount;
        buttons[previous < 0 ? focusCount - 1 : previous].SetFocus();
      }
      break;
    case win::VK_RIGHT:
      if (focusCount > 0) buttons[(i + 1) % focusCount].SetFocus();
      break;
    default:
      break;
  }
  return SWindowBase::OnKeyDown(key, flags);
}

void SMessageButtonPanel::Button_Clicked(SButton* button) {
  for (int j = 0; j < 3 && buttons[j].resultCode != 0; ++j) {
    if (&buttons[j] != button) continue;
    result = buttons[j].resultCode;
    break;
  }
  if (frame && frame->m_hWnd) frame->PostMessage(win::WM_CLOSE);
}
