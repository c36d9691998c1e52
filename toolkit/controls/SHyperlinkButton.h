// A link: an underlined caption whose measured rectangle is the only clickable area. A click
// reports the function id to the delegate when there is one; otherwise the link becomes
// visited and opens its target in the desktop's browser. Only http and https addresses are
// opened: the shell's "open" of anything else could run a file. UI thread only.
#pragma once

#include <memory>
#include <string>

#include "toolkit/core/SWindowBase.h"

class IButtonDelegate;
class SFont;

class SHyperlinkButton : public SWindowBase {
 public:
  std::wstring GetClassName() override { return L"SHyperlinkButton"; }
  void OnRender(SDC* dc) override;
  void SetEnable(int flag) override;
  int OnLButtonDown(const SEvent& event) override;
  int OnLButtonUp(const SEvent& event) override;
  int OnMouseMove(const SEvent& event) override;

  // Stores both and measures the caption inside the control, with word breaks.
  void SetText(const std::wstring& caption, const std::wstring& linkTarget);
  // The link font: the given font's face, height and weight, underlined; and the colours.
  void SetFont(SFont* base, unsigned normal, unsigned over, unsigned pressed, unsigned visitedColour);

  const std::wstring& GetCaption() const { return _caption; }
  const std::wstring& GetLinkTarget() const { return _linkTarget; }
  const SRect& GetTextRect() const { return _textRect; }
  SFont* GetLinkFont() const { return _font.get(); }
  int IsVisited() const { return _visited; }
  int IsPressed() const { return _pressed; }
  double GetOpacity() const { return _opacity; }

  unsigned normalColour = 0, overColour = 0, pressedColour = 0, visitedColour = 0;
  int shaded = 0;
  IButtonDelegate* delegate = nullptr;  // not owned
  int textFormat = 0x40014;             // word break, vertically centred, word ellipsis
  int functionId = 0;

 private:
  bool InText(const SPoint& point) const;

  std::shared_ptr<SFont> _font;
  std::wstring _caption;
  std::wstring _linkTarget;
  SRect _textRect;
  int _visited = 0;
  int _pressed = 0;
  double _opacity = 1.0;
};

// Opens an address in the desktop's browser, for the link and the HTML view's new windows.
// Only http and https, handed on as the opener's one argument; anything else (another scheme,
// a local file, a bare path) is refused and logged under the caller's name. 1 when the opener
// was started.
int OpenLinkTarget(const std::wstring& target, const wchar_t* caller = L"SHyperlinkButton::OpenLinkTarget");
