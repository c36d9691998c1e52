#include "installer/dialogs/DialogTemplate.h"

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cwchar>

#include "platform/afx/Dialog.h"
#include "platform/afx/MessageCrackers.h"
#include "platform/text/Convert.h"
#include "platform/text/Format.h"
#include "platform/win/Input.h"
#include "platform/win/Window.h"
#include "platform/win/backend/Backend.h"
#include "toolkit/core/SAnimatable.h"
#include "toolkit/core/SWindowAgent.h"
#include "toolkit/rendering/SDC.h"
#include "toolkit/rendering/SDisplayValues.h"
#include "toolkit/rendering/SFont.h"
#include "toolkit/rendering/SImage.h"
#include "toolkit/rendering/TextLayout.h"

namespace {

constexpr unsigned kFaceColour = 0xF0F0F0;
constexpr unsigned kTextColour = 0x000000;
constexpr unsigned kGreyText = 0x6D6D6D;
constexpr unsigned kFrameColour = 0xDCDCDC;
constexpr unsigned kBorderColour = 0x7A7A7A;
constexpr unsigned kFocusColour = 0xD77800;  // blue
constexpr unsigned kIconColour = 0xD77800;
constexpr double kLineHeight = 16;
// Where SPopupDialog puts its content: below the caption strip, inside the frame's margins,
// which take 5 units on either side and below it and 35 above it.
constexpr double kContentLeft = 5, kContentTop = 35;
constexpr double kFrameWidth = 10, kFrameHeight = 40;

// The folder this library was loaded from.
std::string LibraryFolder() {
  Dl_info info{};
  if (!dladdr(reinterpret_cast<void*>(&LibraryFolder), &info) || !info.dli_fname) return std::string();
  const std::string path = info.dli_fname;
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

// The white box of a field with its border, blue while the node has the focus: whether it has.
bool DrawFieldBox(SWindowBase* node, SDC* dc, const SRect& r) {
  SWindowAgent* agent = node->GetAgent();
  const bool focused = agent && agent->GetFocusTarget() == node;
  dc->FillRectangle(r, focused ? kFocusColour : kBorderColour, 0);
  dc->FillRectangle(SRect(r.left + 1, r.top + 1, r.right - 1, r.bottom - 1), 0xFFFFFF, 0);
  return focused;
}

// Tells the node's panel that it has the focus.
void TellPanel(SWindowBase* node) {
  if (auto* panel = dynamic_cast<CTemplatePanel*>(node->GetParent())) panel->Focused(node);
}

}  // namespace

std::unique_ptr<SImage> SkinPicture(const wchar_t* relative) {
  SSkinPath found = GetSkinImagePath(nullptr, relative);
  if (found.path.empty())
    found = ResolveSkinPath(win::Utf8ToWide(LibraryFolder()), relative, GetDisplayValues().uiScale);
  return found.path.empty() ? nullptr : SImage::FromFile(found);
}

std::shared_ptr<SFont> DialogFont(win::LANGID language, bool bold) {
  const std::wstring face = SFontTable::GetFaceName(win::LanguageTagFromLcid(language));
  return SFont::Create(face.c_str(), -12, bold ? win::FW_BOLD : win::FW_NORMAL, 0);
}

// --- CDialogEdit -------------------------------------------------------------------------------

void CDialogEdit::SetText(std::wstring text) {
  _text = std::move(text);
  _caret = _text.size();
  _highSurrogate = 0;
  Invalidate();
}

int CDialogEdit::PreTranslateKey(MSG* message) {
  if (message->message == win::WM_CHAR) {
    wchar_t c = wchar_t(message->wParam);
    if (c >= 0xD800 && c < 0xDC00) {
      _highSurrogate = c;
      return 1;
    }
    if (c >= 0xDC00 && c < 0xE000) {
      if (!_highSurrogate) return 1;
      c = wchar_t(0x10000 + ((_highSurrogate - 0xD800) << 10) + (c - 0xDC00));
    }
    _highSurrogate = 0;
    // Control characters (Return, Escape, Tab) belong to the dialog.
    if (c < 0x20 || c == 0x7F) return 0;
    _text.insert(_caret++, 1, c);
    Invalidate();
    return 1;
  }
  if (message->message != win::WM_KEYDOWN) return 0;
  switch (UINT(message->wParam)) {
    case win::VK_BACK:
      if (_caret > 0) _text.erase(--_caret, 1);
      break;
    case win::VK_DELETE:
      if (_caret < _text.size()) _text.erase(_caret, 1);
      break;
    case win::VK_LEFT:
      if (_caret > 0) --_caret;
      break;
    case win::VK_RIGHT:
      if (_caret < _text.size()) ++_caret;
      break;
    case win::VK_HOME:
      _caret = 0;
      break;
    case win::VK_END:
      _caret = _text.size();
      break;
    default:
      // Translated into the characters that come back as WM_CHAR.
      return 0;
  }
  Invalidate();
  return 1;
}

int CDialogEdit::OnLButtonDown(const SEvent& event) {
  // The node is focused before its handler runs; the caret goes before the character clicked.
  const int fit = FitCharCount(_text, std::max(0.0, event.point.x - 3), GetFont());
  _caret = fit < 0 ? _text.size() : size_t(fit);
  Invalidate();
  return 1;
}

void CDialogEdit::OnSetFocus() {
  TellPanel(this);
  Invalidate();
}

int CDialogEdit::GetCursor() {
  HCURSOR beam = win::LoadCursorW(nullptr, win::IDC_IBEAM);
  if (!beam) return 0;
  win::SetCursor(beam);
  return 1;
}

double CDialogEdit::CaretX() { return MeasureCaption(_text.substr(0, _caret), GetFont()).width; }

void CDialogEdit::OnRender(SDC* dc) {
  if (!dc) return;
  const SRect r = WholeLocalRect(this);
  const bool focused = DrawFieldBox(this, dc, r);
  // A long text scrolls so that the caret stays in view.
  const double inner = r.Width() - 6;
  const double caret = CaretX();
  const double shift = caret > inner ? caret - inner : 0;
  SRect text(r.left + 3 - shift, r.top + 1, r.right - 3, r.bottom - 1);
  const UINT format = win::DT_SINGLELINE | win::DT_VCENTER | win::DT_NOPREFIX;
  if (!_text.empty()) dc->DrawText(_text, text, format, GetFont(), kTextColour, 1, 0, 0, 0);
  if (focused) {
    const double x = r.left + 3 + caret - shift;
    dc->FillRectangle(SRect(x, r.top + 3, x + 1, r.bottom - 3), kTextColour, 0);
  }
}

// --- CDialogRadio ------------------------------------------------------------------------------

void CDialogRadio::OnRender(SDC* dc) {
  if (!dc) return;
  const SRect r = WholeLocalRect(this);
  const double top = std::trunc((r.Height() - 12) / 2);
  const int scale = int(std::lround(dc->GetScale()));
  const int round = square ? 0 : scale;
  const bool enabled = IsEnabled();
  dc->FillRectangle(SRect(0, top, 12, top + 12), IsHovering() && enabled ? kFocusColour : kBorderColour, 6 * round);
  dc->FillRectangle(SRect(1, top + 1, 11, top + 11), enabled ? 0xFFFFFF : kFaceColour, 5 * round);
  if (IsChecked()) dc->FillRectangle(SRect(3, top + 3, 9, top + 9), enabled ? kFocusColour : kGreyText, 3 * round);
  const UINT format = win::DT_SINGLELINE | win::DT_VCENTER | win::DT_NOPREFIX | win::DT_END_ELLIPSIS;
  dc->DrawText(caption, SRect(17, r.top, r.right, r.bottom), format, GetFont(), enabled ? kTextColour : kGreyText, 1,
               0, 0, 0);
}

void CDialogRadio::OnSetFocus() { TellPanel(this); }

// --- CDialogDropList ---------------------------------------------------------------------------

void CDialogDropList::Choose(int row) {
  if (_control.rows.empty()) return;
  _control.selected = std::clamp(row, 0, int(_control.rows.size()) - 1);
  Invalidate();
}

int CDialogDropList::PreTranslateKey(MSG* message) {
  if (message->message != win::WM_KEYDOWN) return 0;
  switch (UINT(message->wParam)) {
    case win::VK_UP:
      Choose(_control.selected - 1);
      return 1;
    case win::VK_DOWN:
      Choose(_control.selected + 1);
      return 1;
    case win::VK_HOME:
      Choose(0);
      return 1;
    case win::VK_END:
      Choose(int(_control.rows.size()) - 1);
      return 1;
    default:
      return 0;
  }
}

int CDialogDropList::OnLButtonDown(const SEvent&) {
  if (!_control.rows.empty()) Choose((_control.selected + 1) % int(_control.rows.size()));
  return 1;
}

int CDialogDropList::OnMouseWheel(const SEvent& event) {
  Choose(_control.selected + (event.value > 0 ? -1 : 1));
  return 1;
}

void CDialogDropList::OnSetFocus() {
  TellPanel(this);
  Invalidate();
}

void CDialogDropList::OnRender(SDC* dc) {
  if (!dc) return;
  const SRect r = WholeLocalRect(this);
  DrawFieldBox(this, dc, r);
  // The arrow: a small triangle of three bars at the right.
  const double x = r.right - 14, y = std::round(r.top + r.Height() / 2 - 2);
  for (int i = 0; i < 3; ++i) dc->FillRectangle(SRect(x + i, y + i, x + 7 - i, y + i + 1), kTextColour, 0);
  if (_control.selected < 0 || size_t(_control.selected) >= _control.rows.size()) return;
  const UINT format = win::DT_SINGLELINE | win::DT_VCENTER | win::DT_NOPREFIX | win::DT_END_ELLIPSIS;
  dc->DrawText(_control.rows[size_t(_control.selected)], SRect(r.left + 4, r.top + 1, r.right - 18, r.bottom - 1),
               format, GetFont(), kTextColour, 1, 0, 0, 0);
}

// --- CDialogButton -----------------------------------------------------------------------------

void CDialogButton::OnSetFocus() { TellPanel(this); }

void CDialogButton::OnCreate() {
  STextButton::OnCreate();
  // The parts the program's folder did not have.
  static const wchar_t kLetters[4] = {L'n', L'o', L'p', L'd'};
  const wchar_t* skin = style != 0 ? L"blue" : L"whitesilver";
  const int parts[3] = {SButtonImageSet::kLeftCap, SButtonImageSet::kMiddle, SButtonImageSet::kRightCap};
  for (int state = 0; state < 4; ++state) {
    if (!_sets[state]) continue;
    for (int part = 0; part < 3; ++part) {
      std::unique_ptr<SImage>& picture = _sets[state]->parts[parts[part]];
      if (picture) continue;
      const std::wstring path =
          win::FormatW(L"/image/Button/btn_%s_%c_0%d.png", skin, kLetters[state], part + 1);
      picture = SkinPicture(path.c_str());
    }
  }
}

// --- CTemplatePanel ----------------------------------------------------------------------------

CTemplatePanel::CTemplatePanel(std::vector<DialogControl> controls, std::shared_ptr<SFont> font)
    : _controls(std::move(controls)), _font(std::move(font)) {
  if (_font) _boldFont = SFont::Create(_font->GetLogFont().lfFaceName, _font->GetLogFont().lfHeight, win::FW_BOLD, 0);
  this->font = _font.get();
  focusable = 1;
}

CTemplatePanel::~CTemplatePanel() {
  // The nodes go while the panel still holds them.
  if (IsCreated()) Destroy();
}

SRect CTemplatePanel::ControlRect(const DialogControl& c) {
  return SRect(c.x * kDialogUnitX, c.y * kDialogUnitY, (c.x + c.width) * kDialogUnitX,
               (c.y + c.height) * kDialogUnitY);
}

DialogControl* CTemplatePanel::Find(int id) {
  for (DialogControl& c : _controls)
    if (c.id == id && id != 0) return &c;
  return nullptr;
}

const DialogControl* CTemplatePanel::Find(int id) const {
  return const_cast<CTemplatePanel*>(this)->Find(id);
}

SWindowBase* CTemplatePanel::Node(int id) const {
  auto it = _byId.find(id);
  return it == _byId.end() ? nullptr : it->second;
}

void CTemplatePanel::OnCreate() {
  SWindowAgent* agent = GetAgent();
  if (agent) agent->ClearTabOrder();
  // Shown again: the texts typed the last time stay, the nodes of that window go.
  for (DialogControl& c : _controls) {
    if (c.kind == ControlKind::kEdit) c.text = Text(c.id);
    if (c.kind == ControlKind::kRadio || c.kind == ControlKind::kCheck) c.checked = IsChecked(c.id);
  }
  _tabOrder.clear();
  _byId.clear();
  _buttonIds.clear();
  _radios.members.clear();
  _nodes.clear();
  SWindowBase* first = nullptr;
  for (DialogControl& c : _controls) {
    const SRect r = ControlRect(c);
    const SMargin at(r.left, r.top, -1, -1);
    const SSize size(r.Width(), r.Height());
    const std::wstring name = win::FormatW(L"Control%d", c.id);
    std::unique_ptr<SWindowBase> node;
    switch (c.kind) {
      case ControlKind::kText: {
        auto label = std::make_unique<SLabel>(c.text);
        // Static texts wrap within their rectangle, as the system's do.
        label->fixedSize = size;
        label->wrap = 1;
        label->maxLines = 100;
        label->lineHeight = int(kLineHeight);
        label->textFormat = int(win::DT_WORDBREAK | win::DT_NOPREFIX);
        label->textColour = kTextColour;
        if (c.bold && _boldFont) label->font = _boldFont.get();
        label->Create(name, this, &at, size, 1, 0);
        node = std::move(label);
        break;
      }
      case ControlKind::kButton:
      case ControlKind::kDefaultButton: {
        auto button = std::make_unique<CDialogButton>();
        button->delegate = this;
        button->hoverRedraw = 1;
        button->Create(name, this, &at, size, 1, 0);
        button->SetText(c.text, _font.get(), kTextColour, kTextColour, kTextColour, kGreyText);
        _buttonIds[button.get()] = c.id;
        node = std::move(button);
        break;
      }
      case ControlKind::kRadio:
      case ControlKind::kCheck: {
        auto radio = std::make_unique<CDialogRadio>(c.kind == ControlKind::kCheck);
        radio->caption = c.text;
        if (c.bold && _boldFont) radio->font = _boldFont.get();
        radio->delegate = this;
        radio->hoverRedraw = 1;
        if (c.kind == ControlKind::kRadio) {
          radio->group = &_radios;
          _radios.members.push_back(radio.get());
        }
        radio->Create(name, this, &at, size, 1, 0);
        if (c.checked) radio->SetCheck(1, 0);
        _buttonIds[radio.get()] = c.id;
        node = std::move(radio);
        break;
      }
      case ControlKind::kEdit: {
        auto edit = std::make_unique<CDialogEdit>();
        edit->Create(name, this, &at, size, 1, 0);
        edit->SetText(c.text);
        node = std::move(edit);
        break;
      }
      case ControlKind::kDropList: {
        // The box is a line high; the template's height is that of the list when dropped.
        const SSize box(size.width, std::min(size.height, 14 * kDialogUnitY));
        auto list = std::make_unique<CDialogDropList>(c);
        list->Create(name, this, &at, box, 1, 0);
        node = std::move(list);
        break;
      }
      case ControlKind::kInfoIcon:
      case ControlKind::kGroup:
      case ControlKind::kLine:
      case ControlKind::kListBox:
      case ControlKind::kLog:
        break;  // drawn by the panel
    }
    if (!node) continue;
    if (c.disabled) node->SetEnable(0);
    if (c.hidden) node->SetVisible(0);
    if (node->focusable && agent && !c.hidden) {
      agent->AppendTabOrder(node.get());
      _tabOrder.push_back(node.get());
      if (!first) first = node.get();
    }
    if (c.id != 0) _byId[c.id] = node.get();
    _nodes.push_back(std::move(node));
  }
  if (first) first->SetFocus();
}

void CTemplatePanel::Focused(SWindowBase* node) {
  SWindowAgent* agent = GetAgent();
  const auto at = std::find(_tabOrder.begin(), _tabOrder.end(), node);
  if (agent && at != _tabOrder.end()) agent->SetTabPosition(int(at - _tabOrder.begin()));
}

void CTemplatePanel::OnRender(SDC* dc) {
  if (!dc) return;
  dc->FillRectangle(WholeLocalRect(this), kFaceColour, 0);
  for (const PaintedArea& area : paintedAreas) dc->FillRectangle(area.rect, area.colour, 0);
  for (const PanelPicture& picture : pictures) {
    if (!picture.image) continue;
    const SPoint at(picture.rect.left, picture.rect.top);
    const SSize size(picture.rect.Width(), picture.rect.Height());
    dc->DrawImage(picture.image.get(), &at, &size, 0, 0);
  }
  for (const DialogControl& c : _controls) {
    if (c.hidden) continue;
    const SRect r = ControlRect(c);
    if (c.kind == ControlKind::kInfoIcon) {
      // A blue disc with a white "i", at the system icon's size in the middle of the control.
      const double d = 32, left = std::round(r.left + (r.Width() - d) / 2),
                   top = std::round(r.top + (r.Height() - d) / 2);
      dc->FillRectangle(SRect(left, top, left + d, top + d), kIconColour,
                        int(std::lround(16 * dc->GetScale())));
      dc->FillRectangle(SRect(left + 14, top + 6, left + 18, top + 10), 0xFFFFFF, 0);
      dc->FillRectangle(SRect(left + 14, top + 13, left + 18, top + 26), 0xFFFFFF, 0);
    } else if (c.kind == ControlKind::kGroup) {
      // The frame runs through the middle of the caption's line; the caption interrupts it.
      const double middle = std::round(r.top + kLineHeight / 2);
      dc->DrawRectangle(SRect(r.left, middle, r.right, r.bottom), 1, kFrameColour);
      const double width = MeasureCaption(c.text, _font.get()).width;
      const SRect caption(r.left + 6, r.top, std::min(r.left + 10 + width, r.right - 6), r.top + kLineHeight);
      dc->FillRectangle(caption, kFaceColour, 0);
      const UINT format = win::DT_SINGLELINE | win::DT_VCENTER | win::DT_NOPREFIX | win::DT_END_ELLIPSIS;
      dc->DrawText(c.text, SRect(caption.left + 2, caption.top, caption.right, caption.bottom), format,
                   _font.get(), kTextColour, 1, 0, 0, 0);
    } else if (c.kind == ControlKind::kLine) {
      // An etched line: a shadow over a highlight.
      const double top = std::round(r.top);
      dc->FillRectangle(SRect(r.left, top, r.right, top + 1), 0xA0A0A0, 0);
      dc->FillRectangle(SRect(r.left, top + 1, r.right, top + 2), 0xFFFFFF, 0);
    } else if (c.kind == ControlKind::kListBox || c.kind == ControlKind::kLog) {
      dc->FillRectangle(r, kBorderColour, 0);
      const SRect inside(r.left + 1, r.top + 1, r.right - 1, r.bottom - 1);
      dc->FillRectangle(inside, 0xFFFFFF, 0);
      std::vector<std::wstring> lines = c.rows;
      if (c.kind == ControlKind::kLog) {
        // Its lines end with CR LF; the last ones that fit show, as a log scrolled to its end.
        for (size_t start = 0; start < c.text.size();) {
          size_t end = c.text.find(L'\n', start);
          if (end == std::wstring::npos) end = c.text.size();
          std::wstring line = c.text.substr(start, end - start);
          if (!line.empty() && line.back() == L'\r') line.pop_back();
          lines.push_back(line);
          start = end + 1;
        }
        const size_t fit = size_t(std::max(0.0, (inside.Height() - 4) / kLineHeight));
        if (lines.size() > fit) lines.erase(lines.begin(), lines.end() - long(fit));
      }
      const UINT format = win::DT_SINGLELINE | win::DT_VCENTER | win::DT_NOPREFIX | win::DT_END_ELLIPSIS;
      double top = inside.top + 2;
      for (const std::wstring& line : lines) {
        if (top + kLineHeight > inside.bottom) break;
        dc->DrawText(line, SRect(inside.left + 3, top, inside.right - 3, top + kLineHeight), format, _font.get(),
                     kTextColour, 1, 0, 0, 0);
        top += kLineHeight;
      }
    }
  }
}

int CTemplatePanel::OnKeyDown(UINT key, UINT flags) {
  SWindowAgent* agent = GetAgent();
  SWindowBase* focused = agent ? agent->GetFocusTarget() : nullptr;
  auto clickable = [&](SWindowBase* node) -> SButton* {
    for (auto& [button, id] : _buttonIds)
      if (button == node) return button;
    return nullptr;
  };
  if (key == win::VK_RETURN) {
    SButton* target = clickable(focused);
    if (!target || target->kind != kPushButton) {
      target = nullptr;
      for (const DialogControl& c : _controls)
        if (c.kind == ControlKind::kDefaultButton) target = dynamic_cast<SButton*>(Node(c.id));
    }
    if (target) {
      Button_Clicked(target);
      return 1;
    }
  } else if (key == win::VK_SPACE) {
    if (SButton* target = clickable(focused)) {
      auto* box = dynamic_cast<CDialogRadio*>(target);
      if (box && box->square)
        target->SetCheck(target->IsChecked() ? 0 : 1, 0);
      else if (target->kind != kPushButton)
        target->SetCheck(1, 1);
      Button_Clicked(target);
      return 1;
    }
  }
  return SWindowBase::OnKeyDown(key, flags);
}

void CTemplatePanel::Button_Clicked(SButton* button) {
  auto it = _buttonIds.find(button);
  if (it != _buttonIds.end() && onCommand) onCommand(it->second);
}

std::wstring CTemplatePanel::Text(int id) const {
  const DialogControl* c = Find(id);
  if (!c) return std::wstring();
  if (c->kind == ControlKind::kEdit)
    if (auto* edit = dynamic_cast<CDialogEdit*>(Node(id))) return edit->GetText();
  return c->text;
}

void CTemplatePanel::SetText(int id, const std::wstring& text) {
  DialogControl* c = Find(id);
  if (!c) return;
  c->text = text;
  SWindowBase* node = Node(id);
  if (!node) return;
  switch (c->kind) {
    case ControlKind::kEdit:
      static_cast<CDialogEdit*>(node)->SetText(text);
      break;
    case ControlKind::kText: {
      auto* label = static_cast<SLabel*>(node);
      label->text = text;
      label->UpdateTextLayout();
      label->Invalidate();
      break;
    }
    case ControlKind::kButton:
    case ControlKind::kDefaultButton:
      static_cast<STextButton*>(node)->SetText(text, _font.get(), kTextColour, kTextColour, kTextColour,
                                               kGreyText);
      node->Invalidate();
      break;
    case ControlKind::kRadio:
    case ControlKind::kCheck:
      static_cast<CDialogRadio*>(node)->caption = text;
      node->Invalidate();
      break;
    default:
      Invalidate();
      break;
  }
}

void CTemplatePanel::EnableControl(int id, bool enable) {
  if (DialogControl* c = Find(id)) c->disabled = !enable;
  if (SWindowBase* node = Node(id)) node->SetEnable(enable ? 1 : 0);
}

bool CTemplatePanel::IsControlEnabled(int id) const {
  const DialogControl* c = Find(id);
  return c && !c->disabled;
}

int CTemplatePanel::AddRow(int id, const std::wstring& row, intptr_t data) {
  DialogControl* c = Find(id);
  if (!c) return -1;
  c->rowData.resize(c->rows.size());
  auto at = c->rows.end();
  if (c->sorted)
    at = std::upper_bound(c->rows.begin(), c->rows.end(), row, [](const std::wstring& a, const std::wstring& b) {
      return std::wcscoll(a.c_str(), b.c_str()) < 0;
    });
  const int index = int(at - c->rows.begin());
  c->rows.insert(at, row);
  c->rowData.insert(c->rowData.begin() + index, data);
  if (c->selected >= index) ++c->selected;
  Invalidate();
  if (SWindowBase* node = Node(id)) node->Invalidate();
  return index;
}

intptr_t CTemplatePanel::RowData(int id, int row) const {
  const DialogControl* c = Find(id);
  return c && row >= 0 && size_t(row) < c->rowData.size() ? c->rowData[size_t(row)] : 0;
}

int CTemplatePanel::Selected(int id) const {
  const DialogControl* c = Find(id);
  return c ? c->selected : -1;
}

void CTemplatePanel::Select(int id, int row) {
  DialogControl* c = Find(id);
  if (!c) return;
  c->selected = row >= 0 && size_t(row) < c->rows.size() ? row : -1;
  if (SWindowBase* node = Node(id)) node->Invalidate();
}

std::vector<std::wstring> CTemplatePanel::Rows(int id) const {
  const DialogControl* c = Find(id);
  return c ? c->rows : std::vector<std::wstring>();
}

void CTemplatePanel::AppendText(int id, const std::wstring& text) { SetText(id, Text(id) + text); }

void CTemplatePanel::SetCheck(int id, bool checked) {
  DialogControl* c = Find(id);
  if (!c) return;
  if (checked && c->kind == ControlKind::kRadio)
    for (DialogControl& other : _controls)
      if (other.kind == ControlKind::kRadio) other.checked = false;
  c->checked = checked;
  if (auto* button = dynamic_cast<SButton*>(Node(id))) button->SetCheck(checked ? 1 : 0, 0);
}

void CTemplatePanel::ShowControl(int id, bool show) {
  if (DialogControl* c = Find(id)) c->hidden = !show;
  if (SWindowBase* node = Node(id)) node->SetVisible(show ? 1 : 0);
  Invalidate();
}

bool CTemplatePanel::IsChecked(int id) const {
  if (auto* button = dynamic_cast<SButton*>(Node(id))) return button->IsChecked();
  const DialogControl* c = Find(id);
  return c && c->checked;
}

// --- CTemplateDialog ---------------------------------------------------------------------------

// The message map names the messages of the window layer unqualified.
using namespace win;

BEGIN_MESSAGE_MAP(CTemplateDialog, SPopupDialog)
ON_WM_CREATE()
ON_WM_CLOSE()
END_MESSAGE_MAP()

CTemplateDialog::CTemplateDialog(std::vector<DialogControl> controls, double width, double height,
                                 std::wstring caption, win::LANGID language, HWND owner)
    : SPopupDialog(&panel, std::move(caption), win::CWnd::FromHandlePermanent(owner)),
      panel(std::move(controls), DialogFont(language)),
      _ownerWindow(owner),
      _captionFont(DialogFont(language)) {
  withButtons = 0;
  clientSize = SSize(width * kDialogUnitX + kFrameWidth, height * kDialogUnitY + kFrameHeight);
  UpdateScale();
}

CTemplateDialog::~CTemplateDialog() {
  if (m_hWnd) DestroyWindow();
}

SRect CTemplateDialog::ControlRectInWindow(const DialogControl& control) {
  SRect r = CTemplatePanel::ControlRect(control);
  r.Offset(kContentLeft, kContentTop);
  return r;
}

int CTemplateDialog::OnCreate(win::CREATESTRUCTW* cs) {
  // The title strip's pictures, where the toolkit would not find them.
  static const wchar_t* const kTitlePictures[6] = {
      L"/image/Launcher/call_icon_close_nor.png",   L"/image/Launcher/call_icon_close_over.png",
      L"/image/Launcher/call_icon_close_press.png", L"/image/Launcher/win_btn_minimize_nor.png",
      L"/image/Launcher/win_btn_minimize_over.png", L"/image/Launcher/win_btn_minimize_press.png",
  };
  for (int i = 0; i < 6; ++i)
    if (!titleBar.images[i]) titleBar.images[i] = SkinPicture(kTitlePictures[i]);
  panel.onCommand = [this](int id) { OnCommand(id); };
  if (SPopupDialog::OnCreate(cs) == -1) return -1;
  // Beside the close button: the strip is the design's width less the frame's edges.
  const SSize size(framePanel.designSize.width - kFrameWidth - 8 - 36, titleBar.captionHeight - 5);
  const SMargin at(8, 0, -1, -1);
  captionLabel.text = title;
  captionLabel.fixedSize = size;
  captionLabel.font = _captionFont.get();
  captionLabel.textFormat =
      int(win::DT_SINGLELINE | win::DT_VCENTER | win::DT_NOPREFIX | win::DT_END_ELLIPSIS);
  captionLabel.Create(L"DialogCaption", &titleBar, &at, size, 1, 0);
  return 0;
}

void CTemplateDialog::PlayShowAnimation() {
  if (_ownerWindow && win::IsWindow(_ownerWindow)) CenterWindow(win::CWnd::FromHandle(_ownerWindow));
  SPopupDialog::PlayShowAnimation();
}

int CTemplateDialog::ShowModal() {
  _ending = false;
  closing = 0;
  dialogResult = IDCANCEL;
  const HWND owner = _ownerWindow && win::IsWindow(_ownerWindow) ? _ownerWindow : nullptr;
  const bool disable = owner && win::IsWindowEnabled(owner);
  if (disable) win::EnableWindow(owner, FALSE);
  const int shown = DoModal();
  if (disable) {
    win::EnableWindow(owner, TRUE);
    win::SetForegroundWindow(owner);
  }
  return shown ? dialogResult : -1;
}

void CTemplateDialog::EndDialog(int result) {
  if (_ending || closing || !m_hWnd) return;
  _ending = true;
  dialogResult = result;
  PostMessage(WM_CLOSE);
}

void CTemplateDialog::OnCommand(int id) {
  if (id == IDOK || id == IDCANCEL) EndDialog(id);
}

void CTemplateDialog::OnCancel() { EndDialog(IDCANCEL); }

void CTemplateDialog::OnClose() {
  // The dialog's own end and the frame's closing run on; anything else asks the dialog.
  if (_ending || closing) {
    SDialogFrame::OnClose();
    return;
  }
  OnCancel();
}

void CTemplateDialog::Button_Clicked(SButton* button) {
  if (button == &titleBar.closeButton && !_ending && !closing) {
    OnCancel();
    return;
  }
  SPopupDialog::Button_Clicked(button);
}

// --- CDialogHost -------------------------------------------------------------------------------

bool CDialogHost::HasDisplay() { return win::backend::Chosen() == win::backend::Kind::X11; }

CDialogHost::CDialogHost() {
  if (!SDispatcher::GetInstance()) _dispatcher = std::make_unique<SDispatcher>();
  ReadDisplayValuesFromScreen();
  _animations = SAnimationEngine::IsEnabled();
  SAnimationEngine::SetEnabled(1);
  SAnimationEngine::ResetLastDrawTick();
}

CDialogHost::~CDialogHost() {
  SAnimationEngine::SetEnabled(_animations);
  _dispatcher.reset();
}
