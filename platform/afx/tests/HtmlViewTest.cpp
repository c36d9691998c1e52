// The browser view without a browser: what of a page shows as text, which links open a new
// window and where they lead, which addresses are read at all (regular local files, at most
// 4 MiB), clicks on links and the wheel.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "platform/afx/HtmlView.h"
#include "platform/afx/WinApp.h"
#include "platform/input/InputTest.h"
#include "platform/text/Convert.h"
#include "platform/text/DebugOutput.h"
#include "platform/win/Queue.h"
#include "platform/win/WinTest.h"

using namespace win;

namespace {

std::string U8(const std::wstring& w) { return WideToUtf8(w); }

TEST(HtmlPageText, TagsGoEntitiesDecodeAndBreaksMakeLines) {
  struct Case {
    const char* page;
    const wchar_t* text;
  } cases[] = {
      {"<p>One</p><p>Two</p>", L"One\nTwo"},
      {"a<br>b<BR/><br>c", L"a\nb\n\nc"},
      {"<ul><li>x</li><li>y</li></ul>after", L"x\ny\nafter"},
      {"  lots   of\n\t space  ", L"lots of space"},
      {"<b>bold</b> <i>and</i>\nplain", L"bold and plain"},
      {"&lt;b&gt; &amp;amp; &#65;&#x42; &copy; &bogus; &amp", L"<b> &amp; AB \u00A9 &bogus; &amp"},
      {"&#0; &#xD800; &#x110000; &#99999999999;", L"\uFFFD \uFFFD \uFFFD \uFFFD"},
      {"<script>document.write('<p>x')</script>shown<style>p { color: red }</style>", L"shown"},
      {"<head><title>T</title></head><!-- <p>hidden --> body", L"body"},
      {"1 < 2 and 3<4", L"1 < 2 and 3<4"},
      {"<img alt='a > b' src=x.png>after", L"after"},
      {"kept <a href", L"kept"},
      {"\xff bad", L"\uFFFD bad"},
      {"<script>never closed", L""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(U8(c.text), U8(ParseHtmlPage(c.page, L"file:///pages/page.html").Text())) << c.page;
}

TEST(HtmlPageText, OnlyNewWindowLinksAreLinksAndTheirAddressesResolve) {
  struct Case {
    const char* page;
    const wchar_t* linkText;  // the span that is a link; null when none is
    const wchar_t* address;
  } cases[] = {
      {"see <a href=\"https://example.invalid/x?a=1&amp;b=2\" target=\"_blank\">the page</a> now",
       L"the page", L"https://example.invalid/x?a=1&b=2"},
      {"<A HREF='https://example.invalid/' TARGET='_BLANK'>up</A>", L"up", L"https://example.invalid/"},
      {"<a href=https://example.invalid/u target=_blank>bare</a>", L"bare", L"https://example.invalid/u"},
      {"<a href=\"rel/doc.html\" target=\"_blank\">rel</a>", L"rel", L"file:///pages/rel/doc.html"},
      {"<a href=\"/abs.html\" target=\"_blank\">abs</a>", L"abs", L"file:///abs.html"},
      {"<a href=\"#part\" target=\"_blank\">here</a>", L"here", L"file:///pages/page.html#part"},
      {"<a href=\"https://example.invalid/\">same window</a>", nullptr, nullptr},
      {"<a href=\"https://example.invalid/\" target=\"_top\">top</a>", nullptr, nullptr},
      {"<a target=\"_blank\">no address</a>", nullptr, nullptr},
  };
  for (const Case& c : cases) {
    const HtmlDocument doc = ParseHtmlPage(c.page, L"file:///pages/page.html");
    std::vector<HtmlSpan> links;
    for (const auto& line : doc.lines)
      for (const HtmlSpan& span : line)
        if (!span.link.empty()) links.push_back(span);
    if (!c.linkText) {
      EXPECT_TRUE(links.empty()) << c.page;
      continue;
    }
    ASSERT_EQ(1u, links.size()) << c.page;
    EXPECT_EQ(U8(c.linkText), U8(links[0].text)) << c.page;
    EXPECT_EQ(U8(c.address), U8(links[0].link)) << c.page;
  }
}

// A view that records what the browser asks of its host.
class RecordingView : public CHtmlView {
 public:
  HRESULT OnGetHostInfo(DOCHOSTUIINFO* info) override {
    ++hostInfoAsked;
    info->dwFlags = hostFlags;
    return CHtmlView::OnGetHostInfo(info);
  }
  void OnNewWindow3(LPDISPATCH* dispatch, BOOL* cancel, DWORD flags, const wchar_t* context,
                    const wchar_t* url) override {
    opened.push_back(url);
    contexts.push_back(context);
    *dispatch = GetApplication();
    *cancel = TRUE;
    lastFlags = flags;
  }
  DWORD hostFlags = 0;
  int hostInfoAsked = 0;
  DWORD lastFlags = 0;
  std::vector<std::wstring> opened, contexts;
};

class HtmlViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::ResetInput();
    const char* root = std::getenv("KELDA_ROOT");
    ASSERT_TRUE(root && *root) << "the tests run with a folder of their own (tests/isolate.sh)";
    folder = std::string(root) + "/pages";
    mkdir(folder.c_str(), 0755);
    test::SetDebugOutputSink([this](const std::wstring& line) { said.push_back(line); });
    ASSERT_TRUE(parent.CreateEx(0, AfxRegisterWndClass(0), L"Host", WS_POPUP | WS_VISIBLE, 100, 100, 400, 300,
                                nullptr, nullptr));
    ASSERT_TRUE(
        view.Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE | WS_BORDER, RECT{0, 0, 300, 200}, &parent, 0));
  }
  void TearDown() override {
    view.DestroyWindow();
    parent.DestroyWindow();
    test::SetDebugOutputSink({});
  }

