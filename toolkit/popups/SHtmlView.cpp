#include "toolkit/popups/SHtmlView.h"

#include "platform/afx/MessageCrackers.h"
#include "platform/fs/Fs.h"
#include "toolkit/controls/SHyperlinkButton.h"

// The message map names the messages of the window layer unqualified.
using namespace win;

BEGIN_MESSAGE_MAP(SHtmlView, win::CHtmlView)
ON_WM_CREATE()
END_MESSAGE_MAP()

SHtmlView::SHtmlView() = default;

BOOL SHtmlView::PreCreateWindow(win::CREATESTRUCTW& cs) {
  cs.dwExStyle |= win::WS_EX_CLIENTEDGE;
  cs.style &= ~LONG(win::WS_BORDER);
  return CHtmlView::PreCreateWindow(cs);
}

int SHtmlView::OnCreate(win::CREATESTRUCTW* cs) {
  if (CHtmlView::OnCreate(cs) == -1) return -1;
  _made = true;
  return 0;
}

void SHtmlView::OnInitialUpdate() { Navigate2(url.c_str()); }

HRESULT SHtmlView::OnGetHostInfo(win::DOCHOSTUIINFO* info) {
  info->dwDoubleClick = win::DOCHOSTUIDBLCLK_DEFAULT;
  if (scrollBars == 0) info->dwFlags = win::DOCHOSTUIFLAG_SCROLL_NO;
  return win::S_OK;
}

void SHtmlView::OnNewWindow3(win::LPDISPATCH* dispatch, BOOL* cancel, DWORD, const wchar_t*,
                             const wchar_t* address) {
  OpenLinkTarget(address ? address : L"", L"SHtmlView::OnNewWindow3");
  *dispatch = GetApplication();
  *cancel = TRUE;
}

void SHtmlView::PostNcDestroy() {
  if (_made) delete this;
}
