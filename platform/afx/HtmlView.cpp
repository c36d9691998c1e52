#include "platform/afx/HtmlView.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cairo.h>

#include <algorithm>
#include <cwchar>
#include <unordered_map>

#include "platform/afx/MessageCrackers.h"
#include "platform/afx/WinApp.h"
#include "platform/fs/Fs.h"
#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/Presentation.h"
#include "platform/text/Convert.h"
#include "platform/text/DebugOutput.h"
#include "platform/win/Monitors.h"

namespace win {
namespace {

// ---- the page's text ------------------------------------------------------------------------

struct NamedEntity {
  const wchar_t* name;
  wchar_t value;
};
constexpr NamedEntity kEntities[] = {
    {L"amp", L'&'},     {L"lt", L'<'},      {L"gt", L'>'},      {L"quot", L'"'},    {L"apos", L'\''},
    {L"nbsp", 0xA0},    {L"copy", 0xA9},    {L"reg", 0xAE},     {L"trade", 0x2122}, {L"hellip", 0x2026},
    {L"mdash", 0x2014}, {L"ndash", 0x2013}, {L"lsquo", 0x2018}, {L"rsquo", 0x2019}, {L"ldquo", 0x201C},
    {L"rdquo", 0x201D}, {L"laquo", 0xAB},   {L"raquo", 0xBB},   {L"bull", 0x2022},  {L"middot", 0xB7},
    {L"euro", 0x20AC},  {L"deg", 0xB0},     {L"times", 0xD7},   {L"shy", 0xAD},
};

bool IsAsciiAlpha(wchar_t c) { return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z'); }
bool IsAsciiDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }
bool IsHtmlSpace(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\n' || c == L'\r' || c == L'\f'; }
wchar_t Lower(wchar_t c) { return c >= L'A' && c <= L'Z' ? wchar_t(c - L'A' + L'a') : c; }

bool EqualsNoCase(std::wstring_view a, std::wstring_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](wchar_t x, wchar_t y) { return Lower(x) == Lower(y); });
}

// The character an entity at text[at] (which is '&') stands for, and its length; 0 when it
// is no entity, so that the '&' stands for itself.
size_t DecodeEntity(std::wstring_view text, size_t at, wchar_t& out) {
  const size_t end = text.find(L';', at + 1);
  if (end == std::wstring_view::npos || end - at > 33) return 0;
  const std::wstring_view body = text.substr(at + 1, end - at - 1);
  if (body.size() >= 2 && body[0] == L'#') {
    const bool hex = body[1] == L'x' || body[1] == L'X';
    const std::wstring_view digits = body.substr(hex ? 2 : 1);
    if (digits.empty()) return 0;
    uint32_t value = 0;
    for (wchar_t d : digits) {
      int v;
      if (IsAsciiDigit(d))
        v = d - L'0';
      else if (hex && Lower(d) >= L'a' && Lower(d) <= L'f')
        v = Lower(d) - L'a' + 10;
      else
        return 0;
      value = value * (hex ? 16 : 10) + uint32_t(v);
      if (value > 0x10FFFF) value = 0x110000;  // stays out of range, never wraps
    }
    const bool valid = value != 0 && value <= 0x10FFFF && !(value >= 0xD800 && value <= 0xDFFF);
    out = valid ? wchar_t(value) : wchar_t(0xFFFD);
    return end - at + 1;
  }
  for (const NamedEntity& e : kEntities)
    if (body == e.name) {
      out = e.value;
      return end - at + 1;
    }
  return 0;
}

std::wstring DecodeEntities(std::wstring_view text) {
  std::wstring out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    wchar_t c = text[i];
    if (c == L'&') {
      if (const size_t length = DecodeEntity(text, i, c)) {
        out.push_back(c);
        i += length - 1;
        continue;
      }
    }
    out.push_back(c);
  }
  return out;
}

