// Buttons that show their state with pictures or colours: SImageButton (one picture per state),
// SImageTextButton (a filled, optionally bordered rectangle with a picture and a caption, each
// per state, cross-fading 300 ms between looks) and STextColorButton (a caption on a rounded
// rectangle whose colours follow the state). All three show the hand cursor. The pictures,
// fonts and delegate stay the owner's. UI thread only.
#pragma once

#include <string>
#include <vector>

#include "toolkit/controls/SButton.h"

class SFont;
class SImage;

// What the two picture buttons share: a picture array per state, indexed by the look (state
// index), and the point each state's picture is drawn at.
class SPictureButton : public SButton {
 public:
  SPictureButton();
  std::wstring GetClassName() override { return L"SImageButton"; }
  int GetCursor() override { return SetHandCursor(); }
  int UpdateLayout() override;
  // A new count empties the four arrays and gives each that many empty entries.
  void SetStateCount(int count) override;
  void SetStateIndex(int index) override;

  // The picture of a state for the current look; null when the entry is empty or missing.
  SImage* Picture(int state) const;
  // Which state's picture the button shows now (kStateNormal ... kStateDisabled), or -1 for
  // none: pressed, over, normal and disabled, each falling back as the look rules say.
  int ChosenState();

  std::vector<SImage*> images[4];  // not owned
  SPoint points[4];

 protected:
  virtual void PlacePictures() = 0;
  int _created = 0;
};

class SImageButton : public SPictureButton {
 public:
  // Created visible; sets created and places the pictures.
  int Create(const std::wstring& name, SWindowBase* parent, const SMargin* margin, const SSize& size,
             int fixedInScroll);
  // Entry 0 of each state (the first look), then places them; nothing while the state count
  // is 0 or less.
  void SetImages(SImage* normal, SImage* over, SImage* pressed, SImage* disabled);
  void OnRender(SDC* dc) override;

  int stretch = 0;  // 1: the picture is drawn over the whole button
  int centre = 1;   // 1: each state's picture is centred; else at the origin
  int circle = 0;   // 1: pictures clipped to a circle of their smaller side

 protected:
  void PlacePictures() override;
};

class SImageTextButton : public SPictureButton {
 public:
  // Created visible; sets created, places the pictures and turns hover redraw on.
  int Create(const std::wstring& name, SWindowBase* parent, const SMargin* margin, const SSize& size,
             int fixedInScroll);
  // Takes the font as the window's and the format; a caption that is not empty replaces the
  // old one (and, once created, computes the preferred width); the colours are always taken.
  void SetText(const std::wstring& caption, SFont* captionFont, int format, unsigned normal, unsigned over,
               unsigned pressed, unsigned disabled);
  void OnRender(SDC* dc) override;
  int OnLButtonDown(const SEvent& event) override;
  int OnMouseEnter(const SEvent& event) override;
  void OnMouseLeave() override;

  const std::wstring& GetCaption() const { return _caption; }
  // The caption's box, in place of the one measured at the first draw.
  void SetTextBox(int width, int height) {
    _textWidth = width;
    _textHeight = height;
  }
  int GetTextWidth() const { return _textWidth; }
  int GetTextHeight() const { return _textHeight; }
  int GetPreferredWidth() const { return _preferredWidth; }

  // Set by the owner before the first draw.
  int textTop = 0, textLeft = 0;
  int pictureTop = 0, pictureLeft = 0;
  int cornerRadius = 0, borderWidth = 0;
  int placePictures = 1;
  int bordered = 0;
  unsigned baseColour = 0;
  unsigned textColours[4] = {};
  unsigned fillColours[4] = {};
  unsigned borderColours[4] = {};
  int noStateFill = 0;
  int lineCount = 1;
  int wrap = 0, wrapLines = 0;
  int noBaseFill = 0;
  int pictureRotation = 0;
  int singlePicture = 0;

  static constexpr int kFadeAnimation = 1368;

 protected:
  void PlacePictures() override;
  // Which colour set the state selects: pressed, over (hover redraw and hovering), normal
  // (enabled) or disabled.
  int ColourState();
  void MeasureCaption();
  // A snapshot before and after the base handler, dissolved into each other.
  template <typename Handler>
  int CrossFade(Handler handler);

  int _textWidth = 0, _textHeight = 0;
  int _pictureHeight = 0, _pictureWidth = 0;
  std::wstring _caption;
  int _preferredWidth = 0;
  int _textFormat = 0x40020;
};

// The wide pill button at the foot of the update client's and the error reporter's panels:
// its caption centred in the font, 0x252525 (0x646464 disabled), on fills 0xEF000000,
// 0xE5000000, 0xBF000000 and 0x00FFFFFF over the panel colour 0xF6F6F6, corners of 22, a
// caption box of its width by 44. It is 44 high and 240 wide, or as wide as its caption when
// that is wider, anchored 24 above the parent's bottom. The delegate hears its clicks.
void SetUpPanelButton(SImageTextButton& button, const std::wstring& caption, SFont* captionFont,
                      IButtonDelegate* delegate);
// Creates it under the parent; parentWidth: the parent's width in logical units, whose middle
// the button's 240 units are centred on (a wider button grows to the right). 1 on success.
int CreatePanelButton(SImageTextButton& button, const std::wstring& name, SWindowBase* parent,
                      double parentWidth);
// Moves it to the middle of a parent of that width.
void PlacePanelButton(SImageTextButton& button, double parentWidth);

class STextColorButton : public SButton {
 public:
  std::wstring GetTypeName() override { return L"SButton"; }
  std::wstring GetClassName() override { return L"SButton"; }
  // Marks created, measures the caption, turns hover redraw on and widens the button to the
  // caption when it is narrower.
  void OnCreate() override;
  void OnRender(SDC* dc) override;
  int OnMouseEnter(const SEvent& event) override { return SButton::OnMouseEnter(event); }
  int GetCursor() override { return SetHandCursor(); }
  // After a change of the caption.
  void UpdateTextWidth();

  int GetTextWidth() const { return _textWidth; }

  std::wstring caption;
  unsigned textColours[4] = {};
  unsigned backgroundColours[4] = {0xffffff, 0xffffff, 0xffffff, 0xffffff};

 private:
  int _textWidth = 0;
  int _created = 0;
};
