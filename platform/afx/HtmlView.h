// The framework's views and its embedded browser view. There is no browser engine here, so
// CHtmlView shows a local page as plain text, drawn with the GDI layer and scrolled by the
// wheel: tags are dropped (with what script, style and title elements hold), entities are
// decoded, white space runs become one blank, and <br>, <p> and <li> break the line. Links
// that would open a new window (target="_blank") are underlined; a click on one raises the
// browser's NewWindow3 event (OnNewWindow3), and the view stays on its page either way.
// Nothing is fetched and no script runs: Navigate2 reads file: addresses of regular files
// only, at most the first 4 MiB of them, and shows nothing for any other address, saying why
// on the debugger output. UI thread.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/afx/Wnd.h"
#include "platform/base/Export.h"

PLATFORM_API_BEGIN

namespace win {

// A window that shows a document; its owner runs the initial update once the window exists.
class CView : public CWnd {
 public:
  virtual void OnInitialUpdate() {}
};

// What the view asks its host about the document's user interface (GetHostInfo).
struct DOCHOSTUIINFO {
  ULONG cbSize;
  DWORD dwFlags;
  DWORD dwDoubleClick;
  wchar_t* pchHostCss;
  wchar_t* pchHostNS;
};
constexpr DWORD DOCHOSTUIDBLCLK_DEFAULT = 0;
// The page does not scroll.
constexpr DWORD DOCHOSTUIFLAG_SCROLL_NO = 0x8;

// The browser's events by dispatch identifier.
constexpr int DISPID_NEWWINDOW3 = 273;
// NewWindow3's flags: the user asked for the window.
constexpr DWORD NWMF_USERINITED = 0x2;

struct IDispatch;
using LPDISPATCH = IDispatch*;

// A page as the view shows it: lines of spans, each span plain text or the text of a link
// that opens a new window (its address resolved against the page's).
struct HtmlSpan {
  std::wstring text;
  std::wstring link;
};
struct HtmlDocument {
  std::vector<std::vector<HtmlSpan>> lines;
  // The lines joined by '\n'.
  std::wstring Text() const;
};

// The text of an HTML page (UTF-8; malformed bytes become U+FFFD) at the address base, which
// relative link addresses are resolved against.
HtmlDocument ParseHtmlPage(std::string_view page, std::wstring_view base);

class CHtmlView : public CView {
 public:
  // The most of a page that is read.
  static constexpr size_t kMaxPageBytes = 4u << 20;

  CHtmlView();
  ~CHtmlView() override;

  // Made as a child window (Create), of a class of its own unless one is named.
  BOOL PreCreateWindow(CREATESTRUCTW& cs) override;

  // Shows the page at the address: asks the host for its user-interface flags first, then
  // reads the page. An address that is not a file: one of a regular file shows nothing.
  void Navigate2(const wchar_t* url);
  // The address shown (empty when nothing is).
  CString GetLocationURL() const;
  // The browser's application object, which NewWindow3 may hand back as the new window.
  LPDISPATCH GetApplication() const;

  // The host's answer to the browser's GetHostInfo; the framework's leaves the info as it is.
  virtual HRESULT OnGetHostInfo(DOCHOSTUIINFO* info);
  // A new-window link was clicked: dispatch may receive the window to open it in, and cancel
  // set TRUE drops the new window. Without a browser nothing opens here whatever the answer.
  virtual void OnNewWindow3(LPDISPATCH* dispatch, BOOL* cancel, DWORD flags, const wchar_t* urlContext,
                            const wchar_t* url);

  const HtmlDocument& GetDocument() const { return _document; }
  // Pixels scrolled from the top, and the most that can be.
  int GetScrollPosition() const { return _scroll; }
  int GetScrollLimit() const;
  // The link under a client point, or empty.
  std::wstring LinkAt(POINT client) const;
  // Where the first piece of a link's text is, in client coordinates; false when it is not
  // laid out.
  bool LinkRect(const std::wstring& link, RECT* client) const;

 protected:
  afx_msg void OnPaint();
  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg BOOL OnMouseWheel(UINT flags, short delta, CPoint point);
  afx_msg void OnLButtonDown(UINT flags, CPoint point);
  afx_msg void OnLButtonUp(UINT flags, CPoint point);
  afx_msg BOOL OnSetCursor(CWnd* window, UINT hit, UINT message);

  DECLARE_MESSAGE_MAP()

 private:
  struct Layout;
  void Show(HtmlDocument document, std::wstring url);
  void Relayout();
  void ScrollTo(int position);

  HtmlDocument _document;
  std::wstring _url;
  DWORD _hostFlags = 0;
  int _scroll = 0;
  int _wheelRemainder = 0;
  std::wstring _pressedLink;
  std::unique_ptr<Layout> _layout;
};

}  // namespace win

PLATFORM_API_END
