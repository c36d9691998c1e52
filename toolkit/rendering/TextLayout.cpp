#include "toolkit/rendering/TextLayout.h"

#include <cwctype>
#include <vector>

#include "toolkit/rendering/SDC.h"
#include "toolkit/rendering/SFont.h"

namespace {

double WidthOf(const std::wstring& text, const SRect& rect, SFont* font) {
  return MeasureText(text, &rect, 0, font, 0).Width();
}

// Caption measurements: a large box, centred, as a single caption is laid out.
double CaptionWidth(const std::wstring& text, SFont* font) {
  SRect box(0, 0, 1000, 1000);
  return MeasureText(text, &box, win::DT_CENTER, font, 0).Width();
}

void Draw(SDC* dc, const std::wstring& text, const SRect& rect, UINT format, SFont* font, unsigned colour) {
  dc->DrawText(text, rect, format, font, colour, 1, 0, 0, 0);
}

}  // namespace

SRect MeasureText(const std::wstring& text, const SRect* rect, UINT format, SFont* font, int deviceUnits) {
  if (text.empty() || !rect || rect->Width() <= 0 || rect->Height() <= 0 || !font) return SRect();
  HFONT hfont = font->GetHFont(0);
  HDC screen = win::GetDC(nullptr);
  if (!screen) return SRect();
  HGDIOBJ previous = win::SelectObject(screen, hfont);
  RECT c{LONG(rect->left), LONG(rect->top), LONG(rect->right), LONG(rect->bottom)};
  int drawn = win::DrawTextW(screen, text.c_str(), -1, &c, format | win::DT_CALCRECT);
  if (previous) win::SelectObject(screen, previous);
  win::ReleaseDC(nullptr, screen);
  if (drawn == 0) return SRect();
  double w = c.right - c.left + 1, h = c.bottom - c.top + 1;
  if (!deviceUnits) {
    w /= font->GetScale();
    h /= font->GetScale();
  }
  return SRect(c.left, c.top, c.left + w, c.top + h);
}

std::list<std::wstring> SplitTextIntoWords(const std::wstring& text) {
  std::list<std::wstring> words;
  std::wstring word;
  for (wchar_t c : text) {
    if (iswspace(c)) {
      if (!word.empty()) words.push_back(word);
      word.clear();
    } else {
      word += c;
    }
  }
  if (!word.empty()) words.push_back(word);
  return words;
}

