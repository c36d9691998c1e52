// The gallery's window: a layered frame "Toolkit Gallery" of 640 x 480 design units that
// follows the screen's DPI and can be resized at its borders. A caption panel "Caption" (the
// top 32 units) drags it; the page fills the rest ("Page"). It is the program's main window,
// with the main window's services and the record of the menu messages it got. UI thread.
#pragma once

#include <memory>

#include "GalleryPage.h"
#include "toolkit/popups/SMainWindowStandIn.h"
#include "GalleryBox.h"

class GalleryWindow : public SMainWindowStandIn {
 public:
  static constexpr double kWidth = 640;
  static constexpr double kHeight = 480;
  static constexpr double kCaptionHeight = 32;

  GalleryWindow(GalleryHost& host, std::unique_ptr<GalleryPage> page);
  ~GalleryWindow() override;

  // Makes the window (not shown yet).
  bool Make();
  GalleryPage* Page() const { return _page.get(); }

 protected:
  afx_msg int OnCreate(win::CREATESTRUCTW* cs);
  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg void OnDestroy();
  DECLARE_MESSAGE_MAP()

 private:
  // Answers "caption", so a press there moves the window.
  class Caption : public GalleryBox {
   public:
    using GalleryBox::GalleryBox;
    int OnNcHitTest(const SEvent&) override { return 2; }
  };

  GalleryHost& _host;
  std::unique_ptr<GalleryPage> _page;
  GalleryBox _root{0xF4F4F4};
  Caption _caption{0x5A4636, L"Toolkit Gallery"};
  SWindowBase _area;
};
