// The skinned menus: the Win32 menu built from entries, the popup's size and place on the
// screen, what the items show and send, submenus, the manager's modes, the zoom that drops
// clicks, keys that reach nothing, and pointers that never outlive the windows they name.
#include <algorithm>

#include "MenusTestSupport.h"
#include "toolkit/popups/SMenuFrame.h"
#include "toolkit/popups/SMenuManager.h"

namespace {

using namespace menus_test;

std::wstring MenuString(HMENU menu, int position) {
  wchar_t text[128] = {};
  GetMenuStringW(menu, UINT(position), text, 128, MF_BYPOSITION);
  return text;
}

// The items of a Win32 menu as "id:text" (a separator "-", a submenu "[text: items]").
std::string Describe(HMENU menu) {
  std::string out;
  for (int i = 0; i < GetMenuItemCount(menu); ++i) {
    if (!out.empty()) out += " ";
    const UINT id = GetMenuItemID(menu, i);
    if (id == 0)
      out += "-";
    else if (id == UINT(-1))
      out += "[" + WideToUtf8(MenuString(menu, i)) + ": " + Describe(GetSubMenu(menu, i)) + "]";
    else
      out += std::to_string(id) + ":" + WideToUtf8(MenuString(menu, i));
  }
  return out;
}

TEST(SMenuBuild, EntriesBecomeThePopupOfAMenuBar) {
  auto entry = [](UINT id, const wchar_t* text, UINT flags = MF_STRING, int hidden = 0, UINT parent = 0) {
    SMenuEntry e(id, text);
    e.flags = flags;
    e.hidden = hidden;
    e.parentId = parent;
    return e;
  };
  SMenuEntry hiddenSeparator;
  hiddenSeparator.hidden = 1;
  struct Case {
    const char* what;
    std::vector<SMenuEntry> entries, subEntries;
    const char* shown;
  } cases[] = {
      {"the tray's", {entry(100, L"Open"), SMenuEntry(), entry(101, L"Quit")}, {}, "100:Open - 101:Quit"},
      {"hidden entries stay out, a separator stays",
       {entry(100, L"Open", MF_STRING, 1), hiddenSeparator, entry(101, L"Quit")},
       {},
       "- 101:Quit"},
      {"a submenu of its own entries only",
       {entry(102, L"More", MF_POPUP), entry(105, L"Other", MF_POPUP)},
       {entry(103, L"Inner", MF_STRING, 0, 102), entry(106, L"Elsewhere", MF_STRING, 0, 105),
        entry(107, L"Hidden", MF_STRING, 1, 102)},
       "[More: 103:Inner] [Other: 106:Elsewhere]"},
      {"a submenu with nothing to show is left out",
       {entry(100, L"Open"), entry(102, L"More", MF_POPUP)},
       {entry(103, L"Inner", MF_STRING, 1, 102)},
       "100:Open"},
      {"a hidden submenu", {entry(102, L"More", MF_POPUP, 1)}, {entry(103, L"Inner", MF_STRING, 0, 102)}, ""},
  };
  for (const Case& c : cases) {
    SMenu menu(L"TrayMenu");
    menu.entries = c.entries;
    menu.subEntries = c.subEntries;
    ASSERT_TRUE(menu.BuildMenu()) << c.what;
    ASSERT_EQ(1, GetMenuItemCount(menu.m_hMenu)) << c.what;
    EXPECT_EQ("SMenu", WideToUtf8(MenuString(menu.m_hMenu, 0))) << c.what;
    EXPECT_EQ(c.shown, Describe(GetSubMenu(menu.m_hMenu, 0))) << c.what;
    // Building again starts afresh.
    ASSERT_TRUE(menu.BuildMenu());
    EXPECT_EQ(1, GetMenuItemCount(menu.m_hMenu)) << c.what;
  }
  SMenu empty(L"TrayMenu");
  EXPECT_FALSE(empty.BuildMenu());
  EXPECT_TRUE(IsMenu(empty.m_hMenu));
  EXPECT_EQ(0, GetMenuItemCount(empty.m_hMenu));
}

class SkinnedMenuTest : public MenuBench {
 protected:
  void SetUp() override {
    MenuBench::SetUp();
    FillTrayMenu(tray);
    ASSERT_TRUE(tray.BuildMenu());
    manager.sourceMenu = &tray;
    manager.sourcePosition = 0;
  }
  void TearDown() override {
    manager.ClosePopup();
    MenuBench::TearDown();
  }
  SMenuFrame* Open(POINT at, int mode = 2) {
    EXPECT_EQ(1, manager.TrackPopup(SPoint(at.x, at.y), &main, mode));
    Pump();
    return manager.GetPopup();
  }
  // The item of a popup that shows this text.
  static SMenuItem* Item(SMenuFrame* frame, const wchar_t* text) {
    for (int i = 0; i < frame->itemCount; ++i)
      if (frame->Item(i).text == text) return &frame->Item(i);
    return nullptr;
  }

