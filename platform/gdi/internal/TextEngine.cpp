#include "platform/gdi/internal/TextEngine.h"

#include <algorithm>

#include "platform/gdi/internal/Fonts.h"
#include "platform/text/Convert.h"

#include <pango/pangocairo.h>

namespace win::gdi {

namespace {

struct Marked {
  std::wstring text;
  std::vector<size_t> underlines;
};

Marked TakePrefixes(const std::wstring& text, bool prefixes) {
  Marked out;
  if (!prefixes) {
    out.text = text;
    return out;
  }
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != L'&') {
      out.text += text[i];
      continue;
    }
    if (i + 1 >= text.size()) break;  // a trailing mark prefixes nothing
    if (text[i + 1] != L'&') out.underlines.push_back(out.text.size());
    out.text += text[++i];
  }
  return out;
}

bool IsBreak(wchar_t c) { return c == L'\r' || c == L'\n'; }

}  // namespace

TextBlock::TextBlock(const TextRequest& request)
    : _hold(LockText()), _font(request.font ? request.font : &DefaultFont()) {
  _context = pango_font_map_create_context(SharedFontMap());
  pango_cairo_context_set_font_options(_context, pango_cairo_context_get_font_options(SharedContext()));
  pango_cairo_context_set_resolution(_context, 96.0);
  pango_context_set_base_dir(_context, request.rightToLeft ? PANGO_DIRECTION_RTL : PANGO_DIRECTION_LTR);

  Marked marked = TakePrefixes(request.text, request.prefixes);
  if (marked.text.empty()) return;

  // Paragraphs, each with the offset of its first character in the marked text.
  std::vector<std::pair<size_t, std::wstring>> paragraphs;
  if (request.singleLine) {
    std::wstring joined;
    std::vector<size_t> kept;  // new offset of each old one, for the prefixes
    for (size_t i = 0; i < marked.text.size(); ++i) {
      kept.push_back(joined.size());
      if (!IsBreak(marked.text[i])) joined += marked.text[i];
    }
    for (size_t& u : marked.underlines) u = kept[u];
    marked.text = joined;
    paragraphs.emplace_back(0, joined);
  } else {
    size_t start = 0;
    for (size_t i = 0; i <= marked.text.size(); ++i) {
      if (i < marked.text.size() && !IsBreak(marked.text[i])) continue;
      paragraphs.emplace_back(start, marked.text.substr(start, i - start));
      if (i + 1 < marked.text.size() && marked.text[i] == L'\r' && marked.text[i + 1] == L'\n') ++i;
      start = i + 1;
    }
  }

  auto underlineIn = [&](size_t begin, size_t length) {
    for (size_t u : marked.underlines)
      if (u >= begin && u < begin + length) return int(u - begin);
    return -1;
  };

  std::vector<Piece> pieces;
  for (auto& [offset, text] : paragraphs) {
    if (request.wrapWidth <= 0 || text.empty()) {
      pieces.push_back({text, underlineIn(offset, text.size())});
      continue;
    }
    std::string utf8 = WideToUtf8(text);
    PangoLayout* layout = pango_layout_new(_context);
    pango_layout_set_auto_dir(layout, FALSE);
    pango_layout_set_font_description(layout, _font->description);
    pango_layout_set_text(layout, utf8.c_str(), int(utf8.size()));
    pango_layout_set_width(layout, request.wrapWidth * PANGO_SCALE);
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD);
    int count = pango_layout_get_line_count(layout);
    for (int k = 0; k < count; ++k) {
      PangoLayoutLine* line = pango_layout_get_line_readonly(layout, k);
      size_t begin = g_utf8_pointer_to_offset(utf8.c_str(), utf8.c_str() + line->start_index);
      size_t end = g_utf8_pointer_to_offset(utf8.c_str(), utf8.c_str() + line->start_index + line->length);
      std::wstring piece = text.substr(begin, end - begin);
      // The blanks where a line was broken take no room on either line.
      if (k + 1 < count)
        while (!piece.empty() && iswspace(piece.back())) piece.pop_back();
      pieces.push_back({piece, underlineIn(offset + begin, piece.size())});
    }
    g_object_unref(layout);
  }

  if (!request.ellipsis.empty()) {
    if (request.maxLines > 0 && int(pieces.size()) > request.maxLines) {
      // The last line that shows takes what is left, cut to fit.
      Piece& last = pieces[request.maxLines - 1];
      for (size_t i = request.maxLines; i < pieces.size(); ++i) last.text += L" " + pieces[i].text;
      pieces.resize(request.maxLines);
      if (request.fitWidth >= 0)
        CutToFit(pieces.back(), request.fitWidth, request.ellipsis);
      else
        pieces.back().text += request.ellipsis;
    }
    if (request.fitWidth >= 0)
      for (Piece& piece : pieces)
        if (WidthOf(piece) > request.fitWidth) CutToFit(piece, request.fitWidth, request.ellipsis);
  }

  for (const Piece& piece : pieces) _lines.push_back(Make(piece));
}

