// The standard push button with a caption, drawn from a three-part skin (left cap, stretched
// middle, right cap) per state in the "whitesilver" or the "blue" style, with an optional icon
// before the caption; and the check box built on it: a box picture followed by a caption.
// UI thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "toolkit/controls/SButton.h"

class SDC;
class SFont;
class SImage;

// The pictures of one look of a text button, owned by the set, drawn stretched to a size as a
// single picture, three parts (caps and middle) or nine parts (corners and edges).
struct SButtonImageSet {
  enum Part { kTopLeft, kTop, kTopRight, kLeft, kRight, kBottomLeft, kBottom, kBottomRight, kParts };
  // The three-part names of the same entries.
  static constexpr int kLeftCap = kTopLeft, kMiddle = kTop, kRightCap = kTopRight;

  SButtonImageSet();
  ~SButtonImageSet();
  SButtonImageSet(const SButtonImageSet&) = delete;
  SButtonImageSet& operator=(const SButtonImageSet&) = delete;

  // At the point, stretched to the size (logical units).
  void Draw(SDC* dc, const SPoint& point, const SSize& size);
  // Deletes every picture.
  void Release();

  std::unique_ptr<SImage> parts[kParts];  // null where the skin has none
};

class SBoardButton : public SButton {
 public:
  std::wstring GetTypeName() override { return L"SBoardButton"; }
  std::wstring GetClassName() override { return L"SBoardButton"; }
  // As SWindowBase::Create, always visible; sets created.
  int Create(const std::wstring& name, SWindowBase* parent, const SMargin* margin, const SSize& size,
             int visible, int fixedInScroll);

 protected:
  int _boardCreated = 0;
};

class STextButton : public SBoardButton {
 public:
  STextButton();
  ~STextButton() override;
  std::wstring GetClassName() override { return L"STextButton"; }
  int UpdateLayout() override { return SWindowBase::UpdateLayout(); }
  // Grows to the minimum width and loads the skin of the style.
  void OnCreate() override;
  // Kills the repeat timer, closes the window and releases the skin.
  void OnClose() override;
  void OnRender(SDC* dc) override;

  // Takes the font as the window's; a caption that is not empty replaces the old one and
  // widens the button to it (never narrower); the colours are always taken.
  void SetText(const std::wstring& text, SFont* captionFont, unsigned normal, unsigned over, unsigned pressed,
               unsigned disabled);
  // Once created: the caption's width + 16, with an icon + its width + 8.
  void UpdateMinWidth();

  const std::wstring& GetCaption() const { return _caption; }
  int GetMinWidth() const { return _minWidth; }
  SButtonImageSet* GetImageSet(int state) const { return _sets[state].get(); }
  // The button's font, or the font table's entry of the font id without one.
  SFont* CaptionFont();

  SImage* icon = nullptr;  // not owned
  int embossed = 0;
  int style = 0;  // 0 "whitesilver", else "blue"
  unsigned embossColour = 0xffffff;
  int fontId = 0;

 protected:
  // The set a state selects: pressed, over (the window is hovered), normal (enabled) or
  // disabled.
  int SkinState();
  void ReleaseSkin();

  std::wstring _caption;
  int _created = 0;
  int _minWidth = 0;
  std::unique_ptr<SButtonImageSet> _sets[4];
  unsigned _textColours[4] = {};
};

class SCheckButtonEx : public STextButton {
 public:
  // A toggle button.
  SCheckButtonEx();
  std::wstring GetClassName() override { return L"SCheckButton"; }
  // Sizes the window: the larger of the width field and the minimum width, by the height field.
  void OnCreate() override;
  void OnRender(SDC* dc) override;
  void SetEnable(int flag) override;
  int OnLButtonUp(const SEvent& event) override;
  int OnMouseEnter(const SEvent& event) override;
  void OnMouseLeave() override;
  int GetCursor() override { return SetHandCursor(); }
  // Caption (when not empty), colours, format 0x8824 (one line, end ellipsis) and a font id.
  virtual void SetTextWithFontId(const std::wstring& text, int id, unsigned enabled, unsigned disabled);
  // Caption (when not empty), colours, format 0x114 (word break) and the window's font.
  virtual void SetText(const std::wstring& text, SFont* captionFont, unsigned enabled, unsigned disabled);

  // Created with the gap as its width and the height of the size given; OnCreate resizes it.
  int Create(const std::wstring& name, SWindowBase* parent, const SMargin* margin, const SSize& size,
             int visible, int fixedInScroll);
  // The eight box pictures: checked normal, over, pressed, shaded, then unchecked the same.
  void SetImages(SImage* checkedNormal, SImage* checkedOver, SImage* checkedPressed, SImage* checkedShaded,
                 SImage* uncheckedNormal, SImage* uncheckedOver, SImage* uncheckedPressed,
                 SImage* uncheckedShaded);
  // Which box picture the state selects (0 to 7).
  int BoxPicture();

  double GetOpacity() const { return _opacity; }
  int GetTextFormat() const { return _textFormat; }

  std::vector<SImage*> boxPictures;  // not owned
  unsigned enabledColour = 0, disabledColour = 0;
  int gap = 8;  // between box and caption; also the width the window is created with
  int lineCount = 1;
  int width = 0, height = 0;        // the size OnCreate gives the window
  int boxWidth = 0, boxHeight = 0;  // the size the box is drawn at
  int wrap = 0, wrapLines = 0;

 private:
  int _textFormat = 0;
  int _enabledCopy = 1;
  double _opacity = 1.0;
};