// An address with a scheme ("https:", "file:") stands as it is; another is taken relative to
// the page's folder, or to its root for one that starts with '/'.
std::wstring ResolveLink(const std::wstring& href, std::wstring_view base) {
  size_t i = 0;
  if (!href.empty() && IsAsciiAlpha(href[0])) {
    while (i < href.size() && (IsAsciiAlpha(href[i]) || IsAsciiDigit(href[i]) || href[i] == L'+' ||
                               href[i] == L'-' || href[i] == L'.'))
      ++i;
    if (i < href.size() && href[i] == L':') return href;
  }
  if (href[0] == L'#') return std::wstring(base.substr(0, base.find(L'#'))) + href;
  const size_t scheme = base.find(L"://");
  if (scheme == std::wstring_view::npos) return href;
  const size_t root = base.find(L'/', scheme + 3);
  if (href[0] == L'/') return std::wstring(base.substr(0, root)) + href;
  const size_t folder = base.rfind(L'/');
  return std::wstring(base.substr(0, folder + 1)) + href;
}

class DocumentBuilder {
 public:
  explicit DocumentBuilder(std::wstring_view base) : _base(base) {}

  void Text(std::wstring_view text) {
    for (wchar_t c : DecodeEntities(text)) Char(c);
  }
  void Break() {
    _document.lines.push_back(std::move(_line));
    _line.clear();
    _pendingSpace = false;
  }
  void BreakIfContent() {
    if (!_line.empty()) Break();
  }
  void Link(const std::wstring& href, const std::wstring& target) {
    _link = !href.empty() && EqualsNoCase(target, L"_blank") ? ResolveLink(href, _base) : std::wstring();
  }
  void EndLink() { _link.clear(); }
  HtmlDocument Finish() {
    BreakIfContent();
    return std::move(_document);
  }

 private:
  void Char(wchar_t c) {
    if (IsHtmlSpace(c)) {
      _pendingSpace = !_line.empty();
      return;
    }
    if (c < 0x20 || c == 0x7F || c == 0xAD) return;
    if (_line.empty() || _line.back().link != _link) {
      // A blank between plain text and a link stays plain, so that no underline runs into it.
      if (_pendingSpace && !_link.empty()) {
        _line.back().text.push_back(L' ');
        _pendingSpace = false;
      }
      _line.push_back(HtmlSpan{L"", _link});
    }
    if (_pendingSpace) _line.back().text.push_back(L' ');
    _pendingSpace = false;
    _line.back().text.push_back(c);
  }

  std::wstring_view _base;
  HtmlDocument _document;
  std::vector<HtmlSpan> _line;
  std::wstring _link;
  bool _pendingSpace = false;
};

// The attributes of a tag's inside (after its name), names in lower case, values decoded.
std::vector<std::pair<std::wstring, std::wstring>> Attributes(std::wstring_view inside) {
  std::vector<std::pair<std::wstring, std::wstring>> out;
  size_t i = 0;
  const size_t n = inside.size();
  while (i < n) {
    while (i < n && (IsHtmlSpace(inside[i]) || inside[i] == L'/')) ++i;
    std::wstring name;
    while (i < n && !IsHtmlSpace(inside[i]) && inside[i] != L'=' && inside[i] != L'/')
      name.push_back(Lower(inside[i++]));
    while (i < n && IsHtmlSpace(inside[i])) ++i;
    std::wstring value;
    if (i < n && inside[i] == L'=') {
      ++i;
      while (i < n && IsHtmlSpace(inside[i])) ++i;
      if (i < n && (inside[i] == L'"' || inside[i] == L'\'')) {
        const wchar_t quote = inside[i++];
        const size_t end = std::min(inside.find(quote, i), n);
        value = DecodeEntities(inside.substr(i, end - i));
        i = end + 1;
      } else {
        const size_t start = i;
        while (i < n && !IsHtmlSpace(inside[i])) ++i;
        value = DecodeEntities(inside.substr(start, i - start));
      }
    }
    if (!name.empty()) out.emplace_back(std::move(name), std::move(value));
  }
  return out;
}

