#include "toolkit/popups/CorvexPopup.h"

#include <algorithm>

#include "corvex/Log.h"
#include "lindra/Lindra.h"
#include "platform/afx/Dialog.h"
#include "platform/afx/MessageCrackers.h"
#include "toolkit/rendering/SDC.h"
#include "toolkit/rendering/SDisplayValues.h"
#include "toolkit/rendering/SFont.h"
#include "toolkit/rendering/TextLayout.h"

namespace {

std::wstring Text(const wchar_t* key) { return std::wstring(AfxGetStrRes(key).GetString()); }

// The height of a text in a 1000 x 1000 box, whole units.
int TextHeight(const std::wstring& text, SFont* font) {
  const SRect box(0, 0, 1000, 1000);
  return int(MeasureText(text, &box, 0, font, 0).Height());
}

}  // namespace

// --- CommonPopupPanel --------------------------------------------------------------------------

CommonPopupPanel::CommonPopupPanel(CorvexPopup* popup_, int style_, std::wstring title_,
                                   std::wstring message_, int textMode_, int buttonSet_, int reserved1_,
                                   int reserved2_, int answerYes_)
    : popup(popup_),
      style(style_),
      reserved2(reserved2_),
      answerYes(answerYes_),
      reserved1(reserved1_),
      buttonSet(buttonSet_),
      title(std::move(title_)),
      message(std::move(message_)),
      textMode(textMode_) {}

CommonPopupPanel::~CommonPopupPanel() = default;

void CommonPopupPanel::OnCreate() {
  _Log(1, L"CommonPopupPanel::OnCreate", __LINE__, L"[%s](+)", L"CommonPopupPanel::OnCreate");
  scale = GetDisplayValues().uiScale;
  // Made inside the window's creation, before its first size: the rectangle is still the
  // window's client size in pixels, so half is half the popup's width in units.
  SRect r;
  GetRect(r, kLocalLogical, 1);
  const int half = int((r.right - r.left) * 0.5 / scale);
  const int single = half - 77;  // centres a 155-wide button
  const std::wstring okText = Text(L"WINTOLV_OOBE_OK");
  const std::wstring cancelText = Text(L"WINTOLV_OOBE_CANCEL");
  messageFont = SFont::Create(L"Segoe UI", -13, 400, 0);
  titleFont = SFont::Create(L"Segoe UI", -15, 600, 0);
  buttonFont = SFont::Create(L"Segoe UI", -17, 600, 0);

  if (style == 1 || style == 3) {
    const bool captioned = style == 1;
    const unsigned text = captioned ? 0x252525 : 0x010101;
    struct Button {
      SImageTextButton* button;
      const wchar_t* name;
      std::wstring caption;
      SMargin margin;
      bool visible;
    } buttons[2] = {
        {&leftButton, L"ButtonLeft", L"", SMargin(-1, -1, -1, 24), false},
        {&rightButton, L"ButtonRight", L"", SMargin(-1, -1, -1, 24), false},
    };
    Button& left = buttons[0];
    Button& right = buttons[1];
    switch (buttonSet) {
      case kCommonCancelOk:
      case kCommonCancelRetry:
        left.caption = cancelText;
        left.margin.right = captioned ? half : half + 2;
        left.visible = true;
        right.caption = buttonSet == kCommonCancelOk ? okText : Text(L"WINTOLV_COMMON_RETRY");
        right.margin.left = captioned ? half + 1 : half + 2;
        right.visible = true;
        break;
      case kCommonOk:
        right.caption = okText;
        right.margin.left = single;
        right.visible = true;
        break;
      default:
        break;
    }
    for (Button& b : buttons) {
      SImageTextButton& button = *b.button;
      button.hoverRedraw = 1;
      button.SetTextBox(155, 36);
      button.cornerRadius = 18;
      button.delegate = this;
      button.baseColour = captioned ? 0xF6F6F6 : 0xFCFCFC;
      const unsigned fills[4] = {captioned ? 0xEF000000u : 0xFCFCFCu, 0xE5000000u, 0xBF000000u, 0xFFFFFFu};
      std::copy(std::begin(fills), std::end(fills), button.fillColours);
      button.SetText(b.caption, buttonFont.get(), win::DT_CENTER | win::DT_VCENTER, text, text, text,
                     0x646464);
      button.Create(b.name, this, &b.margin, SSize(155, 36), 0);
      button.SetVisible(b.visible ? 1 : 0);
    }
  }
  _Log(1, L"CommonPopupPanel::OnCreate", __LINE__, L"[%s](-)", L"CommonPopupPanel::OnCreate");
}

void CommonPopupPanel::OnClose() {
  _Log(1, L"CommonPopupPanel::OnClose", __LINE__, L"[%s]", L"CommonPopupPanel::OnClose");
  SWindowBase::OnClose();
}

void CommonPopupPanel::OnRender(SDC* dc) {
  if (!dc) return;
  SRect r;
  GetRect(r, kLocalLogical, 1);
  const int w = int(r.Width() - 48);
  const int h = int(r.Height() - 36 - 24);
  if (style == 1) {
    if (!message.empty())
      dc->DrawText(message, SRect(24, 24, w + 24, h - 10), win::DT_WORDBREAK, messageFont.get(), 0x252525,
                   textMode, 0xFF, 0, 0);
  } else if (style == 3) {
    if (!title.empty())
      dc->DrawText(title, SRect(24, 24, w + 24, 49), win::DT_SINGLELINE, titleFont.get(), 0x010101, textMode,
                   0xFF, 0, 0);
    if (!message.empty())
      dc->DrawText(message, SRect(24, 60, w + 24, h - 10), win::DT_WORDBREAK, messageFont.get(), 0x252525,
                   textMode, 0xFF, 0, 0);
    if (buttonSet == kCommonCancelOk || buttonSet == kCommonCancelRetry) {
      const double x = r.Width() * 0.5;
      dc->DrawLine(SPoint(x, r.bottom - 50), SPoint(x, r.bottom - 34), 1.0, 0xE6E6E6);
    }
  }
}

