#include "GalleryWindow.h"

#include "platform/afx/MessageCrackers.h"

// The message map names the messages of the window layer unqualified.
using namespace win;

BEGIN_MESSAGE_MAP(GalleryWindow, SMainWindowStandIn)
ON_WM_CREATE()
ON_WM_SIZE()
ON_WM_DESTROY()
END_MESSAGE_MAP()

GalleryWindow::GalleryWindow(GalleryHost& host, std::unique_ptr<GalleryPage> page)
    : _host(host), _page(std::move(page)) {
  opaque = 0;
  _caption.textColour = 0xFFFFFF;
}

GalleryWindow::~GalleryWindow() {
  // The page's nodes live in the page; the tree goes before them.
  if (m_hWnd) DestroyWindow();
}

bool GalleryWindow::Make() {
  if (!CreateFrame(0, nullptr, L"Toolkit Gallery", win::WS_POPUP, SRect(0, 0, kWidth, kHeight), nullptr, 0,
                   nullptr, 1))
    return false;
  CenterWindow();
  return true;
}

int GalleryWindow::OnCreate(win::CREATESTRUCTW* cs) {
  if (SMainWindowStandIn::OnCreate(cs) == -1) return -1;
  _root.CreateRoot(L"Gallery", &agent);
  _root.EnableResize();
  const SMargin top(0, 0, 0, -1);
  _caption.Create(L"Caption", &_root, &top, SSize(0, kCaptionHeight), 1, 0);
  const SMargin below(0, kCaptionHeight, 0, 0);
  _area.Create(L"Page", &_root, &below, SSize(0, 0), 1, 0);
  if (_page) _page->Create(&_area, _host);
  return 0;
}

void GalleryWindow::OnSize(UINT type, int cx, int cy) {
  SMainWindowStandIn::OnSize(type, cx, cy);
  _host.Print("size " + std::to_string(cx) + " " + std::to_string(cy));
}

void GalleryWindow::OnDestroy() {
  SMainWindowStandIn::OnDestroy();
  win::PostQuitMessage(0);
}
