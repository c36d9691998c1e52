// Page "controls": one named node of each kind of control, in three columns: the buttons; the
// check box, link, labels, picture, progress and loading views; and a scroll view whose content
// is 3000 units high. Events, one line each:
//   clicked <name> [<look>]            a push button's click; a button of several looks adds
//                                      the look it has moved on to
//   down <name>                        a press of the repeat or raw button, and each repeat tick
//   up <name>                          the raw button's release, wherever it happens
//   checked <name> <0|1>               a toggle's new state (toggle, check box); a group member
//                                      pressed, at the press, even when already checked
//   scrolled <name> <axis> <position>  the scroll view moved (axis 0 vertical, 1 horizontal)
// Commands: `progress <value>` sets the progress bar's value; `enable <name> <0|1>` enables or
// disables a named node of the page.
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "GalleryPage.h"
#include "platform/text/Convert.h"
#include "toolkit/controls/SButton.h"
#include "toolkit/controls/SHyperlinkButton.h"
#include "toolkit/controls/SImageButton.h"
#include "toolkit/controls/SLabel.h"
#include "toolkit/controls/SLoadingAnimationView.h"
#include "toolkit/controls/SPanel.h"
#include "toolkit/controls/SProgressBar.h"
#include "toolkit/controls/SStaticImage.h"
#include "toolkit/controls/STextButton.h"
#include "toolkit/controls/SView.h"
#include "toolkit/rendering/SFont.h"
#include "toolkit/rendering/SImage.h"

namespace {

std::unique_ptr<SImage> Picture(const wchar_t* name) {
  return SImage::FromFile(GetSkinImagePath(nullptr, (std::wstring(L"/image/Gallery/") + name).c_str()));
}

std::string Name(SWindowBase* node) { return win::WideToUtf8(node->GetName()); }

// The scroll view tells where it has moved to.
class ReportingView : public SView {
 public:
  GalleryHost* host = nullptr;
  void OnScrolled(int axis, double position, double) override {
    if (host)
      host->Event("scrolled", Name(this), {std::to_string(axis), std::to_string(std::lround(position))});
  }
};

// A member of a select-on-press group: the press selects it, and so does entering it while the
// press lasts. The buttons leave the group's pressed mark set; the owner clears it at the
// release.
class GroupMember : public SImageTextButton {
 public:
  int OnLButtonUp(const SEvent& event) override {
    const int result = SImageTextButton::OnLButtonUp(event);
    if (group) group->groupPressed = 0;
    return result;
  }
};

class ControlsPage : public GalleryPage, public IButtonDelegate {
 public:
  void Create(SWindowBase* area, GalleryHost& host) override;
  bool OnCommand(const std::vector<std::string>& words) override;

  // IButtonDelegate
  void Button_Clicked(SButton* button) override;
  void Button_Down(SButton* button, const SEvent&) override { _host->Event("down", Name(button)); }
  void Button_Up(SButton* button, const SEvent&) override { _host->Event("up", Name(button)); }

 private:
  void Buttons();
  void Middle();
  void ScrollView();
  void CaptionButton(SImageTextButton& button, const wchar_t* name, const wchar_t* caption,
                     const SMargin& margin, double width, int textLeft = 10);
  SWindowBase* Find(SWindowBase* node, const std::wstring& name);
  // The caption toggles' fills follow their states: the buttons draw no checked look of their
  // own.
  void ShowChecks();

  GalleryHost* _host = nullptr;
  std::shared_ptr<SFont> _font;
  std::unique_ptr<SImage> _looks[4];
  std::unique_ptr<SImage> _boxes[8];
  std::unique_ptr<SImage> _icon;
  std::unique_ptr<SImage> _landscape;
  SButtonGroup _group;

