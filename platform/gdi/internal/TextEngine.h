// Lays text out in lines, as both GDI's DrawTextW and GDI+'s DrawString need it: prefix
// marks, explicit line breaks, word wrapping, a line cut to fit with an ellipsis, and
// whole-pixel line metrics from the font.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "platform/gdi/internal/Objects.h"

#include <cairo.h>
#include <pango/pango.h>

namespace win::gdi {

struct TextRequest {
  std::wstring text;
  const FontSpec* font = nullptr;
  bool prefixes = false;     // '&' underlines the next character; "&&" is '&'
  bool singleLine = false;   // CR and LF do not break (they are dropped)
  int wrapWidth = -1;        // > 0: break between words to fit; a wider word stays whole
  int fitWidth = -1;         // >= 0 with an ellipsis: each line wider than this is cut
  std::wstring ellipsis;     // what a cut line ends with
  int maxLines = -1;         // > 0 with an ellipsis: lines past it go, the last one is cut
  bool rightToLeft = false;  // base direction of every line
};

struct TextLine {
  PangoLayout* layout = nullptr;  // owned, one line
  int width = 0;                  // logical width in pixels
};

class TextBlock {
 public:
  explicit TextBlock(const TextRequest& request);
  ~TextBlock();
  TextBlock(const TextBlock&) = delete;
  TextBlock& operator=(const TextBlock&) = delete;

  const std::vector<TextLine>& Lines() const { return _lines; }
  int LineHeight() const { return _font->LineHeight(); }
  int Height() const { return int(_lines.size()) * LineHeight(); }
  int Width() const;
  // Draws one line with its logical left edge at x and its top at y, in the current source.
  void DrawLine(cairo_t* cr, size_t index, double x, double y) const;

 private:
  struct Piece {
    std::wstring text;
    int underline = -1;  // index in text of the prefixed character
  };
  TextLine Make(const Piece& piece) const;
  int WidthOf(const Piece& piece) const;
  void CutToFit(Piece& piece, int width, const std::wstring& ellipsis) const;

  std::unique_lock<std::recursive_mutex> _hold;  // Pango is in use for the block's whole life
  const FontSpec* _font;
  PangoContext* _context = nullptr;  // owned: the lines keep its direction
  std::vector<TextLine> _lines;
};

}  // namespace win::gdi
