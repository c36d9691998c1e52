// The dialog host and its HTML view: the fade in steps of their own on the fake clock, the
// monitor it centres on (the main window's restore rectangle while that is minimised), what
// ends it, the view it holds and when each object goes, and the view's new-window links that
// open in the desktop's browser while the page stays.
#include <fstream>
#include <functional>

#include "MenusTestSupport.h"
#include "tests/support/RecordingOpener.h"
#include "toolkit/popups/SDialogEx.h"
#include "toolkit/popups/SHtmlView.h"

namespace {

using namespace menus_test;

int gViewsGone = 0;
int gDialogsGone = 0;

class CountedView : public SHtmlView {
 public:
  ~CountedView() override { ++gViewsGone; }
};

class CountedDialog : public SDialogEx {
 public:
  using SDialogEx::SDialogEx;
  ~CountedDialog() override { ++gDialogsGone; }
};

class DialogHostTest : public MenuBench {
 protected:
  void SetUp() override {
    MenuBench::SetUp();
    const char* root = std::getenv("KELDA_ROOT");
    ASSERT_TRUE(root && *root) << "the tests run with a folder of their own (tests/isolate.sh)";
    folder = root;
    gViewsGone = gDialogsGone = 0;
  }
  void TearDown() override {
    if (dialogWindow && IsWindow(dialogWindow)) DestroyWindow(dialogWindow);
    MenuBench::TearDown();
  }

  std::wstring Page(const std::string& name, const std::string& html) {
    const std::string path = folder + "/" + name;
    std::ofstream(path, std::ios::binary) << html;
    return L"file://" + Utf8ToWide(path);
  }
  // A dialog of 562 x 450 units at the scale, holding a view of the page, made (not shown).
  CountedDialog* Make(CWnd* parent, float scale = 1.0f, const std::string& html = "<p>Page</p>") {
    view = new CountedView();
    view->url = Page("page.html", html);
    auto* dialog = new CountedDialog(parent, L"Licence", scale);
    EXPECT_TRUE(dialog->Create(view, int(562 * scale), int(450 * scale)));
    dialogWindow = dialog->m_hWnd;
    return dialog;
  }
  // A pixel of the screen as the windows make it with their opacities, as 0x00RRGGBB.
  static uint32_t ScreenAt(int x, int y) {
    const Pixels screen = test::ScreenPixels();
    return screen.At(x, y) & 0xFFFFFF;
  }