  SPanel _page;
  SImageTextButton _push, _repeat, _toggle, _raw;
  GroupMember _members[3];
  SImageButton _cycle, _image;
  STextColorButton _colour;
  STextButton _text, _blue;
  SCheckButtonEx _check;
  SHyperlinkButton _link;
  SLabel _label{L"A label sized to its text"};
  SLabel _wrap{
      L"A wrapping label whose text needs more lines than the two it may show, so the whole of it "
      L"comes up in a tooltip"};
  SLabel _separator;
  SStaticImage _staticImage;
  SProgressBar _progress;
  SLoadingProgressBar _busy;
  SLoadingAnimationView _loading;
  ReportingView _scroll;
  std::vector<std::unique_ptr<SLabel>> _rows;
};

constexpr double kColumn = 16, kRow = 36;
constexpr unsigned kPage = 0xF4F4F4, kText = 0x202020, kGreyText = 0x909090;
// The caption buttons' fills, normal and over; a toggle that is checked shows the second pair.
constexpr unsigned kFills[2][2] = {{0xFFFFFF, 0xF6E9DC}, {0xE8C8A8, 0xE0BC98}};

void ControlsPage::CaptionButton(SImageTextButton& button, const wchar_t* name, const wchar_t* caption,
                                 const SMargin& margin, double width, int textLeft) {
  button.delegate = this;
  button.baseColour = kPage;  // behind the rounded corners
  button.cornerRadius = 4;
  button.bordered = 1;
  button.borderWidth = 1;
  const unsigned fills[4] = {kFills[0][0], kFills[0][1], 0xE0C6AE, 0xEEEEEE};
  const unsigned borders[4] = {0xB0A090, 0x9A8470, 0x7A6450, 0xCCCCCC};
  for (int i = 0; i < 4; ++i) {
    button.fillColours[i] = fills[i];
    button.borderColours[i] = borders[i];
  }
  button.textLeft = textLeft;
  button.textTop = 6;
  button.Create(name, &_page, &margin, SSize(width, 28), 0);
  button.SetText(caption, _font.get(), 0x40024, kText, kText, kText, kGreyText);
}

void ControlsPage::Create(SWindowBase* area, GalleryHost& host) {
  _host = &host;
  _font = SFont::Create(L"Segoe UI", -12, 400, 0);
  const wchar_t* looks[4] = {L"image_button_n.png", L"image_button_o.png", L"image_button_p.png",
                             L"image_button_d.png"};
  for (int i = 0; i < 4; ++i) _looks[i] = Picture(looks[i]);
  const wchar_t* boxes[8] = {L"check_on_n.png",  L"check_on_o.png",  L"check_on_p.png",  L"check_on_s.png",
                             L"check_off_n.png", L"check_off_o.png", L"check_off_p.png", L"check_off_s.png"};
  for (int i = 0; i < 8; ++i) _boxes[i] = Picture(boxes[i]);
  _icon = Picture(L"icon.png");
  _landscape = Picture(L"picture.png");

  _page.backgroundColour = kPage;
  _page.font = _font.get();
  const SMargin fill(0, 0, 0, 0);
  _page.Create(L"Controls", area, &fill, SSize(0, 0), 1, 0);
  Buttons();
  Middle();
  ScrollView();
}

void ControlsPage::Buttons() {
  double top = 12;
  auto next = [&] {
    const SMargin m(kColumn, top, -1, -1);
    top += kRow;
    return m;
  };

  // A caption button with an icon before the caption.
  _push.pictureLeft = 8;
  _push.pictureTop = 7;
  _push.images[kStateNormal][0] = _icon.get();
  CaptionButton(_push, L"PushButton", L"Push", next(), 180, 28);

  // Held, it reports the press and every repeat tick: the first after 500 ms, then one each
  // 50 ms; after 30 ticks the hold counts as its click.
  _repeat.autoRepeat = 1;
  _repeat.reportDown = 1;
  CaptionButton(_repeat, L"RepeatButton", L"Hold to repeat", next(), 180);

  _toggle.kind = kToggleButton;
  CaptionButton(_toggle, L"ToggleButton", L"Toggle", next(), 180);

  // Three toggles of which one is checked, the pressed one at once.
  {
    _group.selectOnPress = 1;
    const SMargin row = next();
    const wchar_t* names[3] = {L"GroupA", L"GroupB", L"GroupC"};
    const wchar_t* captions[3] = {L"A", L"B", L"C"};
    for (int i = 0; i < 3; ++i) {
      SImageTextButton& member = _members[i];
      member.kind = kToggleButton;
      member.group = &_group;
      _group.members.push_back(&member);
      CaptionButton(member, names[i], captions[i], SMargin(kColumn + 62 * i, row.top, -1, -1), 56);
    }
    _members[0].SetCheck(1, 0);
    ShowChecks();
  }

  // Press, drag and release go to the delegate as they happen.
  _raw.kind = kRawButton;
  CaptionButton(_raw, L"RawButton", L"Raw", next(), 180);

  // Pictures only: one that moves through three looks on each click, one with a picture per
  // state.
  {
    const SMargin row = next();
    _cycle.delegate = this;
    _cycle.SetStateCount(3);
    for (int look = 0; look < 3; ++look) {
      _cycle.images[kStateNormal][look] = _looks[look].get();
      _cycle.images[kStatePressed][look] = _looks[kStatePressed].get();
      _cycle.images[kStateDisabled][look] = _looks[kStateDisabled].get();
    }
    const SMargin left(kColumn, row.top - 2, -1, -1), right(kColumn + 48, row.top - 2, -1, -1);
    _cycle.Create(L"CycleButton", &_page, &left, SSize(32, 32), 0);
    _image.delegate = this;
    _image.Create(L"ImageButton", &_page, &right, SSize(32, 32), 0);
    _image.SetImages(_looks[0].get(), _looks[1].get(), _looks[2].get(), _looks[3].get());
  }

  _colour.delegate = this;
  _colour.caption = L"Colour button";
  const unsigned texts[4] = {kText, 0xFFFFFF, 0xFFFFFF, kGreyText};
  const unsigned backgrounds[4] = {0xDDE6F0, 0x7A9CC6, 0x4E74A8, 0xEEEEEE};
  for (int i = 0; i < 4; ++i) {
    _colour.textColours[i] = texts[i];
    _colour.backgroundColours[i] = backgrounds[i];
  }
  _colour.font = _font.get();
  const SMargin colour = next();
  _colour.Create(L"ColorButton", &_page, &colour, SSize(120, 28), 1, 0);

  // The skinned buttons, the second in blue with an icon.
  _text.delegate = this;
  _text.SetText(L"Text button", _font.get(), kText, kText, kText, kGreyText);
  const SMargin text = next();
  _text.Create(L"TextButton", &_page, &text, SSize(120, 28), 1, 0);
  _blue.delegate = this;
  _blue.style = 1;
  _blue.icon = _icon.get();
  _blue.SetText(L"Blue button", _font.get(), 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xDDDDDD);
  const SMargin blue = next();
  _blue.Create(L"BlueButton", &_page, &blue, SSize(120, 28), 1, 0);
}

void ControlsPage::Middle() {
  const double left = 224, width = 200;
  double top = 12;
  auto at = [&](double height, double gap = 12) {
    const SMargin m(left, top, -1, -1);
    top += height + gap;
    return m;
  };

  _check.delegate = this;
  _check.SetImages(_boxes[0].get(), _boxes[1].get(), _boxes[2].get(), _boxes[3].get(), _boxes[4].get(),
                   _boxes[5].get(), _boxes[6].get(), _boxes[7].get());
  _check.SetText(L"Check box", _font.get(), kText, kGreyText);
  _check.width = int(width);
  _check.height = 20;
  _check.boxWidth = _check.boxHeight = 16;
  const SMargin check = at(20);
  _check.Create(L"CheckBox", &_page, &check, SSize(width, 20), 1, 0);

  // No delegate: a click opens the target (--link-target) in the desktop's browser.
  const SMargin link = at(20);
  _link.Create(L"Link", &_page, &link, SSize(width, 20), 1, 0);
  _link.SetFont(_font.get(), 0xC06020, 0xE08040, 0x804010, 0x803080);
  _link.SetText(L"A link to the target", win::Utf8ToWide(_host->Options().linkTarget));

  _label.textColour = kText;
  _label.SetFontSize(12);
  const SMargin label = at(20);
  _label.Create(L"Label", &_page, &label, SSize(0, 20), 1, 0);

  // A fixed box of two lines: the rest of the text is in its tooltip.
  _wrap.textColour = kText;
  _wrap.SetFontSize(12);
  _wrap.wrap = 1;
  _wrap.maxLines = 2;
  _wrap.lineHeight = 16;
  _wrap.fixedSize = SSize(width, 34);
  const SMargin wrap = at(34);
  _wrap.Create(L"WrapLabel", &_page, &wrap, SSize(width, 34), 1, 0);

  _separator.separator = 1;
  const SMargin separator = at(9);
  _separator.Create(L"Separator", &_page, &separator, SSize(width, 9), 1, 0);
  _separator.fixedSize = SSize(width, 9);
  _separator.UpdateTextLayout();

  // Zooms in when shown.
  _staticImage.picture = _landscape.get();
  _staticImage.showTransition = kZoomIn;
  _staticImage.transitionDuration = 400;
  const SMargin picture = at(48);
  _staticImage.Create(L"StaticImage", &_page, &picture, SSize(64, 48), 0, 0);
  _staticImage.SetVisible(1);

  _progress.value = 40;
  const SMargin progress = at(10);
  _progress.SWindowBase::Create(L"Progress", &_page, &progress, SSize(width, 10), 1, 0);
  _busy.flatTrackColour = 0xE4E4E4;
  _busy.busyColour = 0xE0A040;
  const SMargin busy = at(10);
  _busy.SWindowBase::Create(L"Busy", &_page, &busy, SSize(width, 10), 1, 0);

  _loading.animationKind = 1;
  _loading.caption = L"Loading";
  _loading.captionColour = kText;
  const SMargin loading = at(68);
  _loading.Create(L"Loading", &_page, &loading, SSize(64, 68), 1, 0);
}

void ControlsPage::ScrollView() {
  _scroll.host = _host;
  const SMargin margin(440, 12, -1, -1);
  _scroll.Create(L"ScrollView", &_page, &margin, SSize(184, 420), kNoHorizontalBar, 1, 0);
  // 100 rows of 30 units: 3000 in all.
  for (int i = 0; i < 100; ++i) {
    auto row = std::make_unique<SLabel>(L"Row " + std::to_wstring(i + 1));
    row->textColour = kText;
    row->SetFontSize(12);
    const SMargin at(8, 30.0 * i + 5, -1, -1);
    row->Create(L"", &_scroll, &at, SSize(0, 20), 1, 0);
    _rows.push_back(std::move(row));
  }
  _scroll.SetContentSize(SSize(160, 3000));
  _scroll.UpdateLayout();
}

void ControlsPage::ShowChecks() {
  SImageTextButton* toggles[] = {&_toggle, &_members[0], &_members[1], &_members[2]};
  for (SImageTextButton* toggle : toggles) {
    const int checked = toggle->IsChecked() ? 1 : 0;
    toggle->fillColours[kStateNormal] = kFills[checked][0];
    toggle->fillColours[kStateOver] = kFills[checked][1];
    toggle->Invalidate();
  }
}

void ControlsPage::Button_Clicked(SButton* button) {
  if (button->kind == kToggleButton || button->kind == kToggleButton2) {
    ShowChecks();
    _host->Event("checked", Name(button), {std::to_string(button->IsChecked())});
    return;
  }
  if (button->GetStateCount() > 1)
    _host->Event("clicked", Name(button), {std::to_string(button->GetStateIndex())});
  else
    _host->Event("clicked", Name(button));
}

SWindowBase* ControlsPage::Find(SWindowBase* node, const std::wstring& name) {
  if (node->GetName() == name) return node;
  for (SWindowBase* child : node->GetChildren())
    if (SWindowBase* found = Find(child, name)) return found;
  return nullptr;
}

bool ControlsPage::OnCommand(const std::vector<std::string>& words) {
  if (words.size() == 2 && words[0] == "progress") {
    _progress.value = std::atoi(words[1].c_str());
    _progress.Invalidate();
    return true;
  }
  if (words.size() == 3 && words[0] == "enable") {
    SWindowBase* node = Find(&_page, win::Utf8ToWide(words[1]));
    if (!node) return false;
    node->SetEnable(words[2] == "1" ? 1 : 0);
    return true;
  }
  return false;
}

GalleryPageRegistration registration("controls", [] { return std::make_unique<ControlsPage>(); });

}  // namespace
