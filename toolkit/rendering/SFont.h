// Fonts of the toolkit: a LOGFONTW and the font handle made for the scale it was last drawn
// at, and the process-wide table of fonts by id that the application fills once for its UI
// language. UI thread.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "platform/gdi/WinGdi.h"

class SFont {
 public:
  // handle null, scale = the program's font scale.
  static std::shared_ptr<SFont> Create(const wchar_t* faceName, int height, int weight, int underline);
  explicit SFont(const LOGFONTW& logFont);
  ~SFont();
  SFont(const SFont&) = delete;
  SFont& operator=(const SFont&) = delete;

  // The handle for a scale, made again whenever the scale changes: the height grows by nine
  // tenths of the extra scale. 0 means the font's own scale (or the program's font scale
  // when that is 0 too); a font that has no handle yet gets one at that scale.
  HFONT GetHFont(double scale);
  double GetScale() const { return _scale; }
  const LOGFONTW& GetLogFont() const { return _logFont; }

 private:
  HFONT _handle = nullptr;  // owned
  double _scale;
  LOGFONTW _logFont{};
};

struct SFontEntry {
  int id;
  int height;  // lfHeight
  int bold;    // non-zero: weight 700, else 400
};

class SFontTable {
 public:
  // "Malgun Gothic" for a tag containing "ko-KR", "SimSun" for "zh-TW", "zh-CN" or "zh-HK",
  // "Meiryo UI" for "ja-JP", else "Segoe UI".
  static std::wstring GetFaceName(const std::wstring& languageTag);
  // Face and direction from the tag, then the caller's entries, then the built-in ones
  // (ids 501 to 577) where the caller gave none. Before any window exists.
  static void Initialize(const std::wstring& languageTag, int count, const SFontEntry* entries);
  // 1; 0 for a count below 1, or when an id exists and skipExisting is 0 (the entries before
  // it stay registered).
  static int AddFonts(int count, const SFontEntry* entries, int skipExisting);
  // Null for an id that is not registered.
  static SFont* GetFont(unsigned id);
  static const std::wstring& GetDefaultFace() { return _defaultFace; }
  static int IsRightToLeft() { return _rightToLeft; }
  // Forgets every font and goes back to "Segoe UI", left to right: for tests.
  static void Clear();

 private:
  static std::map<unsigned, std::unique_ptr<SFont>> _fonts;
  static std::wstring _defaultFace;
  static int _rightToLeft;
};