  std::wstring Page(const std::string& name, const std::string& bytes) {
    const std::string path = folder + "/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return L"file://" + Utf8ToWide(path);
  }
  static void Pump() {
    MSG m{};
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
  }
  POINT Screen(POINT client) {
    view.ClientToScreen(&client);
    return client;
  }
  bool Said(const std::wstring& part) const {
    for (const std::wstring& line : said)
      if (line.find(part) != std::wstring::npos) return true;
    return false;
  }

  std::string folder;
  std::vector<std::wstring> said;
  CWnd parent;
  RecordingView view;
};

TEST_F(HtmlViewTest, OnlyRegularLocalFilesAreShown) {
  const std::wstring page = Page("ok.html", "<p>Shown text</p>");
  mkfifo((folder + "/fifo").c_str(), 0600);
  struct Case {
    std::wstring address;
    bool shown;
  } cases[] = {
      {page, true},
      {L"file://localhost" + page.substr(7), true},
      {L"FILE:" + page.substr(7), true},
      {L"file://" + Utf8ToWide(folder) + L"/o%6B.html", true},
      {L"https://example.invalid/page.html", false},
      {L"javascript:alert(1)", false},
      {L"file://otherhost" + page.substr(7), false},
      {L"file://" + Utf8ToWide(folder), false},             // a folder
      {L"file://" + Utf8ToWide(folder) + L"/fifo", false},  // would never end: not even waited for
      {L"file://" + Utf8ToWide(folder) + L"/missing.html", false},
      {L"file://" + Utf8ToWide(folder) + L"/ok.html%00.txt", false},
  };
  for (const Case& c : cases) {
    said.clear();
    view.Navigate2(c.address.c_str());
    EXPECT_EQ(c.shown ? "Shown text" : "", U8(view.GetDocument().Text())) << U8(c.address);
    EXPECT_EQ(c.shown ? U8(c.address) : "", U8(std::wstring(view.GetLocationURL().GetString())))
        << U8(c.address);
    EXPECT_EQ(!c.shown, Said(L"nothing is shown")) << U8(c.address);
  }
  EXPECT_EQ(int(std::size(cases)), view.hostInfoAsked) << "each navigation asks the host first";
}

