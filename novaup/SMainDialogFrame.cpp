#include "novaup/SMainDialogFrame.h"

#include <utility>

#include "corvex/EnvironVar.h"
#include "corvex/Log.h"
#include "lindra/Lindra.h"
#include "platform/afx/Dialog.h"
#include "platform/afx/MessageCrackers.h"
#include "platform/afx/Resources.h"
#include "platform/afx/WinApp.h"
#include "platform/win/Window.h"
#include "toolkit/popups/CorvexPopup.h"

namespace {

// WM_SETICON's first parameter.
constexpr WPARAM kIconSmall = 0, kIconBig = 1;

void Enter(const wchar_t* function) { _Log(1, function, __LINE__, L"[%s](+)", function); }
void Leave(const wchar_t* function) { _Log(1, function, __LINE__, L"[%s](-)", function); }

}  // namespace

// The message map names the messages of the window layer unqualified.
using namespace win;

BEGIN_MESSAGE_MAP(SMainDialogFrame, SPopupFrame)
ON_WM_CREATE()
ON_WM_DESTROY()
ON_MESSAGE(SMainDialogFrame::WM_UPDATE_USER, &SMainDialogFrame::OnUserMsg)
END_MESSAGE_MAP()

SMainDialogFrame::SMainDialogFrame(CString downloadUrl)
    : SPopupFrame(nullptr, 1, 1), _view(_panel), _panel(*this, std::move(downloadUrl)) {
  clientSize = SSize(kWidth, kHeight);
  askUser = [this](const std::wstring& title, const std::wstring& message) {
    return CorvexPopup::Show(this, 1, title, message, EnvironVar::GetTextBackgroundTransparent(), nullptr,
                             kCommonCancelOk, 0, 0, 1, 0, 0, 1);
  };
}

SMainDialogFrame::~SMainDialogFrame() {
  Release();
  if (m_hWnd) DestroyWindow();
}

CString SMainDialogFrame::Title() {
  CString title;
  title.Format(AfxGetStrRes(L"PC_KELDA_BODY_UPDATE_PS").GetString(),
               AfxGetStrRes(L"QIR_MorvaneDuetto").GetString());
  return title;
}

bool SMainDialogFrame::Make() { return CreateModalWindow(nullptr, SSize(kWidth, kHeight), 0) && m_hWnd; }

int SMainDialogFrame::OnCreate(win::CREATESTRUCTW* cs) {
  if (SPopupFrame::OnCreate(cs) == -1) return -1;
  _window = m_hWnd;
  // A window of its own in the taskbar, which can be minimised from there.
  win::SetWindowLongPtrW(m_hWnd, win::GWL_STYLE, LONG_PTR(win::WS_MINIMIZEBOX));
  ModifyStyleEx(win::WS_EX_TOOLWINDOW, win::WS_EX_APPWINDOW);
  if (HICON icon = win::LoadIconW(win::AfxGetInstanceHandle(), win::MAKEINTRESOURCEW(128))) {
    SendMessage(win::WM_SETICON, kIconBig, LPARAM(icon));
    SendMessage(win::WM_SETICON, kIconSmall, LPARAM(icon));
  }
  const CString title = Title();
  SetWindowText(title.GetString());
  titleBar.title = title.str();
  const SMargin fill(0, 0, 0, 0);
  _view.Create(L"update Panel", &contentArea, &fill, SSize(0, 0), 1, 0);
  rootPanel.StartAnimation(0, 300, 0, 0, nullptr, 0);
  return 0;
}

void SMainDialogFrame::OnDestroy() {
  _window = nullptr;
  Release();
  SPopupFrame::OnDestroy();
  // The program's window: the loop ends with it.
  win::PostQuitMessage(0);
}

void SMainDialogFrame::Release() {
  {
    std::lock_guard<std::mutex> hold(_askLock);
    _released = true;
  }
  _answered.notify_all();
}

void SMainDialogFrame::Button_Clicked(SButton* button) {
  constexpr const wchar_t* kFunction = L"SMainDialogFrame::Button_Clicked";
  Enter(kFunction);
  if (button && button->GetName() == L"CloseButton") _panel.CancelClicked();
  Leave(kFunction);
}

