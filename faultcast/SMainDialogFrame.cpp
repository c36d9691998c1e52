#include "faultcast/SMainDialogFrame.h"

#include <unistd.h>

#include <utility>

#include "corvex/EnvironVar.h"
#include "corvex/Log.h"
#include "lindra/Lindra.h"
#include "platform/afx/MessageCrackers.h"
#include "platform/afx/Resources.h"
#include "platform/afx/WinApp.h"
#include "platform/text/Convert.h"
#include "platform/win/Window.h"
#include "toolkit/rendering/SFont.h"
#include "toolkit/rendering/TextLayout.h"

namespace {

// WM_SETICON's first parameter.
constexpr WPARAM kIconSmall = 0, kIconBig = 1;

void Enter(const wchar_t* function) { _Log(1, function, __LINE__, L"[%s](+)", function); }
void Leave(const wchar_t* function) { _Log(1, function, __LINE__, L"[%s](-)", function); }

// The progress redraw on its way to the UI thread.
constexpr int kRefreshEvent = 1001;

// The completion, carried through the dispatcher to the panel it names.
struct CompletionRecord : SInvokeArgument {
  explicit CompletionRecord(std::unique_ptr<ReportCompletion> record_)
      : SInvokeArgument(ReportCompletion::kCategory), record(std::move(record_)) {}
  std::unique_ptr<ReportCompletion> record;
};

}  // namespace

// The message map names the messages of the window layer unqualified.
using namespace win;

BEGIN_MESSAGE_MAP(SMainDialogFrame, SPopupFrame)
ON_WM_CREATE()
ON_WM_TIMER()
ON_WM_CLOSE()
ON_WM_DESTROY()
ON_MESSAGE(SMainDialogFrame::WM_REPORT_USER, &SMainDialogFrame::OnUserMsg)
END_MESSAGE_MAP()

SMainDialogFrame::SMainDialogFrame(std::shared_ptr<win::Clock> clock)
    : SPopupFrame(nullptr, 1, 1), _progress(_panel), _issue(*this), _failed(*this), _panel(*this, std::move(clock)) {
  openSupportPage = [] { SUtil::OpenReportErrorWindowsDefaultBroswer(CString()); };
  taskBar = [] { return SUtil::GetSystemTaskBarInfo(); };
}

SMainDialogFrame::~SMainDialogFrame() {
  if (m_hWnd) DestroyWindow();
}

SSize SMainDialogFrame::WindowSize(const CString& archivePath, SFont* font) {
  const SRect box(0, 0, 1000, 1000);
  const int width = int(MeasureText(archivePath.str(), &box, 0, font, 0).Width());
  return SSize(width > 452 ? width + 48 : 500, 300);
}

POINT SMainDialogFrame::NoticePosition(const TaskBarInfo& taskbar, int w, int h, bool rightToLeft) {
  const RECT& t = taskbar.rect;
  switch (taskbar.appBar.uEdge) {
    case 0:  // left
      return POINT{t.right + 20, t.bottom - h - 20};
    case 1:  // top
      return POINT{rightToLeft ? t.left + 20 : t.right - w - 20, t.bottom + 20};
    case 2:  // right
      return POINT{t.left - w - 20, t.bottom - h - 20};
    case 3:  // bottom
      return POINT{rightToLeft ? t.left + 20 : t.right - w - 20, t.top - h - 20};
    default:
      return POINT{0, 0};
  }
}

bool SMainDialogFrame::Make(const SSize& size) {
  clientSize = size;
  return CreateModalWindow(nullptr, size, 0) && m_hWnd;
}

int SMainDialogFrame::OnCreate(win::CREATESTRUCTW* cs) {
  if (SPopupFrame::OnCreate(cs) == -1) return -1;
  // A window of its own in the taskbar.
  win::SetWindowLongPtrW(m_hWnd, win::GWL_STYLE, LONG_PTR(win::WS_MINIMIZEBOX));
  ModifyStyleEx(win::WS_EX_TOOLWINDOW, win::WS_EX_APPWINDOW);
  if (HICON icon = win::LoadIconW(win::AfxGetInstanceHandle(), win::MAKEINTRESOURCEW(128))) {
    SendMessage(win::WM_SETICON, kIconBig, LPARAM(icon));
    SendMessage(win::WM_SETICON, kIconSmall, LPARAM(icon));
  }
  _scaleFactor = 1.0f;
  const CString title = AfxGetStrRes(L"QIR_MorvaneDuetto");
  SetWindowText(title.GetString());
  titleBar.title = title.str();
  titleBar.minButton.SetVisible(0);
  const SMargin fill(0, 0, 0, 0);
  const struct {
    SWindowBase* panel;
    const wchar_t* name;
    SWindowBase* parent;
    int visible;
  } panels[] = {
      {&_progress, L"Report Error Panel", &contentArea, 1},
      {&_issue, L"Report Issue Panel", &contentArea, 0},
      {&_notice, L"Report Notice Panel", &rootPanel, 0},
      {&_failed, L"Report Failed Panel", &contentArea, 0},
  };
  for (const auto& p : panels) {
    p.panel->Create(p.name, p.parent, &fill, SSize(0, 0), 1, 0);
    p.panel->SetVisible(p.visible);
  }
  clientSize = SSize(500, 300);
  UpdateScale();
  rootPanel.StartAnimation(0, 300, 0, 0, nullptr, 0);
  return 0;
}

void SMainDialogFrame::ShowOnly(SWindowBase* shown) {
  for (SWindowBase* panel : {static_cast<SWindowBase*>(&_progress), static_cast<SWindowBase*>(&_issue),
                             static_cast<SWindowBase*>(&_notice), static_cast<SWindowBase*>(&_failed)})
    if (panel != shown) panel->SetVisible(0);
  shown->SetVisible(1);
  win::InvalidateRect(m_hWnd, nullptr, FALSE);
  shown->Invalidate();
}

