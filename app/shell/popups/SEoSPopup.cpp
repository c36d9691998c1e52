#include "app/shell/SEoSPopup.h"

#include "corvex/EnvironVar.h"
#include "corvex/Log.h"
#include "lindra/Lindra.h"
#include "platform/afx/MessageCrackers.h"
#include "platform/afx/Resources.h"
#include "platform/afx/WinApp.h"
#include "platform/gdi/Icons.h"
#include "toolkit/rendering/SDC.h"
#include "toolkit/rendering/SDisplayValues.h"
#include "toolkit/rendering/SFont.h"

namespace {

constexpr const wchar_t* kHeaderKey = L"MISTRAL_KELDA_HEADER_END_OF_MORVANE_KELDA_FOR_WINDOWS_7";
constexpr const wchar_t* kMessageKey =
    L"MISTRAL_KELDA_BODY_WERE_ENDING_SUPPORT_FOR_MORVANE_KELDA_FOR_WINDOWS_7_IN_JANUARY_2022_MSG";
constexpr WORD kProgramIcon = 128;
// WM_SETICON's kinds.
constexpr WPARAM kSmallIcon = 0, kBigIcon = 1;
constexpr int kButtonWidth = 240, kButtonHeight = 44, kButtonBottom = 24;

}  // namespace

// --- SEoSPopupPanel ----------------------------------------------------------------------------

SEoSPopupPanel::SEoSPopupPanel(SEoSPopup* owner) : ownerFrame(owner) {}

SEoSPopupPanel::~SEoSPopupPanel() = default;

void SEoSPopupPanel::OnCreate() {
  scale = GetDisplayValues().uiScale;
  bodyFont = SFont::Create(L"Segoe UI", -13, 400, 0);
  buttonFont = SFont::Create(L"Segoe UI", -17, 600, 0);
  const unsigned fills[4] = {0xEF000000u, 0xE5000000u, 0xBF000000u, 0xFFFFFFu};
  std::copy(std::begin(fills), std::end(fills), okButton.fillColours);
  okButton.baseColour = 0xF6F6F6;
  okButton.SetTextBox(kButtonWidth, kButtonHeight);
  okButton.SetText(AfxGetStrRes(L"WINTOLV_OOBE_OK").GetString(), buttonFont.get(), win::DT_CENTER | win::DT_VCENTER,
                   0x252525, 0x252525, 0x252525, 0x646464);
  // Made inside the window's creation, before its first size: the rectangle is still the
  // window's client size in pixels.
  SRect r;
  GetRect(r, kLocalLogical, 1);
  const int left = int((r.right - r.left) * 0.5 / scale) - kButtonWidth / 2;
  const SMargin at(left > 0 ? left : -1, -1, -1, kButtonBottom);
  okButton.delegate = this;
  okButton.Create(L"Button_Cancel", this, &at, SSize(kButtonWidth, kButtonHeight), 0);
  okButton.SetVisible(1);
}

void SEoSPopupPanel::OnRender(SDC* dc) {
  if (!dc) return;
  SRect r;
  GetRect(r, kLocalLogical, 1);
  dc->FillRectangle(r, 0xF6F6F6, 0);
  // Above the button: 44 for it, 24 below it, 10 between.
  if (!messageText.empty())
    dc->DrawText(messageText, SRect(24, 24, r.Width() - 24, r.Height() - 78), win::DT_WORDBREAK, bodyFont.get(),
                 0x252525, textOption, 0xFF, 0, 0);
}

void SEoSPopupPanel::Button_Clicked(SButton* button) {
  if (!button) return;
  _Log(1, L"SEoSPopupPanel::Button_Clicked", __LINE__, L"[%s] %s (+)", L"SEoSPopupPanel::Button_Clicked",
       button->GetName().c_str());
  if (buttonDelegate && button->GetName() == L"Button_Cancel") buttonDelegate->Function_Button_Clicked(1);
}

// --- SEoSPopup ---------------------------------------------------------------------------------

using namespace win;

BEGIN_MESSAGE_MAP(SEoSPopup, SPopupFrame)
ON_WM_CREATE()
ON_WM_SHOWWINDOW()
ON_WM_CLOSE()
END_MESSAGE_MAP()

SEoSPopup::SEoSPopup(win::CWnd* mainWindow) : SPopupFrame(mainWindow, 1, 0), panel(this) {}