void CommonPopupPanel::Button_Clicked(SButton* button) {
  if (popup) popup->Button_Clicked(button);
}

// --- CorvexPopup -------------------------------------------------------------------------------

// The message map names the messages of the window layer unqualified.
using namespace win;

CorvexPopup* CorvexPopup::s_current = nullptr;
bool CorvexPopup::s_isFree = true;

BEGIN_MESSAGE_MAP(CorvexPopup, SPopupFrame)
ON_WM_CREATE()
ON_WM_CLOSE()
END_MESSAGE_MAP()

int CorvexPopup::DesignHeight(int style, int lines, int lineHeight, int titleHeight) {
  if (style == 1) return std::max(200, lines * lineHeight + 143);
  if (style == 3) return std::max(200, lines * lineHeight + titleHeight + 110);
  return 200;
}

CorvexPopup::CorvexPopup(win::CWnd* owner, int style_, const std::wstring& title_,
                         const std::wstring& message_, int textMode, int buttonSet, int reserved1,
                         int reserved2, int centreOnMonitor_, int answerYes_)
    : SPopupFrame(owner, style_, centreOnMonitor_),
      panel(this, style_, title_, message_, textMode, buttonSet, reserved1, reserved2, answerYes_),
      answerYes(answerYes_),
      message(message_),
      centreCopy(centreOnMonitor_),
      title(title_),
      scale(GetDisplayValues().uiScale) {
  messageFont = SFont::Create(L"Segoe UI", -13, 400, 0);
  titleFont = SFont::Create(L"Segoe UI", -15, 600, 0);
  const int lineHeight = TextHeight(message, messageFont.get());
  const int titleHeight = TextHeight(title, titleFont.get());
  const SRect wrap(0, 0, 352, lineHeight);
  const int lines = GetTextLineCount(message, messageFont.get(), wrap);
  clientSize = SSize(kWidth, DesignHeight(style, lines, lineHeight, titleHeight));
  UpdateScale();
}

CorvexPopup::~CorvexPopup() {
  if (m_hWnd) DestroyWindow();
}

int CorvexPopup::Show(win::CWnd* owner, int style, const std::wstring& title, const std::wstring& message,
                      int textMode, int* checkState, int buttonSet, int reserved1, int reserved2, int animate,
                      int centreOnMonitor, int answerYes, int withOwner) {
  if (!s_isFree) {
    // Never two at once: the one that shows comes forward instead.
    if (s_current && s_current->m_hWnd && win::IsWindow(s_current->m_hWnd)) s_current->SetActiveWindow();
    return IDCLOSE;
  }
  s_isFree = false;
  CorvexPopup popup(owner, style, title, message, textMode, buttonSet, reserved1, reserved2, centreOnMonitor,
                    answerYes);
  popup.animated = animate;
  popup.titleBar.title = title;
  s_current = &popup;
  const int ran = withOwner == 1 ? popup.DoModal() : popup.DoModalForeground();
  if (checkState) *checkState = popup.checkState;
  // A popup whose window could not be made showed nothing: it answers as one closed by its
  // close button, and the next one may show.
  const int answer = ran ? popup.result : IDCLOSE;
  if (!ran)
    _Log(1, L"CorvexPopup::Show", __LINE__, L"The popup's window could not be made; answering %d.", IDCLOSE);
  s_current = nullptr;
  s_isFree = true;
  return answer;
}

void CorvexPopup::ClosePopup() {
  if (s_current) {
    if (const HWND hwnd = s_current->m_hWnd) {
      const HWND inner = win::GetWindow(hwnd, GW_ENABLEDPOPUP);
      if (inner && inner != hwnd) win::PostMessageW(inner, WM_CLOSE, 0, 0);
      win::PostMessageW(hwnd, WM_CLOSE, 0, 0);
    }
    s_current = nullptr;
    s_isFree = true;
  }
  CloseWithAnimation();
}

void CorvexPopup::Button_Clicked(SButton* button) {
  if (!button) return;
  const std::wstring& name = button->GetName();
  if (name == L"ButtonLeft") {
    checkState = panel.checkBox.IsChecked();
    result = IDCANCEL;
  } else if (name == L"ButtonRight") {
    switch (panel.buttonSet) {
      case kCommonCancelOk:
        checkState = 0;
        result = answerYes == 1 ? IDYES : IDOK;
        break;
      case kCommonOk:
        checkState = panel.checkBox.IsChecked();
        result = IDOK;
        break;
      case kCommonCancelRetry:
        checkState = panel.checkBox.IsChecked();
        result = IDRETRY;
        break;
      default:
        checkState = 0;
        result = 0;
        break;
    }
  } else if (name == L"CloseButton") {
    checkState = 0;
    result = IDCLOSE;
  } else {
    return;
  }
  ClosePopup();
}

int CorvexPopup::OnCreate(win::CREATESTRUCTW* cs) {
  if (SPopupFrame::OnCreate(cs) == -1) return -1;
  const SMargin all(0, 0, 0, 0);
  if (!panel.Create(L"PopupPanel", &contentArea, &all, SSize(0, 0), 1, 0)) return -1;
  if (titleBar.IsCreated()) titleBar.minButton.SetVisible(0);
  return 0;
}

void CorvexPopup::OnClose() {
  s_isFree = true;
  s_current = nullptr;
  SPopupFrame::OnClose();
}
