// The error reporter's window: a captioned popup frame with a taskbar button, titled with the
// product's name, that shows one of its four panels (progress, issue, failed, notice). It is
// the report panel's host: the worker's completion and progress come through the dispatcher,
// the panels' requests as the window's private message. After Report Issue it waits 2 s, then
// turns into the notice near the taskbar for 5 s (at most five times for a user in all).
// UI thread.
#pragma once

#include <atomic>
#include <functional>
#include <memory>

#include "corvex/SUtil.h"
#include "faultcast/IReportPanelHost.h"
#include "faultcast/SReportErrorPanel.h"
#include "faultcast/SReportPanels.h"
#include "toolkit/core/SDispatcher.h"
#include "toolkit/popups/SPopupFrame.h"

class SFont;

class SMainDialogFrame : public SPopupFrame, public IReportPanelHost, public IDispatcherInvokeDelegate {
 public:
  static constexpr UINT WM_REPORT_USER = 0x0400 + 100;
  static constexpr UINT_PTR kNoticeTimer = 34768;  // after Report Issue: the notice, or close
  static constexpr UINT_PTR kCloseTimer = 34769;   // after the notice: close
  static constexpr UINT kNoticeDelayMs = 2000;
  static constexpr UINT kNoticeShownMs = 5000;
  // A user sees the notice this many times in all.
  static constexpr DWORD kNoticeLimit = 5;
  static constexpr int kNoticeWidth = 446, kNoticeHeight = 120;
  // How long closing waits for a cancelled collection to clean up.
  static constexpr DWORD kCloseWaitMs = 5000;

  explicit SMainDialogFrame(std::shared_ptr<win::Clock> clock = nullptr);
  ~SMainDialogFrame() override;

  // The window's size for an archive path drawn in the font: 500 x 300, wider when the path is
  // wider than 452.
  static SSize WindowSize(const CString& archivePath, SFont* font);
  // Where the notice's top-left corner goes beside the taskbar.
  static POINT NoticePosition(const TaskBarInfo& taskbar, int width, int height, bool rightToLeft);
  // Makes the window (not shown yet); false when it cannot be made.
  bool Make(const SSize& size);

  SReportErrorPanel& Panel() { return _panel; }
  SReportErrorPanelView& ProgressPanel() { return _progress; }
  SReportIssuePanel& IssuePanel() { return _issue; }
  SReportFailedPanel& FailedPanel() { return _failed; }
  SReportNoticePanel& NoticePanel() { return _notice; }
  // 0 once the archive was written and shown, else 1.
  int Result() const { return _result; }

  // What opens the support site's question page (the desktop's browser). Tests put their own.
  std::function<void()> openSupportPage;
  // Where the taskbar is. Tests put their own.
  std::function<TaskBarInfo()> taskBar;

  // IReportPanelHost: SendUserMessage on the UI thread; Invoke and Invalidate from any thread.
  void SendUserMessage(int code) override;
  void Invoke(std::unique_ptr<ReportCompletion> record) override;
  void Invalidate() override;

  // The title bar's close button: closes, deleting the archive while it is still collected.
  void Button_Clicked(SButton* button) override;
  void Dispatcher_Invoked(SInvokeArgument* record) override;

 protected:
  afx_msg int OnCreate(win::CREATESTRUCTW* cs);
  afx_msg void OnTimer(UINT_PTR id);
  afx_msg void OnClose();
  afx_msg void OnDestroy();
  afx_msg LRESULT OnUserMsg(WPARAM code, LPARAM);
  DECLARE_MESSAGE_MAP()

 private:
  // Closes the window; with deleteArchive the archive's path is deleted first (a cancelled
  // collection is given time to clean up before).
  void Close(bool deleteArchive);
  void ShowOnly(SWindowBase* panel);
  void ShowNotice();

  float _scaleFactor = 1.0f;
  int _result = 1;
  bool _closing = false;
  std::atomic<bool> _refreshPosted{false};
  SReportErrorPanelView _progress;
  SReportIssuePanel _issue;
  SReportNoticePanel _notice;
  SReportFailedPanel _failed;
  // Last: destroyed first, while the window and the views it reports to are whole.
  SReportErrorPanel _panel;
};
