// The dialog host's document view: the browser view showing one page (url, set before the
// window is made), with a sunken edge in place of a border. A link that would open a new
// window opens in the desktop's browser instead (http and https only) and the view stays on
// its page. It deletes itself once its window is gone. UI thread.
#pragma once

#include <string>

#include "platform/afx/HtmlView.h"

class SHtmlView : public win::CHtmlView {
 public:
  SHtmlView();

  BOOL PreCreateWindow(win::CREATESTRUCTW& cs) override;
  // Shows url.
  void OnInitialUpdate() override;
  // The double click's default behaviour; with scrollBars 0, no scrolling.
  win::HRESULT OnGetHostInfo(win::DOCHOSTUIINFO* info) override;
  void OnNewWindow3(win::LPDISPATCH* dispatch, BOOL* cancel, DWORD flags, const wchar_t* urlContext,
                    const wchar_t* url) override;

  int reserved = 0;
  std::wstring url;
  int scrollBars = 1;

 protected:
  afx_msg int OnCreate(win::CREATESTRUCTW* cs);
  void PostNcDestroy() override;

  DECLARE_MESSAGE_MAP()

 private:
  bool _made = false;
};