TEST_F(HtmlViewTest, APageIsCutAtFourMebibytes) {
  // Long words, so that laying the page out stays quick.
  const std::string word = std::string(60, 'w') + " ";
  std::string body;
  while (body.size() < CHtmlView::kMaxPageBytes) body += word;
  body.resize(CHtmlView::kMaxPageBytes - 1);
  // A two-byte character across the cut, then what lies beyond it.
  const std::string page = body + "\xC3\xA9" + "BEYOND";
  view.Navigate2(Page("big.html", page).c_str());
  const std::wstring text = view.GetDocument().Text();
  EXPECT_EQ(std::wstring::npos, text.find(L"BEYOND"));
  EXPECT_EQ(std::wstring::npos, text.find(L'\uFFFD')) << "the character cut in two is left out whole";
  EXPECT_EQ(L'w', text.back());
  EXPECT_TRUE(Said(L"longer than 4 MiB"));

  body.pop_back();
  view.Navigate2(Page("exact.html", body + "\xC3\xA9").c_str());
  EXPECT_EQ(L'\u00E9', view.GetDocument().Text().back()) << "a page of exactly 4 MiB is whole";
}

TEST_F(HtmlViewTest, ANewWindowLinkRaisesNewWindow3AndTheViewStays) {
  const std::wstring page =
      Page("links.html",
           "<p><a href=\"https://example.invalid/licence\" target=\"_blank\">Licence</a> and "
           "<a href=\"https://example.invalid/same\">same</a></p>");
  view.Navigate2(page.c_str());
  RECT link{};
  ASSERT_TRUE(view.LinkRect(L"https://example.invalid/licence", &link));
  const POINT on{(link.left + link.right) / 2, (link.top + link.bottom) / 2};
  EXPECT_EQ("https://example.invalid/licence", U8(view.LinkAt(on)));

  test::Click(Screen(on));
  Pump();
  ASSERT_EQ(1u, view.opened.size());
  EXPECT_EQ("https://example.invalid/licence", U8(view.opened[0]));
  EXPECT_EQ(U8(page), U8(view.contexts[0]));
  EXPECT_EQ(NWMF_USERINITED, view.lastFlags);
  EXPECT_EQ(U8(page), U8(std::wstring(view.GetLocationURL().GetString())));
  EXPECT_NE("", U8(view.GetDocument().Text()));

  // A press on the link that ends elsewhere, and a click beside the links, open nothing.
  test::MouseMove(Screen(on));
  test::MouseDown();
  test::MouseMove(Screen(POINT{on.x, link.bottom + 40}));
  test::MouseUp();
  test::Click(Screen(POINT{link.right + 200, on.y}));
  Pump();
  EXPECT_EQ(1u, view.opened.size());
}

TEST_F(HtmlViewTest, TheWheelScrollsThreeLinesANotchWithinThePage) {
  std::string page;
  for (int i = 0; i < 200; ++i) page += "line " + std::to_string(i) + "<br>";
  view.Navigate2(Page("long.html", page).c_str());
  const int limit = view.GetScrollLimit();
  ASSERT_GT(limit, 0);
  test::MouseMove(Screen(POINT{50, 50}));
  test::Wheel(-120);
  Pump();
  const int notch = view.GetScrollPosition();
  EXPECT_GT(notch, 0);
  test::Wheel(-120);
  Pump();
  EXPECT_EQ(2 * notch, view.GetScrollPosition());
  for (int i = 0; i < 200; ++i) test::Wheel(-120);
  Pump();
  EXPECT_EQ(limit, view.GetScrollPosition());
  for (int i = 0; i < 200; ++i) test::Wheel(120);
  Pump();
  EXPECT_EQ(0, view.GetScrollPosition());

  // A host that asks for no scrolling keeps the page where it is.
  view.hostFlags = DOCHOSTUIFLAG_SCROLL_NO;
  view.Navigate2(Page("long.html", page).c_str());
  test::Wheel(-120);
  Pump();
  EXPECT_EQ(0, view.GetScrollPosition());
}

}  // namespace
