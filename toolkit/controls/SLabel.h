// A line of text, optionally with a picture before it, that sizes itself to its text (or takes
// a fixed size); wrapped text that needs more lines than allowed shows whole in a tooltip. A
// label can instead be a horizontal separator line. Mouse events over a label go to its
// delegate and never to its parent. UI thread only.
#pragma once

#include <memory>
#include <string>

#include "toolkit/core/SWindowBase.h"

class SFont;
class SImage;
class SLabel;

class ILabelDelegate {
 public:
  virtual ~ILabelDelegate() = default;
  virtual void Label_LButtonUp(SLabel* /*label*/) {}
  virtual void Label_LButtonDblClk(SLabel* /*label*/) {}
  virtual void Label_LButtonDown(SLabel* /*label*/) {}
  virtual void Label_MouseMove(SLabel* /*label*/) {}
  virtual void Label_MouseEnter(SLabel* /*label*/) {}
  virtual void Label_MouseLeave(SLabel* /*label*/) {}
};

class SLabel : public SWindowBase {
 public:
  explicit SLabel(const std::wstring& text = L"");
  ~SLabel() override;
  std::wstring GetTypeName() override { return L"SLabel"; }
  std::wstring GetClassName() override { return L"SLabel"; }
  // Marks created and lays the text out.
  void OnCreate() override;
  void OnRender(SDC* dc) override;
  int OnMouseMove(const SEvent& event) override;
  int OnLButtonUp(const SEvent& event) override;
  int OnLButtonDown(const SEvent& event) override;
  int OnLButtonDblClk(const SEvent& event) override;
  int OnMouseEnter(const SEvent& event) override;
  void OnMouseLeave() override;

  // With the height given and a width of 1; the width then follows the text.
  int Create(const std::wstring& name, SWindowBase* parent, const SMargin* margin, const SSize& size,
             int visible, int fixedInScroll);
  // The UI language's face at this character height, weight 400; it becomes the window's font.
  void SetFontSize(int size);
  // Sizes the label to its text (or its fixed size) and decides the overflow tooltip; owners
  // call it after changing the text, picture, wrap or fixed size. Nothing until created.
  void UpdateTextLayout();

  // Whether the last layout found the wrapped text longer than the maximum lines.
  int Overflows() const { return _overflows; }
  const SRect& GetTextRect() const { return _textRect; }

  std::wstring text;
  std::wstring secondText;                 // not used by the label itself
  unsigned backgroundColour = 0xff000000;  // invisible
  unsigned textColour = 0, disabledTextColour = 0;
  SSize fixedSize;  // taken when both sides are non-zero
  std::unique_ptr<SImage> picture;
  int pictureSpacing = 8;
  int separator = 0;
  int separatorLeftInset = 0, separatorRightInset = 0;
  unsigned separatorColour = 0xc8c8c8;
  // While set, the picture is not drawn but still takes its room before the text.
  std::unique_ptr<SWindowBase> pictureHolder;
  int textFormat = 0x8024;             // single line, vertically centred, end ellipsis
  ILabelDelegate* delegate = nullptr;  // not owned
  int wrap = 0;
  int maxLines = 0;  // wrapped lines above which the full text goes into a tooltip
  int lineHeight = 20;

 private:
  // Called when a layout decides whether the tooltip is on.
  void SetOverflow(int overflows);

  int _fontHeight = 0;
  SRect _textRect;
  std::shared_ptr<SFont> _font;
  int _created = 0;
  int _overflows = 0;
};