  SMenu tray{L"TrayMenu"};
  SMenu spare{L"TrayMenu"};  // a test's own menu, which outlives the manager's popup
  SMenuManager manager;
};

// Three items of the tray ([text 100, separator, text 101]) are 25 + 1 + 25 high in a
// 1-pixel border, at every scale; the width is at least 150.
class TrayMenuAtScale : public SkinnedMenuTest, public ::testing::WithParamInterface<int> {
 protected:
  int Dpi() override { return GetParam(); }
};

TEST_P(TrayMenuAtScale, IsTwoItemsAndALineHighInItsBorder) {
  SMenu& small = spare;
  small.entries = {SMenuEntry(100, L"Show"), SMenuEntry(), SMenuEntry(101, L"Quit")};
  ASSERT_TRUE(small.BuildMenu());
  manager.sourceMenu = &small;
  SMenuFrame* popup = Open(POINT{300, 300});
  ASSERT_NE(nullptr, popup);
  const double s = GetDisplayValues().uiScale;
  const RECT r = WindowRect(manager.GetPopupWindow());
  EXPECT_EQ(int((25 + 1 + 25 + 2) * s), r.bottom - r.top) << "at " << GetParam() << " DPI";
  EXPECT_EQ(int(150 * s), r.right - r.left);
  EXPECT_EQ(3, popup->itemCount);
  EXPECT_EQ(SMenuItem::kSeparator, popup->Item(1).type);
  EXPECT_EQ(1, popup->Item(1).height);
  // The separator is the 1-pixel line between the two items.
  SRect first, separator, second;
  popup->Item(0).GetRect(first, kScreen, 1);
  popup->Item(1).GetRect(separator, kScreen, 1);
  popup->Item(2).GetRect(second, kScreen, 1);
  EXPECT_DOUBLE_EQ(first.bottom, separator.top);
  EXPECT_DOUBLE_EQ(separator.bottom, second.top);
  EXPECT_DOUBLE_EQ(r.top + 1 * s, first.top);
}

INSTANTIATE_TEST_SUITE_P(Scales, TrayMenuAtScale, ::testing::Values(96, 144, 192));

TEST_F(SkinnedMenuTest, KeepsInsideTheWorkAreaOpeningUpAndLeftAtTheCorner) {
  // The work area is (0, 0, 1920, 1040): the taskbar takes the bottom 40 pixels.
  struct Case {
    POINT at;
    bool left, up;  // opens to the left of the point, above it
  } cases[] = {
      {{300, 300}, false, false}, {{1919, 1039}, true, true},  {{1919, 300}, true, false},
      {{300, 1039}, false, true}, {{-100, 300}, false, false},  // left of the work area: at its left edge
  };
  for (const Case& c : cases) {
    manager.ClosePopup();
    ASSERT_NE(nullptr, Open(c.at));
    const RECT r = WindowRect(manager.GetPopupWindow());
    const int w = r.right - r.left, h = r.bottom - r.top;
    EXPECT_EQ(c.left ? 1920 - w : std::max<LONG>(0, c.at.x), r.left) << c.at.x << "," << c.at.y;
    EXPECT_EQ(c.up ? c.at.y - h : c.at.y, r.top) << c.at.x << "," << c.at.y;
    EXPECT_LE(r.right, 1920);
    EXPECT_LE(r.bottom, 1040);
  }
}

TEST_F(SkinnedMenuTest, ATabSplitsTheTextFromTheShortcutAtTheRightEdge) {
  SMenuFrame* popup = Open(POINT{300, 300});
  ASSERT_NE(nullptr, popup);
  SMenuItem* second = Item(popup, L"Second");
  ASSERT_NE(nullptr, second);
  EXPECT_EQ(L"Ctrl+S", second->shortcut);
  EXPECT_EQ(SMenuItem::kCommand, second->type);
  ASSERT_GT(second->shortcutWidth, 0);
  EXPECT_EQ(L" ", Item(popup, L"More")->shortcut) << "a submenu's shortcut is one blank";

  // Dark text pixels: where the text starts (after the icon column) and the shortcut ends. The
  // item paints its background 3 pixels in from its edges; the look stays inside that.
  Snapshot shot(second);
  auto darkIn = [&](int from, int to) {
    for (int x = std::max(3, from); x < std::min(shot.Width() - 3, to); ++x)
      for (int y = 3; y < shot.Height() - 3; ++y)
        if ((shot.At(x, y) & 0xFF) < 0x60) return true;
    return false;
  };
  const int w = shot.Width();
  EXPECT_FALSE(darkIn(0, 34)) << "the icon column is empty";
  EXPECT_TRUE(darkIn(35, 35 + second->textWidth)) << "the text";
  EXPECT_TRUE(darkIn(w - 9, w)) << "the shortcut ends at the right edge";
  EXPECT_FALSE(darkIn(35 + second->textWidth + 4, w - second->shortcutWidth - 4)) << "nothing between them";
}

TEST_F(SkinnedMenuTest, AnEnabledItemHighlightsAndSendsItsCommandAGrayedOneNeither) {
  SMenuFrame* popup = Open(POINT{300, 300});
  ASSERT_NE(nullptr, popup);
  struct Case {
    const wchar_t* text;
    UINT id;
    UINT selectFlags;
    bool highlighted, commands;
  } cases[] = {
      {L"Second", 101, MF_MOUSESELECT, true, true},
      {L"Gone", 104, MF_MOUSESELECT | MF_DISABLED, false, false},
      {L"First", 100, MF_MOUSESELECT, true, true},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(1, manager.TrackPopup(SPoint(300, 300), &main, 2));
    popup = manager.GetPopup();
    SMenuItem* item = Item(popup, c.text);
    ASSERT_NE(nullptr, item);
    main.received.clear();
    MoveTo(Centre(item));
    ASSERT_EQ(1, item->IsHovered()) << WideToUtf8(c.text);
    const auto selects = main.Of(WM_MENUSELECT);
    ASSERT_EQ(1u, selects.size()) << WideToUtf8(c.text);
    EXPECT_EQ(c.id, LOWORD(selects[0].wParam));
    EXPECT_EQ(c.selectFlags, HIWORD(selects[0].wParam)) << WideToUtf8(c.text);
    EXPECT_EQ(reinterpret_cast<LPARAM>(GetSubMenu(tray.m_hMenu, 0)), selects[0].lParam);
    // Inside the 3-unit inset, left of the text.
    EXPECT_EQ(Opaque(c.highlighted ? 0xE6C090 : 0xF0F0F0), Snapshot(item).At(6, 6)) << WideToUtf8(c.text);

    ClickAt(Centre(item));
    const auto commands = main.Of(WM_COMMAND);
    if (c.commands) {
      ASSERT_EQ(1u, commands.size()) << WideToUtf8(c.text);
      EXPECT_EQ(WPARAM(c.id), commands[0].wParam) << "the id in the low word, nothing in the high one";
      EXPECT_EQ(0, commands[0].lParam);
    } else {
      EXPECT_TRUE(commands.empty()) << WideToUtf8(c.text);
    }
  }
}

TEST_F(SkinnedMenuTest, ASubmenuOpensAtItsItemsRightEdgeOnePixelHigher) {
  SMenuFrame* popup = Open(POINT{300, 300});
  ASSERT_NE(nullptr, popup);
  SMenuItem* more = Item(popup, L"More");
  ASSERT_NE(nullptr, more);
  main.received.clear();
  MoveTo(Centre(more));
  SMenuFrame* sub = popup->GetChild();
  ASSERT_NE(nullptr, sub);
  EXPECT_TRUE(IsWindowVisible(popup->GetChildWindow()));
  EXPECT_EQ(1, more->subOpen);
  SRect item;
  more->GetRect(item, kScreen, 1);
  const RECT r = WindowRect(popup->GetChildWindow());
  EXPECT_EQ(LONG(item.right), r.left);
  EXPECT_EQ(LONG(item.top) - 1, r.top);
  EXPECT_EQ(L"Inner", sub->Item(0).text);
  EXPECT_EQ(Opaque(0xE6C090), Snapshot(more).At(2, 2)) << "an open submenu's item stays highlighted";

  // The submenu's pass-over: WM_MENUSELECT with MF_POPUP and the position, and the
  // submenu's WM_INITMENUPOPUP with the shown menu and the item's position.
  const auto selects = main.Of(WM_MENUSELECT);
  ASSERT_FALSE(selects.empty());
  EXPECT_EQ(3u, LOWORD(selects[0].wParam));
  EXPECT_EQ(MF_MOUSESELECT | MF_POPUP, HIWORD(selects[0].wParam));
  const auto inits = main.Of(WM_INITMENUPOPUP);
  ASSERT_EQ(1u, inits.size());
  EXPECT_EQ(reinterpret_cast<WPARAM>(GetSubMenu(tray.m_hMenu, 0)), inits[0].wParam);
  EXPECT_EQ(3, LOWORD(inits[0].lParam));

  // Its command goes to the main window; another item closes it with its UNINIT.
  main.received.clear();
  ClickAt(Centre(&sub->Item(0)));
  ASSERT_EQ(1u, main.Of(WM_COMMAND).size());
  EXPECT_EQ(WPARAM(103), main.Of(WM_COMMAND)[0].wParam);
  const HWND subWindow = popup->GetChildWindow();
  MoveTo(Centre(Item(popup, L"First")));
  EXPECT_FALSE(IsWindow(subWindow));
  EXPECT_EQ(nullptr, popup->GetChild());
  EXPECT_EQ(0, more->subOpen);
  const auto uninits = main.Of(WM_UNINITMENUPOPUP);
  ASSERT_EQ(1u, uninits.size());
  EXPECT_EQ(reinterpret_cast<WPARAM>(GetSubMenu(GetSubMenu(tray.m_hMenu, 0), 3)), uninits[0].wParam);
}

TEST_F(SkinnedMenuTest, KeysReachNoItemTheMouseAloneWorksTheMenu) {
  SMenuFrame* popup = Open(POINT{300, 300});
  ASSERT_NE(nullptr, popup);
  EXPECT_EQ(manager.GetPopupWindow(), GetFocus()) << "the popup takes the keyboard focus";
  MoveTo(Centre(Item(popup, L"Second")));
  main.received.clear();
  for (UINT key : {VK_DOWN, VK_UP, VK_RETURN, VK_SPACE, UINT('S'), VK_ESCAPE}) test::KeyPress(key);
  Pump();
  EXPECT_TRUE(main.Of(WM_COMMAND).empty());
  EXPECT_TRUE(main.Of(WM_MENUSELECT).empty());
  EXPECT_TRUE(IsWindowVisible(manager.GetPopupWindow()));
  for (int i = 0; i < popup->itemCount; ++i) EXPECT_EQ(0, popup->Item(i).pressed);

  // A click on the popup leaves the activation where it was.
  const HWND active = GetActiveWindow();
  ClickAt(Centre(Item(popup, L"Gone")));
  EXPECT_EQ(active, GetActiveWindow());
}

TEST_F(SkinnedMenuTest, ClicksDuringTheZoomAreDroppedAndWorkAfterIt) {
  manager.animate = 1;
  SMenuFrame* popup = Open(POINT{300, 300});
  ASSERT_NE(nullptr, popup);
  EXPECT_EQ(0, manager.animate) << "the flag goes to one popup";
  SWindowBase* panel = popup->agent.GetRoot();
  ASSERT_NE(nullptr, panel);
  AnimationInfo* zoom = panel->FindTransitionAnimation();
  ASSERT_NE(nullptr, zoom);
  EXPECT_EQ(333u, zoom->duration);
  EXPECT_EQ(14, zoom->easing);
  main.received.clear();
  ClickAt(Centre(Item(popup, L"Second")));
  EXPECT_TRUE(main.Of(WM_COMMAND).empty()) << "during the zoom";
  Run(300);
  EXPECT_NE(nullptr, panel->FindTransitionAnimation()) << "the zoom runs 333 ms";
  ClickAt(Centre(Item(popup, L"Second")));
  EXPECT_TRUE(main.Of(WM_COMMAND).empty()) << "still during the zoom";
  Run(70);  // the engine steps about every 30 ms: its step after 333 ms ends the zoom
  EXPECT_EQ(nullptr, panel->FindTransitionAnimation());
  ClickAt(Centre(Item(popup, L"Second")));
  EXPECT_EQ(1u, main.Of(WM_COMMAND).size()) << "after the zoom";

  // The next popup does not zoom.
  popup = Open(POINT{300, 300});
  EXPECT_EQ(nullptr, popup->agent.GetRoot()->FindTransitionAnimation());
}

TEST_F(SkinnedMenuTest, TheModesCheckTheirMenusAndMode3OpensOnlyToReopen) {
  main.menuHighlight = 2;
  struct Case {
    const char* what;
    int mode;
    SMenu* source;
    int position;
    int reopen;
    int answer;
    bool opens;
    int highlightAfter, redrawAfter;
  } cases[] = {
      {"mode 2 without a source", 2, nullptr, 0, 0, 0, false, 2, 0},
      {"mode 2 beyond the source", 2, &tray, 1, 0, 0, false, 2, 0},
      {"mode 2 before the source", 2, &tray, -1, 0, 0, false, 2, 0},
      {"mode 7", 7, &tray, 0, 0, 0, false, 2, 0},
      {"mode 3 with nothing to reopen", 3, &tray, 0, 0, 1, false, -1, 1},
      {"mode 3 reopening", 3, &tray, 0, 1, 1, true, 2, 0},
      {"mode 2", 2, &tray, 0, 0, 1, true, 2, 0},
  };
  for (const Case& c : cases) {
    manager.ClosePopup();
    main.menuHighlight = 2;
    main.menuRedraw = 0;
    manager.sourceMenu = c.source;
    manager.sourcePosition = c.position;
    manager.reopen = c.reopen;
    manager.mainPosition = 4;
    main.received.clear();
    EXPECT_EQ(c.answer, manager.TrackPopup(SPoint(300, 300), &main, c.mode)) << c.what;
    EXPECT_EQ(c.opens, manager.GetPopup() != nullptr) << c.what;
    EXPECT_EQ(c.opens ? 1 : 0, manager.IsOpen()) << c.what;
    EXPECT_EQ(c.highlightAfter, main.menuHighlight) << c.what;
    EXPECT_EQ(c.redrawAfter, main.menuRedraw) << c.what;
    EXPECT_EQ(c.opens ? 1u : 0u, main.Of(WM_INITMENUPOPUP).size()) << c.what;
    EXPECT_EQ(0, manager.IsBusy());
    if (c.mode == 3 && c.answer == 1) {
      EXPECT_EQ(c.opens ? 4 : -1, manager.mainPosition) << c.what;
      EXPECT_EQ(0, manager.reopen) << c.what;
    }
  }
}

TEST_F(SkinnedMenuTest, ThePaddedFormAddsRoomAroundSeparatorsAndALeadingCommand) {
  SMenu& small = spare;
  small.entries = {SMenuEntry(100, L"Show"), SMenuEntry(), SMenuEntry(101, L"Quit")};
  ASSERT_TRUE(small.BuildMenu());
  manager.sourceMenu = &small;
  manager.reopen = 1;
  ASSERT_EQ(1, manager.TrackPopup(SPoint(300, 300), &main, 3));
  SMenuFrame* popup = manager.GetPopup();
  ASSERT_NE(nullptr, popup);
  const RECT r = WindowRect(manager.GetPopupWindow());
  // 9 above the first command, 9 on each side of the separator, 9 below the last item.
  EXPECT_EQ(9 + 25 + 9 + 1 + 9 + 25 + 9 + 2, r.bottom - r.top);
  EXPECT_EQ(290, r.left) << "10 to the left of the point";
  SRect first;
  popup->Item(0).GetRect(first, kScreen, 1);
  EXPECT_DOUBLE_EQ(r.top + 1 + 9, first.top);
}

TEST_F(SkinnedMenuTest, MoreThanThirtyItemsShowTheFirstThirty) {
  SMenu& many = spare;
  for (UINT i = 0; i < 34; ++i) many.entries.emplace_back(200 + i, (L"Item " + std::to_wstring(i)).c_str());
  ASSERT_TRUE(many.BuildMenu());
  manager.sourceMenu = &many;
  SMenuFrame* popup = Open(POINT{300, 10});
  ASSERT_NE(nullptr, popup);
  EXPECT_EQ(30, popup->itemCount);
  EXPECT_EQ(L"Item 29", popup->Item(29).text);
  EXPECT_EQ(30 * 25 + 2,
            WindowRect(manager.GetPopupWindow()).bottom - WindowRect(manager.GetPopupWindow()).top);
}

// A window that goes, by whatever road, leaves no pointer to its frame behind; the manager and
// the frames ask the window layer about the handle, never the object.
TEST_F(SkinnedMenuTest, AFramesEndClearsEveryPointerToIt) {
  // The popup's window destroyed from outside the manager.
  ASSERT_NE(nullptr, Open(POINT{300, 300}));
  DestroyWindow(manager.GetPopupWindow());
  EXPECT_EQ(nullptr, manager.GetPopup());
  EXPECT_EQ(nullptr, manager.GetPopupWindow());
  EXPECT_EQ(0, manager.IsOpen());
  manager.ClosePopup();  // nothing left to close
  ASSERT_NE(nullptr, Open(POINT{300, 300}));

  // A submenu's window destroyed: its parent forgets it.
  SMenuFrame* popup = manager.GetPopup();
  MoveTo(Centre(Item(popup, L"More")));
  ASSERT_NE(nullptr, popup->GetChild());
  DestroyWindow(popup->GetChildWindow());
  EXPECT_EQ(nullptr, popup->GetChild());
  EXPECT_EQ(nullptr, popup->GetChildWindow());
  popup->CloseChild();

  // The owner's window goes: the popup and its submenu with it, and the manager knows.
  MoveTo(Centre(Item(popup, L"First")));
  MoveTo(Centre(Item(popup, L"More")));
  const HWND sub = popup->GetChildWindow(), top = manager.GetPopupWindow();
  ASSERT_TRUE(IsWindow(sub));
  app.m_pMainWnd = nullptr;
  main.DestroyWindow();
  EXPECT_FALSE(IsWindow(sub));
  EXPECT_FALSE(IsWindow(top));
  EXPECT_EQ(nullptr, manager.GetPopup());
  EXPECT_EQ(0, manager.TrackPopup(SPoint(300, 300), nullptr, 7));
}

}  // namespace