// Where the tag that starts at text[at] ends (the index after its '>'), quoted attribute
// values included; npos when it never ends.
size_t TagEnd(std::wstring_view text, size_t at) {
  wchar_t quote = 0;
  for (size_t i = at + 1; i < text.size(); ++i) {
    const wchar_t c = text[i];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == L'"' || c == L'\'') {
      quote = c;
    } else if (c == L'>') {
      return i + 1;
    }
  }
  return std::wstring_view::npos;
}

// Where the closing tag of a raw-text element starts, or npos.
size_t FindClosing(std::wstring_view text, size_t from, std::wstring_view name) {
  for (size_t i = text.find(L"</", from); i != std::wstring_view::npos; i = text.find(L"</", i + 2)) {
    const std::wstring_view candidate = text.substr(i + 2, name.size());
    const size_t after = i + 2 + name.size();
    if (EqualsNoCase(candidate, name) &&
        (after >= text.size() || IsHtmlSpace(text[after]) || text[after] == L'>' || text[after] == L'/'))
      return i;
  }
  return std::wstring_view::npos;
}

// An incomplete UTF-8 sequence at the end of a cut page goes, rather than showing as U+FFFD.
std::string_view WithoutCutSequence(std::string_view bytes) {
  size_t back = 0;
  while (back < 4 && back < bytes.size() && (uint8_t(bytes[bytes.size() - 1 - back]) & 0xC0) == 0x80) ++back;
  if (back < bytes.size()) {
    const uint8_t lead = uint8_t(bytes[bytes.size() - 1 - back]);
    const size_t need = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    if (lead >= 0xC0 && need > back + 1) return bytes.substr(0, bytes.size() - 1 - back);
  }
  return bytes;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The local path of a file: address (file:///p, file://localhost/p or file:/p, percent escapes
// decoded); empty for any other address, or one naming another host or holding a NUL.
std::string LocalPath(const std::wstring& url) {
  const std::string u = WideToUtf8(url);
  if (u.size() < 5 || !EqualsNoCase(Utf8ToWide(u.substr(0, 5)), L"file:")) return {};
  std::string rest = u.substr(5);
  if (rest.compare(0, 2, "//") == 0) {
    const size_t slash = rest.find('/', 2);
    if (slash == std::string::npos) return {};
    const std::string host = rest.substr(2, slash - 2);
    if (!host.empty() && !EqualsNoCase(Utf8ToWide(host), L"localhost")) return {};
    rest = rest.substr(slash);
  }
  rest = rest.substr(0, rest.find_first_of("?#"));
  std::string path;
  for (size_t i = 0; i < rest.size(); ++i) {
    if (rest[i] == '%' && i + 2 < rest.size() && HexValue(rest[i + 1]) >= 0 && HexValue(rest[i + 2]) >= 0) {
      path.push_back(char(HexValue(rest[i + 1]) * 16 + HexValue(rest[i + 2])));
      i += 2;
    } else {
      path.push_back(rest[i]);
    }
  }
  if (path.empty() || path[0] != '/' || path.find('\0') != std::string::npos) return {};
  return path;
}

void Say(const std::wstring& line) { OutputDebugStringW((L"[afx] CHtmlView::" + line).c_str()); }

// The page's bytes, at most limit of them; false (with the reason) for what is not a regular
// file that can be read.
bool ReadPage(const std::string& path, size_t limit, std::string& out, std::wstring& why) {
  // Non-blocking, so that a FIFO at the path cannot hold the UI thread.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    why = L"cannot be opened";
    return false;
  }
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    why = L"is not a regular file";
    return false;
  }
  out.resize(std::min<size_t>(limit, size_t(std::max<off_t>(st.st_size, 0)) + 1));
  size_t have = 0;
  while (have < out.size()) {
    const ssize_t n = read(fd, out.data() + have, out.size() - have);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    have += size_t(n);
  }
  close(fd);
  out.resize(have);
  return true;
}

}  // namespace

