// The panel that the main window shows in place of the phone's screen while the phone-screen
// mode is being set up: the phone's illustration with the loading animation over it and, below,
// the text that the screen is getting ready (and, on phones that ask the user to confirm the
// start, a second line saying so). Illustration and text scale with the panel's width; in
// full-screen mode the panel shows and hides the main window's full-screen title bar when the
// pointer reaches the top edge. UI thread.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "toolkit/controls/SLoadingAnimationView.h"
#include "toolkit/core/SWindowBase.h"
#include "toolkit/rendering/SFont.h"
#include "toolkit/rendering/SImage.h"

namespace MorvaneKeldaMain {

// What the panel asks of the main window and the device logic. UI thread.
class IPSSLoadingPanelOwner {
 public:
  virtual ~IPSSLoadingPanelOwner() = default;
  // A modal popup is up: the panel is drawn dimmed.
  virtual bool IsDimmed() { return false; }
  // The main window's last mouse move came from touch or pen input near the top.
  virtual bool IsTouchFlick() { return false; }
  // The phone of the phone-screen mode: its platform version and connection type (0 USB);
  // false while there is no device sub logic.
  virtual bool GetPhone(int& /*platformVersion*/, int& /*connectionType*/) { return false; }
};

// The main window's full-screen title bar: WM_APP+103 with lParam 1 shows it, 0 hides it;
// timer 5003 shows it and 5004 hides it when they fire.
constexpr UINT kFullScreenTitleBarMessage = 0x8000 + 103;
constexpr UINT_PTR kTitleBarShowTimer = 5003;
constexpr UINT_PTR kTitleBarHideTimer = 5004;
// Timer 5003 is pending; shared by every panel of the main window that handles the title bar.
int& FullScreenTopEdgeFlag();

// The sizes of the panel's content for a panel width, in the toolkit's units.
struct LoadingPanelSizes {
  double imageWidth;
  double imageHeight;
  int fontSize;
};
LoadingPanelSizes LoadingPanelSizesFor(double width);

class SPSSLoadingPanel : public SWindowBase {
 public:
  static constexpr int kIllustration = 40625;
  static constexpr double kReferenceWidth = 960;
  static constexpr double kGap = 20;
  static constexpr double kTextMargin = 112;
  static constexpr unsigned kBackground = 0xF6F6F6;
  static constexpr unsigned kTextColour = 0x010101;
  static constexpr unsigned kDimming = 0xD1000000;
  static constexpr UINT kTextFormat = 21;  // centred both ways, word wrap

  explicit SPSSLoadingPanel(IPSSLoadingPanelOwner* owner = nullptr) : _owner(owner) {}
  ~SPSSLoadingPanel() override;

  void SetVisible(int flag) override;
  void OnCreate() override;
  void OnClose() override;
  void OnRender(SDC* dc) override;
  int OnMouseMove(const SEvent& event) override;
  int OnLButtonUp(const SEvent& event) override;
  int OnLButtonDown(const SEvent& event) override;

  // The text under the illustration.
  std::wstring Text();
  // The illustration's rectangle and the text's, as the last render placed them.
  const SRect& ImageRect() const { return _imageRect; }
  const SRect& TextRect() const { return _textRect; }
  int CurrentFontSize() const { return _currentFontSize; }
  SLoadingAnimationView* Animation() const { return _animation.get(); }

  // Kept by the main window.
  int fullScreen = 0;
  int titleBarShown = 0;

 private:
  void SendTitleBar(int show);

  IPSSLoadingPanelOwner* const _owner;
  std::unique_ptr<SImage> _image;
  std::map<int, std::shared_ptr<SFont>> _fonts;
  std::shared_ptr<SFont> _mainFont;
  SFont* _font = nullptr;
  int _currentFontSize = 0;
  std::unique_ptr<SLoadingAnimationView> _animation;
  SRect _imageRect;
  SRect _textRect;
  double _scale = 1.0;
};

}  // namespace MorvaneKeldaMain