std::list<std::wstring> SplitTextIntoLines(const std::wstring& text) {
  std::list<std::wstring> lines;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(L'\n', start);
    if (end == std::wstring::npos) end = text.size();
    if (end > start) lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

void WrapTextLine(const std::wstring& text, const SRect& rect, SFont* font, std::list<std::wstring>& out) {
  const int c = int(rect.Width());
  const int tolerance = c / 5;
  if (WidthOf(text, rect, font) <= c) {
    out.push_back(text);
    return;
  }
  std::list<std::wstring> words = SplitTextIntoWords(text);
  std::wstring line;
  for (auto it = words.begin(); it != words.end();) {
    const std::wstring& word = *it;
    std::wstring prev = line;
    line += word;
    if (c > 0 && WidthOf(line, rect, font) > c) {
      if (c - WidthOf(prev, rect, font) > tolerance) {
        // Break the word by characters; each piece takes at least one.
        std::wstring piece = prev;
        size_t k = 0;
        while (k < word.size()) {
          if (WidthOf(piece + word[k], rect, font) > c) break;
          piece += word[k++];
        }
        if (k == 0) piece += word[k++];
        out.push_back(piece);
        std::wstring restOfWord = word.substr(k);
        auto next = std::next(it);
        if (!restOfWord.empty()) words.insert(next, restOfWord);
        it = std::next(it);
        line.clear();
      } else {
        out.push_back(prev);
        line.clear();  // the same word again, on a new line
      }
      continue;
    }
    line += L' ';
    ++it;
  }
  out.push_back(line);
}

int GetTextLineCount(const std::wstring& text, SFont* font, const SRect& rect) {
  if (text.empty()) return 0;
  int count = 0;
  for (const std::wstring& line : SplitTextIntoLines(text)) {
    std::list<std::wstring> pieces;
    WrapTextLine(line, rect, font, pieces);
    count += int(pieces.size());
  }
  return count;
}

int FitCharCount(const std::wstring& text, double width, SFont* font) {
  for (size_t i = 1;; ++i) {
    if (i > text.size()) return -1;
    double w = CaptionWidth(text.substr(0, i), font);
    if (w == width) return int(i);
    if (w > width) return int(i) - 1;
  }
}

void SplitFirstLine(const std::wstring& text, double width, SFont* font, std::wstring& first,
                    std::wstring& rest) {
  first.clear();
  rest.clear();
  std::vector<std::wstring> fields;
  size_t start = 0;
  for (;;) {
    size_t space = text.find(L' ', start);
    fields.push_back(text.substr(start, space == std::wstring::npos ? std::wstring::npos : space - start));
    if (space == std::wstring::npos) break;
    start = space + 1;
  }
  std::wstring candidate;
  for (size_t i = 0; i < fields.size(); ++i) {
    candidate = i == 0 ? fields[0] : candidate + L" " + fields[i];
    if (CaptionWidth(candidate, font) > width) {
      rest = text.substr(first.size());
      break;
    }
    first = candidate;
  }
  if (first.empty()) {
    int n = std::max(0, FitCharCount(text, width, font));
    first = text.substr(0, size_t(n));
    rest = text.substr(size_t(n));
  }
}

void DrawWrappedText(SDC* dc, SRect rect, const std::wstring& text, UINT format, SFont* font, unsigned colour,
                     int maxLines, int lineHeight) {
  if (text.empty()) return;
  std::list<std::wstring> lines = SplitTextIntoLines(text);
  if (lines.empty()) return;
  std::wstring last = lines.back();
  lines.pop_back();
  std::wstring joined;
  for (const std::wstring& line : lines) joined += line + L"\n";
  int d = GetTextLineCount(joined, font, rect);
  Draw(dc, joined, SRect(rect.left, rect.top, rect.right, rect.top + d * lineHeight), format, font, colour);
  maxLines -= d;
  rect.top += d * lineHeight;

  std::list<std::wstring> pieces;
  WrapTextLine(last, rect, font, pieces);
  const int m = maxLines, n = int(pieces.size());
  auto lineRect = [&](int k) {
    return SRect(rect.left, rect.top + k * lineHeight, rect.right, rect.top + (k + 1) * lineHeight);
  };
  if (m < 1) return;
  if (m > n) {
    Draw(dc, last, rect, format, font, colour);
    return;
  }
  int k = 0;
  for (auto it = pieces.begin(); k < m; ++it, ++k) {
    std::wstring piece = *it;
    if (m < n && k == m - 1) {
      if (piece.size() >= 3) piece.resize(piece.size() - 3);
      piece += L"...";
    }
    Draw(dc, piece, lineRect(k), format, font, colour);
  }
}

void DrawCaptionTwoLines(SDC* dc, const SRect& rect, const std::wstring& text, UINT format, SFont* font,
                         unsigned colour, int secondLine, int lineHeight, int centred) {
  if (CaptionWidth(text, font) <= rect.Width()) {
    Draw(dc, text, rect, format, font, colour);
    return;
  }
  std::wstring first, rest;
  SplitFirstLine(text, rect.Width(), font, first, rest);
  Draw(dc, first, SRect(rect.left, rect.top, rect.right, rect.top + lineHeight), format, font, colour);
  if (!rest.empty() && rest[0] == L' ') rest.erase(0, 1);
  double top = rect.top + (secondLine - 1) * lineHeight;
  Draw(
      dc, rest, SRect(rect.left, top, rect.right, top + lineHeight),
      centred ? (win::DT_WORD_ELLIPSIS | win::DT_VCENTER | win::DT_CENTER) : (format | win::DT_WORD_ELLIPSIS),
      font, colour);
}