TextBlock::~TextBlock() {
  for (TextLine& line : _lines) g_object_unref(line.layout);
  g_object_unref(_context);
}

int TextBlock::Width() const {
  int width = 0;
  for (const TextLine& line : _lines) width = std::max(width, line.width);
  return width;
}

TextLine TextBlock::Make(const Piece& piece) const {
  std::string utf8 = WideToUtf8(piece.text);
  TextLine line;
  line.layout = pango_layout_new(_context);
  pango_layout_set_auto_dir(line.layout, FALSE);
  pango_layout_set_font_description(line.layout, _font->description);
  pango_layout_set_text(line.layout, utf8.c_str(), int(utf8.size()));
  PangoAttrList* attributes = pango_attr_list_new();
  if (_font->underline) pango_attr_list_insert(attributes, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
  if (_font->strikeOut) pango_attr_list_insert(attributes, pango_attr_strikethrough_new(TRUE));
  if (piece.underline >= 0) {
    PangoAttribute* mark = pango_attr_underline_new(PANGO_UNDERLINE_SINGLE);
    mark->start_index = unsigned(WideToUtf8(piece.text.substr(0, piece.underline)).size());
    mark->end_index = unsigned(WideToUtf8(piece.text.substr(0, piece.underline + 1)).size());
    pango_attr_list_insert(attributes, mark);
  }
  pango_layout_set_attributes(line.layout, attributes);
  pango_attr_list_unref(attributes);
  PangoRectangle logical;
  pango_layout_get_pixel_extents(line.layout, nullptr, &logical);
  line.width = logical.width;
  return line;
}

int TextBlock::WidthOf(const Piece& piece) const {
  TextLine line = Make(piece);
  g_object_unref(line.layout);
  return line.width;
}

void TextBlock::CutToFit(Piece& piece, int width, const std::wstring& ellipsis) const {
  // The longest head that still fits with the ellipsis; widths grow with the head.
  size_t low = 0, high = piece.text.size();
  while (low < high) {
    size_t mid = (low + high + 1) / 2;
    if (WidthOf({piece.text.substr(0, mid) + ellipsis, -1}) <= width)
      low = mid;
    else
      high = mid - 1;
  }
  piece.text = piece.text.substr(0, low) + ellipsis;
  if (piece.underline >= int(low)) piece.underline = -1;
}

void TextBlock::DrawLine(cairo_t* cr, size_t index, double x, double y) const {
  PangoLayoutLine* line = pango_layout_get_line_readonly(_lines[index].layout, 0);
  if (!line) return;
  PangoRectangle logical;
  pango_layout_line_get_pixel_extents(line, nullptr, &logical);
  cairo_move_to(cr, x - logical.x, y + _font->ascent);
  pango_cairo_show_layout_line(cr, line);
}

}  // namespace win::gdi
