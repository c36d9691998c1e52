#include "installer/wizpane/pane/CWndGuid.h"

#include "installer/wizpane/pane/CWizpaneApp.h"
#include "toolkit/controls/SButton.h"
#include "toolkit/rendering/SDC.h"
#include "toolkit/rendering/SFont.h"
#include "toolkit/rendering/SImage.h"

namespace wizpane {
namespace {

constexpr unsigned kPageColour = 0xF9F9F9;  // RGB 249, 249, 249
constexpr unsigned kTextColour = 0x492607;  // RGB 7, 38, 73

// A picture's size in logical units; a missing one is 0 x 0.
SSize SizeOf(const std::unique_ptr<SImage>& picture) {
  if (!picture) return SSize(0, 0);
  return SSize(picture->GetPixelWidth() / picture->GetScale(), picture->GetPixelHeight() / picture->GetScale());
}

void DrawRecord(SDC* dc, const CWndGuid::ButtonRecord& record) {
  if (!record.visible || record.state < 0 || record.state > 2) return;
  SImage* picture = record.pictures[record.state].get();
  if (!picture) return;
  const SPoint at(record.rect.left, record.rect.top);
  const SSize size(record.rect.Width(), record.rect.Height());
  dc->DrawImage(picture, &at, &size, 0, 0);
}

}  // namespace

CWndGuid::CWndGuid(int* tickCounter)
    : _font(SFont::Create(L"Tahoma", -13, 700, 0)), _tickCounter(tickCounter) {}

CWndGuid::~CWndGuid() = default;

void CWndGuid::OnCreate() {
  const unsigned arrows[2][3] = {{2006, 2007, 2008}, {2009, 2010, 2011}};
  for (int state = 0; state < 3; ++state) {
    left.pictures[state] = LoadPngResource(arrows[0][state]);
    right.pictures[state] = LoadPngResource(arrows[1][state]);
    for (ButtonRecord& dot : dots) dot.pictures[state] = LoadPngResource(2034 + unsigned(state));
  }
  dots[0].state = kPressed;
  left.visible = right.visible = true;
}

void CWndGuid::OnSize(int width, int height) {
  const SSize leftSize = SizeOf(left.pictures[0]);
  const SSize rightSize = SizeOf(right.pictures[0]);
  const double top = double(int(height - leftSize.height) / 2);
  left.rect = SRect(10, top, 10 + leftSize.width, top + leftSize.height);
  const double rightTop = double(int(height - rightSize.height) / 2);
  right.rect = SRect(width - 10 - rightSize.width, rightTop, width - 10, rightTop + rightSize.height);
  const int a = int(width - SizeOf(dots[0].pictures[0]).width) / 2;
  for (int i = 0; i < 3; ++i) {
    const double x = a - 25 + 25 * i;
    dots[i].rect = SRect(x, height - 20, x + 10, height - 10);
    dots[i].visible = true;
  }
  textRect = SRect(10, 10, width - 10, 60);
  _wrapped.clear();
}

void CWndGuid::SetText(const std::wstring& text) {
  _text = text;
  _wrapped.clear();
}

void CWndGuid::AddPage(unsigned pictureId, const std::wstring& text) {
  if (_pageCount >= kMaxPages) return;
  _pagePictures[_pageCount] = LoadPngResource(pictureId);
  _pageTexts[_pageCount] = text;
  SetText(_pageTexts[_current]);
  ++_pageCount;
}

void CWndGuid::ShowPage(int index) {
  _current = index;
  SetText(_pageTexts[_current]);
  if (_tickCounter) *_tickCounter = 0;
  for (ButtonRecord& dot : dots) dot.state = kNormal;
  dots[_current % 3].state = kPressed;
  Invalidate();
}

void CWndGuid::NextPage() {
  if (_pageCount > 0) ShowPage((_current + 1) % _pageCount);
}

void CWndGuid::PreviousPage() {
  if (_pageCount > 0) ShowPage((_current + _pageCount - 1) % _pageCount);
}

std::wstring CWndGuid::WrapText() const {
  const double limit = textRect.Width();
  const std::wstring& text = _text;
  const size_t n = text.size();
  std::vector<std::wstring> lines;
  size_t s = 0, i = 0;
  while (i < n) {
    // The character at a line's start is never itself a break.
    if (i == s) {
      ++i;
      continue;
    }
    const wchar_t c = text[i];
    if (c == L'\r') {
      lines.push_back(text.substr(s, i - s));
      i += 2;
      s = i;
    } else if (c == L'\n') {
      lines.push_back(text.substr(s, i - s));
      i += 1;
      s = i;
    } else if (MeasureCaption(text.substr(s, i - s + 1), _font.get()).width > limit) {
      const size_t blank = text.rfind(L' ', i);
      size_t j = blank;
      if (blank == std::wstring::npos || blank <= s || blank - s < 10) j = i - 1;
      lines.push_back(text.substr(s, j - s + 1));
      i = j + 1;
      s = i;
    }
    ++i;
  }
  if (s < i && s < n) lines.push_back(text.substr(s));
  std::wstring joined;
  for (const std::wstring& line : lines) joined += line + L"\r\n";
  const size_t first = joined.find_first_not_of(L"\r\n");
  if (first == std::wstring::npos) return std::wstring();
  return joined.substr(first, joined.find_last_not_of(L"\r\n") - first + 1);
}

void CWndGuid::OnRender(SDC* dc) {
  if (!dc) return;
  if (_pageCount > 0) {
    dc->FillRectangle(WholeLocalRect(this), kPageColour, 0);
    if (const auto& picture = _pagePictures[_current]) {
      const SPoint at(SizeOf(left.pictures[0]).width + 10, 40);
      const SSize size = SizeOf(picture);
      dc->DrawImage(picture.get(), &at, &size, 0, 0);
    }
  }
  DrawRecord(dc, left);
  DrawRecord(dc, right);
  if (_wrapped.empty()) _wrapped = WrapText();
  dc->DrawText(_wrapped, textRect, win::DT_LEFT | win::DT_TOP | win::DT_NOPREFIX, _font.get(), kTextColour, 1, 0, 0,
               0);
  for (const ButtonRecord& dot : dots) DrawRecord(dc, dot);
}

void CWndGuid::ArrowsNormal() { left.state = right.state = kNormal; }

int CWndGuid::OnMouseMove(const SEvent& event) {
  if (_pressed) return 1;
  ArrowsNormal();
  if (left.Contains(event.point))
    left.state = kHover;
  else if (right.Contains(event.point))
    right.state = kHover;
  Invalidate();
  return 1;
}

int CWndGuid::OnLButtonDown(const SEvent& event) {
  SetCapture(this);
  if (!_pressed) {
    ArrowsNormal();
    if (left.Contains(event.point))
      left.state = kPressed;
    else if (right.Contains(event.point))
      right.state = kPressed;
    _pressed = true;
  }
  Invalidate();
  return 1;
}

int CWndGuid::OnLButtonUp(const SEvent& event) {
  ReleaseCapture();
  if (!_pressed) return 1;
  _pressed = false;
  ArrowsNormal();
  // A press that began elsewhere and ends over an arrow turns the page too.
  if (left.Contains(event.point)) {
    left.state = kHover;
    PreviousPage();
  } else if (right.Contains(event.point)) {
    right.state = kHover;
    NextPage();
  } else {
    Invalidate();
  }
  return 1;
}

}  // namespace wizpane
