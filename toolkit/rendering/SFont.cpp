#include "toolkit/rendering/SFont.h"

#include <cwchar>

#include "toolkit/rendering/SDisplayValues.h"

namespace {

constexpr SFontEntry kBuiltIn[] = {
    {501, -12, 0}, {502, -12, 0}, {503, -12, 0}, {504, -12, 0}, {505, -12, 0}, {506, 16, 0},  {507, 16, 1},
    {508, -12, 0}, {509, -20, 1}, {510, -13, 0}, {511, -13, 1}, {512, -12, 0}, {513, -12, 0}, {514, -12, 0},
    {515, -12, 0}, {516, -12, 0}, {517, -12, 0}, {518, -12, 0}, {519, -17, 1}, {520, -12, 0}, {521, -17, 1},
    {522, -12, 0}, {523, -13, 0}, {524, -12, 0}, {525, -12, 1}, {526, -13, 1}, {527, -11, 0}, {528, -13, 0},
    {529, -11, 0}, {530, -15, 1}, {531, -12, 0}, {532, -14, 0}, {533, -15, 1}, {534, -12, 0}, {535, -14, 1},
    {536, -12, 0}, {537, -11, 0}, {538, -12, 0}, {539, -12, 0}, {540, -11, 0}, {541, -12, 0}, {542, -11, 0},
    {543, -12, 0}, {544, -12, 1}, {545, -16, 1}, {546, -13, 1}, {547, -13, 1}, {548, -13, 0}, {549, -12, 0},
    {550, -12, 0}, {551, -12, 0}, {552, -12, 0}, {553, -13, 0}, {554, -12, 0}, {555, -12, 0}, {556, -12, 0},
    {557, -13, 0}, {558, -13, 1}, {559, -13, 1}, {560, -12, 0}, {561, -12, 0}, {562, -12, 0}, {563, -12, 0},
    {564, -13, 1}, {565, -13, 0}, {566, -13, 1}, {567, -16, 1}, {568, -13, 0}, {569, -13, 1}, {570, -12, 0},
    {571, -12, 1}, {572, -18, 1}, {573, -12, 0}, {574, -12, 1}, {575, -12, 0}, {576, -11, 0}, {577, -12, 1},
};
static_assert(sizeof(kBuiltIn) / sizeof(kBuiltIn[0]) == 77);

LOGFONTW MakeLogFont(const wchar_t* faceName, int height, int weight, int underline) {
  LOGFONTW lf{};
  lf.lfHeight = height;
  lf.lfWeight = weight;
  lf.lfUnderline = BYTE(underline);
  if (faceName) wcsncpy(lf.lfFaceName, faceName, win::LF_FACESIZE - 1);
  return lf;
}

}  // namespace

std::map<unsigned, std::unique_ptr<SFont>> SFontTable::_fonts;
std::wstring SFontTable::_defaultFace = L"Segoe UI";
int SFontTable::_rightToLeft = 0;

std::shared_ptr<SFont> SFont::Create(const wchar_t* faceName, int height, int weight, int underline) {
  return std::make_shared<SFont>(MakeLogFont(faceName, height, weight, underline));
}

SFont::SFont(const LOGFONTW& logFont) : _scale(GetDisplayValues().fontScale), _logFont(logFont) {}

SFont::~SFont() {
  if (_handle) win::DeleteObject(_handle);
}

HFONT SFont::GetHFont(double scale) {
  double s = scale;
  if (s == 0.0) s = _scale != 0.0 ? _scale : GetDisplayValues().fontScale;
  if (s == _scale && _handle) return _handle;
  if (_handle) win::DeleteObject(_handle);
  LOGFONTW scaled = _logFont;
  scaled.lfHeight = LONG(((s - 1) * 0.9 + 1) * _logFont.lfHeight);
  _handle = win::CreateFontIndirectW(&scaled);
  _scale = s;
  return _handle;
}

std::wstring SFontTable::GetFaceName(const std::wstring& tag) {
  auto has = [&](const wchar_t* part) { return tag.find(part) != std::wstring::npos; };
  if (has(L"ko-KR")) return L"Malgun Gothic";
  if (has(L"zh-TW") || has(L"zh-CN") || has(L"zh-HK")) return L"SimSun";
  if (has(L"ja-JP")) return L"Meiryo UI";
  return L"Segoe UI";
}

void SFontTable::Initialize(const std::wstring& tag, int count, const SFontEntry* entries) {
  _defaultFace = GetFaceName(tag);
  _rightToLeft = tag.find(L"ar-AE") != std::wstring::npos || tag.find(L"he-IL") != std::wstring::npos ? 1 : 0;
  constexpr int builtIn = int(sizeof(kBuiltIn) / sizeof(kBuiltIn[0]));
  if (count >= 1) {
    AddFonts(count, entries, 0);
    AddFonts(builtIn, kBuiltIn, 1);
  } else {
    AddFonts(builtIn, kBuiltIn, 0);
  }
}

int SFontTable::AddFonts(int count, const SFontEntry* entries, int skipExisting) {
  if (count < 1 || !entries) return 0;
  for (int i = 0; i < count; ++i) {
    const SFontEntry& e = entries[i];
    if (_fonts.count(unsigned(e.id))) {
      if (skipExisting == 0) return 0;
      continue;
    }
    _fonts.emplace(unsigned(e.id),
                   std::make_unique<SFont>(MakeLogFont(_defaultFace.c_str(), e.height,
                                                       e.bold ? win::FW_BOLD : win::FW_NORMAL, 0)));
  }
  return 1;
}

SFont* SFontTable::GetFont(unsigned id) {
  auto it = _fonts.find(id);
  return it == _fonts.end() ? nullptr : it->second.get();
}

void SFontTable::Clear() {
  _fonts.clear();
  _defaultFace = L"Segoe UI";
  _rightToLeft = 0;
}