LRESULT SMainDialogFrame::OnUserMsg(WPARAM code, LPARAM) {
  constexpr const wchar_t* kFunction = L"SMainDialogFrame::OnUserMsg";
  Enter(kFunction);
  switch (int(code)) {
    case UM_SHOW_ISSUE_PANEL: {
      _Log(1, kFunction, __LINE__, L"UM_SHOW_ISSUE_PANEL is called");
      const SReportErrorPanel::View view = _panel.Snapshot();
      if (view.cancelled) break;
      _result = 0;
      ShowOnly(&_issue);
      _issue.SetCompressedFilePath(view.archivePath);
      break;
    }
    case UM_SHOW_NOTICE_PANEL:
      _Log(1, kFunction, __LINE__, L"UM_SHOW_NOTICE_PANEL is called");
      if (openSupportPage) openSupportPage();
      SetTimer(kNoticeTimer, kNoticeDelayMs);
      break;
    case UM_SHOW_FAILED_PANEL:
      _Log(1, kFunction, __LINE__, L"UM_SHOW_FAILED_PANEL is called");
      ShowOnly(&_failed);
      break;
    case UM_CLOSE_REPORT_WINDOW:
      _Log(1, kFunction, __LINE__, L"UM_CLOSE_REPORT_WINDOW is called");
      Close(true);
      break;
    default:
      break;
  }
  Leave(kFunction);
  return 0;
}

void SMainDialogFrame::Close(bool deleteArchive) {
  constexpr const wchar_t* kFunction = L"SMainDialogFrame::Close";
  Enter(kFunction);
  if (deleteArchive) {
    // A cancelled collection deletes what it made; it is given a little time for that, so that
    // no archive appears after this deletion.
    if (!_panel.WaitForWorker(kCloseWaitMs))
      _Log(1, kFunction, __LINE__, L"[%s] the collection still runs", kFunction);
    const CString archive = _panel.Snapshot().archivePath;
    if (!archive.IsEmpty()) ::unlink(win::WideToUtf8(archive.str()).c_str());
  }
  if (m_hWnd) SendMessage(win::WM_SYSCOMMAND, win::SC_CLOSE, 0);
}

void SMainDialogFrame::Button_Clicked(SButton* button) {
  if (!button || button->GetName() != L"CloseButton") return;
  if (!_progress.IsVisible()) {
    Close(false);
    return;
  }
  // Closing the collection is its Cancel: the worker stops and leaves nothing behind. At 100
  // percent there is nothing to stop, and the archive goes all the same.
  if (_panel.Snapshot().percent < 100)
    _panel.CancelClicked();
  else
    Close(true);
}

void SMainDialogFrame::ShowNotice() {
  clientSize = SSize(kNoticeWidth, kNoticeHeight);
  UpdateScale();
  ShowOnly(&_notice);
  const int w = int(kNoticeWidth * _scaleFactor);
  const int h = int(kNoticeHeight * _scaleFactor);
  const POINT at = NoticePosition(taskBar ? taskBar() : TaskBarInfo{}, w, h, SFontTable::IsRightToLeft() != 0);
  SetWindowPos(nullptr, at.x, at.y, w, h, win::SWP_NOZORDER);
}

void SMainDialogFrame::OnTimer(UINT_PTR id) {
  if (id == kNoticeTimer) {
    KillTimer(kNoticeTimer);
    const DWORD count = EnvironVar::GetShowReportErrorNoticePopupCount();
    if (count >= kNoticeLimit) {
      Close(false);
      return;
    }
    ShowNotice();
    SetTimer(kCloseTimer, kNoticeShownMs);
    EnvironVar::SetShowReportErrorNoticePopupCount(count + 1);
    return;
  }
  if (id == kCloseTimer) {
    KillTimer(kCloseTimer);
    Close(false);
    return;
  }
  // The tree's own timers.
  SPopupFrame::OnTimer(id);
}

void SMainDialogFrame::OnClose() {
  ShowWindow(win::SW_HIDE);
  SPopupFrame::OnClose();
}

void SMainDialogFrame::OnDestroy() {
  SPopupFrame::OnDestroy();
  // The program's window: the loop ends with it.
  win::PostQuitMessage(0);
}

void SMainDialogFrame::SendUserMessage(int code) {
  if (m_hWnd) SendMessage(WM_REPORT_USER, WPARAM(code), 0);
}

void SMainDialogFrame::Invoke(std::unique_ptr<ReportCompletion> record) {
  if (SDispatcher* dispatcher = SDispatcher::GetInstance())
    dispatcher->PostInvoke(std::make_unique<CompletionRecord>(std::move(record)), this);
}

void SMainDialogFrame::Invalidate() {
  // One record on its way at a time: it draws whatever the panel holds when it arrives.
  if (_refreshPosted.exchange(true)) return;
  if (SDispatcher* dispatcher = SDispatcher::GetInstance())
    dispatcher->PostInvoke(std::make_unique<SInvokeArgument>(kRefreshEvent), this);
}

void SMainDialogFrame::Dispatcher_Invoked(SInvokeArgument* record) {
  if (!record) return;
  if (record->category == kRefreshEvent) {
    _refreshPosted = false;
    _progress.Refresh();
    return;
  }
  if (record->category == ReportCompletion::kCategory) {
    auto* completion = static_cast<CompletionRecord*>(record);
    if (completion->record && completion->record->target)
      completion->record->target->Dispatcher_Invoked(*completion->record);
  }
}