SEoSPopup::~SEoSPopup() {
  if (m_hWnd) DestroyWindow();
  if (_icon) DestroyIcon(_icon);
}

void SEoSPopup::ShowIfDue(win::CWnd* mainWindow, int isWindows7) {
  constexpr const wchar_t* kWho = L"SEoSPopup::ShowIfDue";
  if (!isWindows7) return;
  if (EnvironVar::GetIsEoSNoticeShown() == 1) {
    _Log(1, kWho, __LINE__, L"[MorvaneKelda EoS] EoS Popup is already shown..");
    return;
  }
  _Log(1, kWho, __LINE__, L"[MorvaneKelda EoS] Showing EoS Popup...");
  if (!m_hWnd) {
    clientSize = SSize(kWidth, kHeight);
    UpdateScale();
    if (!CreateModalWindow(mainWindow, clientSize, 0) || !m_hWnd) return;
  }
  CenterWindow(mainWindow);
  SetWindowText(AfxGetStrRes(kHeaderKey));
  ShowWindow(SW_SHOW);
  ::win::SetWindowPos(m_hWnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

void SEoSPopup::SetDisable(int flag) {
  if (m_hWnd) ::win::EnableWindow(m_hWnd, flag == 0 ? TRUE : FALSE);
}

void SEoSPopup::Confirm(const wchar_t* how) {
  EnvironVar::SetIsEoSNoticeShown(1);
  _Log(1, L"SEoSPopup::Confirm", __LINE__, L"[MorvaneKelda EoS] EoS Popup is confirmed by %s", how);
  Hide();
}

void SEoSPopup::Hide() {
  if (m_hWnd)
    ::win::SetWindowPos(m_hWnd, HWND_BOTTOM, 0, 0, 0, 0,
                        SWP_NOMOVE | SWP_NOSIZE | SWP_NOREDRAW | SWP_HIDEWINDOW | SWP_NOACTIVATE);
}

void SEoSPopup::Button_Clicked(SButton* button) {
  if (!button) return;
  const std::wstring& name = button->GetName();
  _Log(1, L"SEoSPopup::Button_Clicked", __LINE__, L"[%s] %s (+)", L"SEoSPopup::Button_Clicked", name.c_str());
  if (name == L"CloseButton")
    Confirm(L"Close button");
  else if (name == L"MinButton")
    SendMessage(WM_SYSCOMMAND, SC_MINIMIZE, 0);
}

void SEoSPopup::Function_Button_Clicked(int id) {
  _Log(1, L"SEoSPopup::Function_Button_Clicked", __LINE__, L"[%s](+) id : %d", L"SEoSPopup::Function_Button_Clicked",
       id);
  if (id == 1) Confirm(L"OK button");
}

int SEoSPopup::OnCreate(win::CREATESTRUCTW* cs) {
  if (SPopupFrame::OnCreate(cs) == -1) return -1;
  // A window of its own on the taskbar, not a tool window of the main window's.
  SetWindowLongW(m_hWnd, GWL_STYLE, LONG(WS_MINIMIZEBOX));
  ModifyStyleEx(WS_EX_TOOLWINDOW, WS_EX_APPWINDOW);
  if (!_icon) _icon = LoadIconW(AfxGetInstanceHandle(), MAKEINTRESOURCEW(kProgramIcon));
  if (_icon) {
    SendMessage(WM_SETICON, kBigIcon, reinterpret_cast<LPARAM>(_icon));
    SendMessage(WM_SETICON, kSmallIcon, reinterpret_cast<LPARAM>(_icon));
  }
  const CString title = AfxGetStrRes(kHeaderKey);
  SetWindowText(title);
  titleBar.title = title.GetString();
  panel.messageText = AfxGetStrRes(kMessageKey).GetString();
  const SMargin all(0, 0, 0, 0);
  if (!panel.Create(L"PopupPanel", &contentArea, &all, SSize(0, 0), 1, 0)) return -1;
  if (titleBar.IsCreated()) titleBar.minButton.SetVisible(0);
  panel.buttonDelegate = &_panelButtons;
  return 0;
}

void SEoSPopup::OnClose() {
  _Log(1, L"SEoSPopup::OnClose", __LINE__, L"[%s](+)", L"SEoSPopup::OnClose");
  Confirm(L"taskbar Close button");
}