  std::string folder;
  CountedView* view = nullptr;
  HWND dialogWindow = nullptr;
};

TEST_F(DialogHostTest, TheFadeStepsEachTenMillisecondsAfterTheDelayAndEndsOpaque) {
  SDialogEx* dialog = Make(&main);
  dialog->ShowWindow(SW_SHOW);
  Pump();
  EXPECT_TRUE(dialog->GetExStyle() & WS_EX_LAYERED);
  const RECT at = WindowRect(dialog->m_hWnd);
  // Beside the view: the dialog's own background, over black where nothing else is.
  const int px = at.right - 3, py = at.top + 5;
  EXPECT_EQ(0u, ScreenAt(px, py)) << "shown at opacity 0 before the fade";

  struct Step {
    uint64_t at;
    int alpha;
    bool layered;
  };
  std::vector<Step> seen;
  const uint64_t shown = Now();
  int last = dialog->GetFadeAlpha();
  while (Now() - shown < 400) {
    Run(1);
    if (dialog->GetFadeAlpha() == last) continue;
    last = dialog->GetFadeAlpha();
    seen.push_back({Now() - shown, last, (dialog->GetExStyle() & WS_EX_LAYERED) != 0});
    // The window layer holds the opacity of each step.
    const uint32_t pixel = ScreenAt(px, py);
    const int red = int((pixel >> 16) & 0xFF);
    EXPECT_NEAR(0xE9 * last / 255, red, 2) << "opacity " << last;
  }
  ASSERT_EQ(14u, seen.size());
  for (size_t i = 0; i < seen.size(); ++i) {
    EXPECT_EQ(200u + 10u * i, seen[i].at) << "step " << i;
    EXPECT_EQ(i < 13 ? int(20 * i) : 255, seen[i].alpha) << "step " << i;
    EXPECT_EQ(i < 13, seen[i].layered) << "step " << i;
  }
  EXPECT_FALSE(dialog->GetExStyle() & WS_EX_LAYERED) << "it ends without WS_EX_LAYERED";

  // Every show fades in again.
  dialog->ShowWindow(SW_HIDE);
  dialog->ShowWindow(SW_SHOW);
  EXPECT_EQ(-1, dialog->GetFadeAlpha());
  EXPECT_TRUE(dialog->GetExStyle() & WS_EX_LAYERED);
  Run(200);
  EXPECT_EQ(0, dialog->GetFadeAlpha());
}

TEST_F(DialogHostTest, ItCentresOnTheMonitorOfTheParentOrOfItsRestoreRectangle) {
  ASSERT_TRUE(test::SetMonitors("0,0,1920,1080;1920,0,1280,1024", 40));
  MainWindow other;
  ASSERT_TRUE(other.Make(SRect(2000, 100, 2400, 400)));
  other.ShowWindow(SW_SHOW);
  struct Case {
    const char* what;
    CWnd* parent;
    RECT parentAt;
    bool minimised;
    int monitor;  // 0 or 1
  } cases[] = {
      {"the main window on the first monitor", &main, {200, 200, 800, 600}, false, 0},
      {"the main window on the second monitor", &main, {2100, 100, 2700, 500}, false, 1},
      {"the minimised main window restores to the second", &main, {2100, 100, 2700, 500}, true, 1},
      {"another minimised window restores to the second", &other, {2000, 100, 2400, 400}, true, 1},
  };
  const RECT monitors[] = {{0, 0, 1920, 1080}, {1920, 0, 3200, 1024}};
  for (const Case& c : cases) {
    auto* parent = static_cast<MainWindow*>(c.parent);
    parent->ShowWindow(SW_RESTORE);
    parent->SetWindowPos(nullptr, c.parentAt.left, c.parentAt.top, c.parentAt.right - c.parentAt.left,
                         c.parentAt.bottom - c.parentAt.top, SWP_NOZORDER | SWP_NOACTIVATE);
    if (c.minimised) parent->ShowWindow(SW_MINIMIZE);
    if (c.parent == &main && c.minimised) {
      EXPECT_EQ(c.parentAt.left, main.restoreRect.left) << "the main window keeps where it goes back to";
    }
    SDialogEx* dialog = Make(c.parent);
    dialog->ShowWindow(SW_SHOW);
    const RECT r = WindowRect(dialog->m_hWnd);
    const RECT& m = monitors[c.monitor];
    EXPECT_EQ(m.left + (m.right - m.left - 562) / 2, r.left) << c.what;
    EXPECT_EQ(m.top + (m.bottom - m.top - 450) / 2, r.top) << c.what;
    EXPECT_EQ(562, r.right - r.left) << c.what;
    EXPECT_EQ(450, r.bottom - r.top) << c.what;
    DestroyWindow(dialog->m_hWnd);
  }
}

TEST_F(DialogHostTest, EscapeTheCloseBoxAndItsCommandsEndItWithClose) {
  struct Case {
    const char* what;
    std::function<void(SDialogEx*)> act;
    bool ends;
  } cases[] = {
      {"Escape",
       [](SDialogEx* d) {
         d->SetFocus();
         test::KeyPress(VK_ESCAPE);
       },
       true},
      {"the close box", [](SDialogEx* d) { d->PostMessage(WM_SYSCOMMAND, SC_CLOSE, 0); }, true},
      {"OK", [](SDialogEx* d) { d->PostMessage(WM_COMMAND, IDOK, 0); }, true},
      {"Cancel", [](SDialogEx* d) { d->PostMessage(WM_COMMAND, IDCANCEL, 0); }, true},
      {"Close", [](SDialogEx* d) { d->PostMessage(WM_COMMAND, IDCLOSE, 0); }, true},
      {"another command", [](SDialogEx* d) { d->PostMessage(WM_COMMAND, 1234, 0); }, false},
  };
  for (const Case& c : cases) {
    SDialogEx* dialog = Make(&main);
    dialog->ShowWindow(SW_SHOW);
    Pump();
    c.act(dialog);
    Pump();
    EXPECT_EQ(c.ends ? IDCLOSE : -1, dialog->m_nModalResult) << c.what;
    EXPECT_EQ(!c.ends, bool(dialog->IsWindowVisible())) << c.what;
    EXPECT_TRUE(IsWindow(dialog->m_hWnd)) << c.what << ": a modeless dialog that ends stays until destroyed";
    DestroyWindow(dialog->m_hWnd);
  }
}

TEST_F(DialogHostTest, TheViewFillsTheDialogAndEachGoesOnceWithItsWindow) {
  CountedDialog* dialog = Make(&main, 1.5f);
  EXPECT_EQ(DWORD(SDialogEx::kStyle & ~WS_VISIBLE), dialog->GetStyle() & ~DWORD(WS_VISIBLE));
  wchar_t title[32] = {};
  GetWindowTextW(dialog->m_hWnd, title, 32);
  EXPECT_EQ(L"Licence", std::wstring(title));
  const HWND viewWindow = view->m_hWnd;
  ASSERT_TRUE(IsWindow(viewWindow));
  EXPECT_EQ(dialog->m_hWnd, GetParent(viewWindow));
  RECT client{};
  GetClientRect(viewWindow, &client);
  EXPECT_EQ(int(562 * 1.5) - 18, client.right);
  EXPECT_EQ(int(450 * 1.5) - 45, client.bottom);
  EXPECT_TRUE(view->GetExStyle() & WS_EX_CLIENTEDGE) << "a sunken edge";
  EXPECT_FALSE(view->GetStyle() & WS_BORDER) << "in place of the border";
  EXPECT_EQ(view->url, std::wstring(view->GetLocationURL().GetString()))
      << "the initial update shows the page";
  EXPECT_EQ(L"Page", view->GetDocument().Text());

  DestroyWindow(dialog->m_hWnd);
  EXPECT_EQ(1, gViewsGone);
  EXPECT_EQ(1, gDialogsGone);

  // The view's window going first: it deletes itself, and the dialog leaves it be.
  dialog = Make(&main);
  DestroyWindow(view->m_hWnd);
  EXPECT_EQ(2, gViewsGone);
  DestroyWindow(dialog->m_hWnd);
  EXPECT_EQ(2, gViewsGone);
  EXPECT_EQ(2, gDialogsGone);
}

TEST_F(DialogHostTest, AViewThatCannotBeMadeLeavesAnEmptyDialogAndALine) {
  auto* dialog = new CountedDialog(&main, L"Licence", 1.0f);
  // A plain window of no class: its creation fails.
  ASSERT_TRUE(dialog->Create(new CWnd(), 562, 450));
  dialogWindow = dialog->m_hWnd;
  EXPECT_TRUE(Said(L"SDialogEx::CreateWnd")) << "the log line names its place";
  EXPECT_TRUE(Said(L"Warning: couldn't create wnd."));
  EXPECT_EQ(nullptr, GetWindow(dialog->m_hWnd, GW_CHILD));
  dialog->ShowWindow(SW_SHOW);
  EXPECT_TRUE(dialog->IsWindowVisible());
  DestroyWindow(dialog->m_hWnd);
  EXPECT_EQ(1, gDialogsGone);
}

TEST_F(DialogHostTest, ANewWindowLinkOpensInTheBrowserAndTheViewStays) {
  kelda_test::RecordingOpener opener(folder);
  SDialogEx* dialog =
      Make(&main, 1.0f,
           "<p><a href=\"https://example.invalid/licence?v=2\" target=\"_blank\">Licence text</a></p>"
           "<p><a href=\"file:///etc/passwd\" target=\"_blank\">Local file</a></p>"
           "<p><a href=\"javascript:alert(1)\" target=\"_blank\">Script</a></p>");
  dialog->ShowWindow(SW_SHOW);
  Pump();
  const std::wstring page = view->url;
  struct Case {
    const wchar_t* link;
    const char* opened;
  } cases[] = {
      {L"file:///etc/passwd", ""},
      {L"javascript:alert(1)", ""},
      {L"https://example.invalid/licence?v=2", "https://example.invalid/licence?v=2\n"},
  };
  for (const Case& c : cases) {
    RECT link{};
    ASSERT_TRUE(view->LinkRect(c.link, &link)) << WideToUtf8(c.link);
    POINT on{(link.left + link.right) / 2, (link.top + link.bottom) / 2};
    view->ClientToScreen(&on);
    ClickAt(on);
    EXPECT_EQ(c.opened, opener.Opened(std::chrono::milliseconds(*c.opened ? 10000 : 300)))
        << WideToUtf8(c.link);
    EXPECT_EQ(page, std::wstring(view->GetLocationURL().GetString())) << "the view stays on its page";
    EXPECT_TRUE(dialog->IsWindowVisible());
  }
  EXPECT_TRUE(Said(L"SHtmlView::OnNewWindow3")) << "a refused address is logged";
}

TEST_F(DialogHostTest, WithoutScrollBarsTheWheelLeavesThePage) {
  std::string html;
  for (int i = 0; i < 300; ++i) html += "line " + std::to_string(i) + "<br>";
  for (int bars : {1, 0}) {
    auto* v = new CountedView();
    v->url = Page("long.html", html);
    v->scrollBars = bars;
    auto* dialog = new CountedDialog(&main, L"Licence", 1.0f);
    ASSERT_TRUE(dialog->Create(v, 562, 450));
    dialogWindow = dialog->m_hWnd;
    dialog->ShowWindow(SW_SHOW);
    Pump();
    RECT r = WindowRect(v->m_hWnd);
    MoveTo(POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
    test::Wheel(-120);
    Pump();
    EXPECT_EQ(bars == 1, v->GetScrollPosition() > 0) << "scroll bars " << bars;
    DestroyWindow(dialog->m_hWnd);
  }
}

}  // namespace
