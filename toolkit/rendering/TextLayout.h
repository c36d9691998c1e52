// Measuring text with the font that will draw it, breaking it into lines that fit a width
// (words first, then characters of a word that is too long), cutting the last line with
// "..." when the lines run out, and counting lines. Sizes are logical units unless device
// units are asked for. UI thread.
#pragma once

#include <list>
#include <string>

#include "toolkit/core/SGeometry.h"
#include "platform/gdi/WinGdi.h"

class SDC;
class SFont;

// The rectangle the text needs: DrawTextW's DT_CALCRECT answer one pixel larger each way,
// in logical units (the font's scale) unless deviceUnits. Empty for an empty text, a null
// or empty rectangle, a null font or a failed measurement.
SRect MeasureText(const std::wstring& text, const SRect* rect, UINT format, SFont* font, int deviceUnits);
// Runs of characters that are not white space.
std::list<std::wstring> SplitTextIntoWords(const std::wstring& text);
// The pieces between line feeds; empty pieces are dropped, carriage returns kept.
std::list<std::wstring> SplitTextIntoLines(const std::wstring& text);
// Appends the pieces of one line wrapped to the rectangle's width; each piece keeps the
// space after its last word.
void WrapTextLine(const std::wstring& text, const SRect& rect, SFont* font, std::list<std::wstring>& out);
int GetTextLineCount(const std::wstring& text, SFont* font, const SRect& rect);
// How many leading characters fill the width exactly or stay within it; -1 when the whole
// text is narrower.
int FitCharCount(const std::wstring& text, double width, SFont* font);
// A caption's first line (whole words where they fit) and the rest.
void SplitFirstLine(const std::wstring& text, double width, SFont* font, std::wstring& first,
                    std::wstring& rest);
// At most maxLines lines of lineHeight, the last one cut with "..." when text is left.
void DrawWrappedText(SDC* dc, SRect rect, const std::wstring& text, UINT format, SFont* font, unsigned colour,
                     int maxLines, int lineHeight);
// The caption on its first line and, when it does not fit, the rest on line secondLine.
void DrawCaptionTwoLines(SDC* dc, const SRect& rect, const std::wstring& text, UINT format, SFont* font,
                         unsigned colour, int secondLine, int lineHeight, int centred);