std::wstring HtmlDocument::Text() const {
  std::wstring out;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i) out.push_back(L'\n');
    for (const HtmlSpan& span : lines[i]) out += span.text;
  }
  return out;
}

HtmlDocument ParseHtmlPage(std::string_view page, std::wstring_view base) {
  const std::wstring text = Utf8ToWide(page);
  const std::wstring_view s = text;
  DocumentBuilder builder(base);
  size_t i = 0;
  while (i < s.size()) {
    const size_t lt = s.find(L'<', i);
    if (lt != i) {
      builder.Text(s.substr(i, lt == std::wstring_view::npos ? std::wstring_view::npos : lt - i));
      if (lt == std::wstring_view::npos) break;
      i = lt;
    }
    if (s.compare(i, 4, L"<!--") == 0) {
      const size_t end = s.find(L"-->", i + 4);
      i = end == std::wstring_view::npos ? s.size() : end + 3;
      continue;
    }
    const wchar_t next = i + 1 < s.size() ? s[i + 1] : 0;
    if (!IsAsciiAlpha(next) && next != L'/' && next != L'!' && next != L'?') {
      builder.Text(L"<");
      ++i;
      continue;
    }
    const size_t end = TagEnd(s, i);
    if (end == std::wstring_view::npos) break;  // an unfinished tag at the end shows nothing
    size_t j = i + 1;
    const bool closing = s[j] == L'/';
    if (closing) ++j;
    std::wstring name;
    while (j < end - 1 && (IsAsciiAlpha(s[j]) || IsAsciiDigit(s[j]))) name.push_back(Lower(s[j++]));
    const std::wstring_view inside = s.substr(j, end - 1 - j);
    i = end;
    if (name == L"br") {
      builder.Break();
    } else if (name == L"p" || name == L"li") {
      builder.BreakIfContent();
    } else if (name == L"a") {
      if (closing) {
        builder.EndLink();
      } else {
        std::wstring href, target;
        for (auto& [key, value] : Attributes(inside)) {
          if (key == L"href") href = value;
          if (key == L"target") target = value;
        }
        builder.Link(href, target);
      }
    } else if (!closing && (name == L"script" || name == L"style" || name == L"title") &&
               (inside.empty() || inside.back() != L'/')) {
      // What these hold is never text of the page.
      const size_t close = FindClosing(s, i, name);
      i = close == std::wstring_view::npos ? s.size() : close;
    }
  }
  return builder.Finish();
}

// ---- the view -------------------------------------------------------------------------------

// The page laid out at the view's width: pieces of text (runs without a blank within one
// span) at their places, the lines they sit on, and the fonts they are measured and drawn in.
struct CHtmlView::Layout {
  static constexpr int kMargin = 8;
  static constexpr COLORREF kLinkColour = RGB(0, 0, 238);

  struct Piece {
    size_t offset, length;  // in text
    int x, width;
    int link;  // index into links, or -1
  };
  struct Line {
    int y;
    size_t first, count;  // pieces
  };

  Layout() {
    HDC screen = GetDC(nullptr);
    LOGFONTW lf{};
    lf.lfHeight = -MulDiv(13, GetDeviceCaps(screen, LOGPIXELSY), 96);
    lf.lfWeight = FW_NORMAL;
    wcscpy(lf.lfFaceName, L"Segoe UI");
    font = CreateFontIndirectW(&lf);
    lf.lfUnderline = 1;
    underlined = CreateFontIndirectW(&lf);
    ReleaseDC(nullptr, screen);
    lineHeight = std::max(1, Measure(L"Ag", true)) + 2;
    space = std::max(1, Measure(L"x x", false) - Measure(L"xx", false));
  }
  ~Layout() {
    DeleteObject(font);
    DeleteObject(underlined);
  }
  Layout(const Layout&) = delete;
  Layout& operator=(const Layout&) = delete;

