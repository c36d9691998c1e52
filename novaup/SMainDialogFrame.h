// The update client's window: a captioned popup frame, 500 x 237, with a taskbar button,
// titled "Update <product>", that holds the update panel. It is the panel's host: the
// download worker reaches the UI thread only through the window's private message (a failed
// download's question, the retry) and through the dispatcher (redraws). UI thread, except
// where a member says otherwise.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>

#include "novaup/IUpdatePanelHost.h"
#include "novaup/SUpdatePanel.h"
#include "novaup/SUpdatePanelView.h"
#include "toolkit/core/SDispatcher.h"
#include "toolkit/popups/SPopupFrame.h"

class SMainDialogFrame : public SPopupFrame, public IUpdatePanelHost, public IDispatcherInvokeDelegate {
 public:
  // The window's private message; its codes in the first parameter.
  static constexpr UINT WM_UPDATE_USER = 0x0400 + 100;
  enum UserCode : int { UM_NETWORK_CONNECT_CHECK = 1, UM_NETWORK_DOWNLOAD = 2 };
  // The dispatcher's record that brings the panel's progress to the window.
  static constexpr int kProgressEvent = 1001;
  static constexpr int kWidth = 500, kHeight = 237;

  explicit SMainDialogFrame(CString downloadUrl);
  // The worker is let go of a question it waits for, the window goes, then the panel ends its
  // transfer.
  ~SMainDialogFrame() override;

  // Makes the window (not shown yet); false when it cannot be made.
  bool Make();
  // "PC_KELDA_BODY_UPDATE_PS" with the product's name: the window's and the popups' title.
  static CString Title();

  SUpdatePanel& Panel() { return _panel; }
  SUpdatePanelView& View() { return _view; }

  // How a question is put to the user: the common popup over this window (title, message),
  // answering its answer. Tests put their own here.
  std::function<int(const std::wstring& title, const std::wstring& message)> askUser;

  // IUpdatePanelHost. Close, Quit, PostRetry and Invalidate from any thread; AskRetry from the
  // worker (it waits for the UI thread's answer, and answers Cancel once the window goes);
  // ConfirmCancel on the UI thread.
  void Close() override;
  void Quit() override;
  int AskRetry() override;
  void PostRetry() override;
  void Invalidate() override;
  int ConfirmCancel() override;

  // The title bar's close button is the Cancel button.
  void Button_Clicked(SButton* button) override;
  void Dispatcher_Invoked(SInvokeArgument* record) override;

 protected:
  afx_msg int OnCreate(win::CREATESTRUCTW* cs);
  afx_msg LRESULT OnUserMsg(WPARAM code, LPARAM);
  afx_msg void OnDestroy();
  DECLARE_MESSAGE_MAP()

 private:
  // The popup over the disabled window.
  int Ask(const CString& message);
  void Release();

  std::mutex _askLock;
  std::condition_variable _answered;
  int _askSerial = 0;     // questions asked by the worker
  int _answerSerial = 0;  // questions answered
  int _answer = UPDATE_POPUP_NONE;
  bool _released = false;  // the window is going: every question answers Cancel
  std::atomic<bool> _refreshPosted{false};
  // The window as the worker may post to it: set once made, cleared when it goes.
  std::atomic<HWND> _window{nullptr};
  SUpdatePanelView _view;
  // Last: destroyed first, while the window and the view it reports to are whole.
  SUpdatePanel _panel;
};