int SMainDialogFrame::Ask(const CString& message) {
  titleBar.SetEnable(0);
  _view.SetEnable(0);
  win::InvalidateRect(m_hWnd, nullptr, FALSE);
  const int answer = askUser ? askUser(Title().str(), message.str()) : UPDATE_POPUP_NONE;
  titleBar.SetEnable(1);
  _view.SetEnable(1);
  return answer;
}

LRESULT SMainDialogFrame::OnUserMsg(WPARAM code, LPARAM) {
  constexpr const wchar_t* kFunction = L"SMainDialogFrame::OnUserMsg";
  Enter(kFunction);
  switch (int(code)) {
    case UM_NETWORK_DOWNLOAD:
      _Log(1, kFunction, __LINE__, L"UM_NETWORK_DOWNLOAD is called");
      _panel.ChangePhase(SUpdatePanel::PHASE_DOWNLOAD);
      break;
    case UM_NETWORK_CONNECT_CHECK: {
      _Log(1, kFunction, __LINE__, L"UM_NETWORK_CONNECT_CHECK is called");
      CString message;
      message.Format(
          AfxGetStrRes(L"PC_KELDA_BODY_PS_UPDATE_CANNOT_PROCEED_DUE_TO_A_NETWORK_ERROR_CHECK_THE_NETWORK_CONNECTION_"
                       L"AND_TRY_AGAIN")
              .GetString(),
          AfxGetStrRes(L"QIR_MorvaneDuetto").GetString());
      const int answer = Ask(message);
      {
        std::lock_guard<std::mutex> hold(_askLock);
        _answer = answer;
        _answerSerial = _askSerial;
      }
      _answered.notify_all();
      break;
    }
    default:
      break;
  }
  Leave(kFunction);
  return 0;
}

void SMainDialogFrame::Close() {
  if (HWND hwnd = _window.load()) win::PostMessageW(hwnd, win::WM_CLOSE, 0, 0);
}

void SMainDialogFrame::Quit() {
  if (HWND hwnd = _window.load()) win::PostMessageW(hwnd, win::WM_QUIT, 0, 0);
}

// Sent in effect: the worker waits until the UI thread has shown the question and kept the
// answer. It waits on its own condition rather than in the window layer, so that a window
// that goes meanwhile lets it go (with Cancel) instead of leaving it waiting.
int SMainDialogFrame::AskRetry() {
  std::unique_lock<std::mutex> hold(_askLock);
  const HWND hwnd = _window.load();
  if (_released || !hwnd) return UPDATE_POPUP_CANCEL;
  const int serial = ++_askSerial;
  if (!win::PostMessageW(hwnd, WM_UPDATE_USER, UM_NETWORK_CONNECT_CHECK, 0)) return UPDATE_POPUP_CANCEL;
  _answered.wait(hold, [&] { return _released || _answerSerial >= serial; });
  return _answerSerial >= serial ? _answer : UPDATE_POPUP_CANCEL;
}

void SMainDialogFrame::PostRetry() {
  if (HWND hwnd = _window.load()) win::PostMessageW(hwnd, WM_UPDATE_USER, UM_NETWORK_DOWNLOAD, 0);
}

void SMainDialogFrame::Invalidate() {
  // One record on its way at a time: it draws whatever the panel holds when it arrives.
  if (_refreshPosted.exchange(true)) return;
  if (SDispatcher* dispatcher = SDispatcher::GetInstance())
    dispatcher->PostInvoke(std::make_unique<SInvokeArgument>(kProgressEvent), this);
}

void SMainDialogFrame::Dispatcher_Invoked(SInvokeArgument* record) {
  constexpr const wchar_t* kFunction = L"SUpdatePanel::Dispatcher_Invoked";
  _Log(1, kFunction, __LINE__, L"[%s] ---> arg: %d ", kFunction, record ? record->category : 0);
  if (!record || record->category != kProgressEvent) return;
  _refreshPosted = false;
  _view.Refresh();
}

int SMainDialogFrame::ConfirmCancel() {
  return Ask(AfxGetStrRes(L"PC_KELDA_BODY_CANCEL_UPDATE"));
}
