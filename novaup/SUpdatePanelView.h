// How the update panel looks in the update client's window: the heading, the progress bar,
// the percent and the Cancel button, drawn from the panel's snapshot. The download and its
// phases are the panel's (SUpdatePanel); this node only shows them and hands it the Cancel
// button and the first show. UI thread.
#pragma once

#include <memory>

#include "novaup/SUpdatePanel.h"
#include "toolkit/controls/SImageButton.h"
#include "toolkit/controls/SProgressBar.h"
#include "toolkit/core/SWindowBase.h"

class SFont;

class SUpdatePanelView : public SWindowBase, public IButtonDelegate {
 public:
  static constexpr unsigned kBackground = 0xF6F6F6;

  explicit SUpdatePanelView(SUpdatePanel& panel);
  ~SUpdatePanelView() override;
  std::wstring GetClassName() override { return L"SUpdatePanel"; }

  // The fonts, the bar and the Cancel button; the panel's heading.
  void OnCreate() override;
  // The first show starts the download.
  void OnLoad() override;
  void OnRender(SDC* dc) override;
  void OnSize(int width, int height) override;
  // "Button_Cancel": the panel's Cancel flow.
  void Button_Clicked(SButton* button) override;

  // The bar follows the panel's progress; the panel is drawn again.
  void Refresh();

  SProgressBar bar;
  SImageTextButton cancelButton;

 private:
  SUpdatePanel& _panel;
  int _textBackground = 0;
  std::shared_ptr<SFont> _headingFont, _percentFont, _buttonFont;
};