  // The width of a text in the plain font (a link's underline takes no room), or with height
  // its height.
  int Measure(const std::wstring& piece, bool height = false) {
    if (!height)
      if (auto found = widths.find(piece); found != widths.end()) return found->second;
    HDC screen = GetDC(nullptr);
    HGDIOBJ previous = SelectObject(screen, font);
    RECT r{0, 0, 0, 0};
    DrawTextW(screen, piece.c_str(), int(piece.size()), &r, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
    SelectObject(screen, previous);
    ReleaseDC(nullptr, screen);
    if (height) return r.bottom - r.top;
    widths.emplace(piece, r.right - r.left);
    return r.right - r.left;
  }

  void Build(const HtmlDocument& document, int width) {
    text.clear();
    links.clear();
    pieces.clear();
    lines.clear();
    std::unordered_map<std::wstring, int> linkIndex;
    int y = 0;
    for (const auto& docLine : document.lines) {
      Line line{y, pieces.size(), 0};
      int x = 0;
      // One word: pieces glued to each other, which wrap together.
      std::vector<Piece> word;
      int wordWidth = 0;
      bool spaceBefore = false;
      auto placeWord = [&] {
        if (word.empty()) return;
        int at = x + (x > 0 && spaceBefore ? space : 0);
        if (x > 0 && at + wordWidth > width) {
          line.count = pieces.size() - line.first;
          lines.push_back(line);
          y += lineHeight;
          line = Line{y, pieces.size(), 0};
          at = 0;
        }
        for (Piece& p : word) {
          p.x = at;
          at += p.width;
          pieces.push_back(p);
        }
        x = at;
        word.clear();
        wordWidth = 0;
        spaceBefore = false;
      };
      for (const HtmlSpan& span : docLine) {
        int link = -1;
        if (!span.link.empty()) {
          auto [it, added] = linkIndex.emplace(span.link, int(links.size()));
          if (added) links.push_back(span.link);
          link = it->second;
        }
        size_t i = 0;
        while (i < span.text.size()) {
          if (span.text[i] == L' ') {
            placeWord();
            spaceBefore = true;
            ++i;
            continue;
          }
          const size_t end = std::min(span.text.find(L' ', i), span.text.size());
          const std::wstring piece = span.text.substr(i, end - i);
          Piece p{text.size(), piece.size(), 0, Measure(piece), link};
          text += piece;
          wordWidth += p.width;
          word.push_back(p);
          i = end;
        }
      }
      placeWord();
      line.count = pieces.size() - line.first;
      lines.push_back(line);
      y += lineHeight;
    }
    height = y;
  }

  // The line at a height of the laid-out page, or null.
  const Line* LineAt(int y) const {
    auto after =
        std::upper_bound(lines.begin(), lines.end(), y, [](int v, const Line& l) { return v < l.y; });
    if (after == lines.begin()) return nullptr;
    const Line* line = &*(after - 1);
    return y < line->y + lineHeight ? line : nullptr;
  }

  HFONT font = nullptr;
  HFONT underlined = nullptr;
  int lineHeight = 1;
  int space = 1;
  int height = 0;
  std::wstring text;
  std::vector<std::wstring> links;
  std::vector<Piece> pieces;
  std::vector<Line> lines;
  std::unordered_map<std::wstring, int> widths;
};

BEGIN_MESSAGE_MAP(CHtmlView, CView)
ON_WM_PAINT()
ON_WM_SIZE()
ON_WM_MOUSEWHEEL()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_WM_SETCURSOR()
END_MESSAGE_MAP()

CHtmlView::CHtmlView() = default;

CHtmlView::~CHtmlView() {
  // The window goes while the object is whole.
  if (m_hWnd) DestroyWindow();
}

BOOL CHtmlView::PreCreateWindow(CREATESTRUCTW& cs) {
  if (!CView::PreCreateWindow(cs)) return FALSE;
  if (!cs.lpszClass) cs.lpszClass = AfxRegisterWndClass(CS_DBLCLKS, LoadCursorW(nullptr, IDC_ARROW));
  return TRUE;
}

HRESULT CHtmlView::OnGetHostInfo(DOCHOSTUIINFO*) { return S_OK; }

void CHtmlView::OnNewWindow3(LPDISPATCH*, BOOL*, DWORD, const wchar_t*, const wchar_t*) {}

LPDISPATCH CHtmlView::GetApplication() const {
  // Stands for this browser; nothing reads through it.
  return reinterpret_cast<LPDISPATCH>(const_cast<CHtmlView*>(this));
}

CString CHtmlView::GetLocationURL() const { return CString(_url.c_str()); }

void CHtmlView::Navigate2(const wchar_t* url) {
  DOCHOSTUIINFO info{};
  info.cbSize = sizeof(info);
  OnGetHostInfo(&info);
  _hostFlags = info.dwFlags;
  const std::wstring address = url ? url : L"";
  const std::string path = LocalPath(address);
  std::string bytes;
  std::wstring why = L"is not a local file: address";
  if (path.empty() || !ReadPage(path, kMaxPageBytes + 1, bytes, why)) {
    Say(L"Navigate2: " + address + L" " + why + L"; nothing is shown");
    Show(HtmlDocument{}, L"");
    return;
  }
  std::string_view page = bytes;
  if (page.size() > kMaxPageBytes) {
    Say(L"Navigate2: " + address + L" is longer than 4 MiB; the rest is not shown");
    page = WithoutCutSequence(page.substr(0, kMaxPageBytes));
  }
  Show(ParseHtmlPage(page, address), address);
}

void CHtmlView::Show(HtmlDocument document, std::wstring url) {
  _document = std::move(document);
  _url = std::move(url);
  _scroll = 0;
  _wheelRemainder = 0;
  _pressedLink.clear();
  Relayout();
}

void CHtmlView::Relayout() {
  if (!_layout) _layout = std::make_unique<Layout>();
  RECT client{};
  if (m_hWnd) GetClientRect(&client);
  _layout->Build(_document, std::max(1, int(client.right) - 2 * Layout::kMargin));
  ScrollTo(_scroll);
  if (m_hWnd) Invalidate(FALSE);
}

int CHtmlView::GetScrollLimit() const {
  if (!_layout) return 0;
  RECT client{};
  if (m_hWnd) GetClientRect(&client);
  return std::max(0, _layout->height + 2 * Layout::kMargin - int(client.bottom));
}

void CHtmlView::ScrollTo(int position) {
  const int clamped = std::clamp(position, 0, GetScrollLimit());
  if (clamped == _scroll) return;
  _scroll = clamped;
  if (m_hWnd) Invalidate(FALSE);
}

std::wstring CHtmlView::LinkAt(POINT client) const {
  if (!_layout) return {};
  const Layout::Line* line = _layout->LineAt(client.y - Layout::kMargin + _scroll);
  if (!line) return {};
  const int x = client.x - Layout::kMargin;
  for (size_t i = line->first; i < line->first + line->count; ++i) {
    const Layout::Piece& p = _layout->pieces[i];
    if (x >= p.x && x < p.x + p.width) return p.link >= 0 ? _layout->links[size_t(p.link)] : std::wstring();
  }
  return {};
}

bool CHtmlView::LinkRect(const std::wstring& link, RECT* client) const {
  if (!_layout || !client) return false;
  for (const Layout::Line& line : _layout->lines)
    for (size_t i = line.first; i < line.first + line.count; ++i) {
      const Layout::Piece& p = _layout->pieces[i];
      if (p.link < 0 || _layout->links[size_t(p.link)] != link) continue;
      const int left = Layout::kMargin + p.x, top = Layout::kMargin + line.y - _scroll;
      *client = RECT{left, top, left + p.width, top + _layout->lineHeight};
      return true;
    }
  return false;
}

void CHtmlView::OnPaint() {
  PAINTSTRUCT paint{};
  HDC dc = BeginPaint(m_hWnd, &paint);
  if (!dc) return;
  RECT client{};
  GetClientRect(&client);
  if (cairo_surface_t* surface = gdi::SurfaceFromDC(dc)) {
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    if ((GetExStyle() & WS_EX_CLIENTEDGE) || (GetStyle() & WS_BORDER)) {
      cairo_set_source_rgb(cr, 0.63, 0.63, 0.63);
      cairo_set_line_width(cr, 1);
      cairo_rectangle(cr, 0.5, 0.5, client.right - 1, client.bottom - 1);
      cairo_stroke(cr);
    }
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    cairo_surface_destroy(surface);
  }
  if (_layout) {
    SetBkMode(dc, TRANSPARENT);
    const HGDIOBJ previous = SelectObject(dc, _layout->font);
    const int top = _scroll - Layout::kMargin;
    auto first = std::upper_bound(_layout->lines.begin(), _layout->lines.end(), top - _layout->lineHeight,
                                  [](int v, const Layout::Line& l) { return v < l.y; });
    for (auto line = first; line != _layout->lines.end() && line->y < top + client.bottom; ++line) {
      for (size_t i = line->first; i < line->first + line->count; ++i) {
        const Layout::Piece& p = _layout->pieces[i];
        SelectObject(dc, p.link >= 0 ? _layout->underlined : _layout->font);
        SetTextColor(dc, p.link >= 0 ? Layout::kLinkColour : RGB(0, 0, 0));
        RECT r{Layout::kMargin + p.x, line->y - top, Layout::kMargin + p.x + p.width,
               line->y - top + _layout->lineHeight};
        DrawTextW(dc, _layout->text.c_str() + p.offset, int(p.length), &r,
                  DT_SINGLELINE | DT_NOPREFIX | DT_NOCLIP);
      }
    }
    SelectObject(dc, previous);
  }
  EndPaint(m_hWnd, &paint);
}

void CHtmlView::OnSize(UINT type, int cx, int cy) {
  CView::OnSize(type, cx, cy);
  Relayout();
}

BOOL CHtmlView::OnMouseWheel(UINT flags, short delta, CPoint point) {
  if (!_layout || (_hostFlags & DOCHOSTUIFLAG_SCROLL_NO)) return CView::OnMouseWheel(flags, delta, point);
  UINT lines = 3;
  SystemParametersInfoW(SPI_GETWHEELSCROLLLINES, 0, &lines, 0);
  _wheelRemainder += delta;
  const int notches = _wheelRemainder / 120;
  _wheelRemainder %= 120;
  ScrollTo(_scroll - notches * int(lines) * _layout->lineHeight);
  return TRUE;
}

void CHtmlView::OnLButtonDown(UINT, CPoint point) { _pressedLink = LinkAt(POINT{point.x, point.y}); }

void CHtmlView::OnLButtonUp(UINT, CPoint point) {
  const std::wstring link = LinkAt(POINT{point.x, point.y});
  const bool clicked = !link.empty() && link == _pressedLink;
  _pressedLink.clear();
  if (!clicked) return;
  LPDISPATCH dispatch = nullptr;
  BOOL cancel = FALSE;
  OnNewWindow3(&dispatch, &cancel, NWMF_USERINITED, _url.c_str(), link.c_str());
  if (!cancel) Say(L"OnLButtonUp: there is no browser to open a new window for " + link);
}

BOOL CHtmlView::OnSetCursor(CWnd* window, UINT hit, UINT message) {
  POINT cursor{};
  if (hit == UINT(HTCLIENT) && GetCursorPos(&cursor)) {
    ScreenToClient(&cursor);
    if (!LinkAt(cursor).empty()) {
      SetCursor(LoadCursorW(nullptr, IDC_HAND));
      return TRUE;
    }
  }
  return CView::OnSetCursor(window, hit, message);
}

}  // namespace win
